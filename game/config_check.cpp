// The set-up check: the configuration, the keywords and the files around
// the door, each finding in words a sysop can act on.
#include "game/config_check.h"

#include <cstdio>

#include "door/command_line.h"
#include "door/drop_file_check.h"
#include "door/rlogin.h"
#include "door/sysop_log.h"
#include "door/write_check.h"
#include "game/accounts.h"
#include "game/config_settings.h"
#include "game/league_config.h"
#include "game/player_file.h"
#include "platform/access.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/spool.h"
#include "text/text_helpers.h"

namespace game {

namespace {

using Kind = Finding::Kind;

// Gathers the findings in the order the checks run, which is also the order they are printed in.
class Findings {
 public:
  void Ok(const std::string& text) { list_.push_back({Kind::kOk, text}); }
  void Warn(const std::string& text) { list_.push_back({Kind::kWarning, text}); }
  void Error(const std::string& text) { list_.push_back({Kind::kError, text}); }
  // An error when `problem` is not empty, else `fine` as ok.
  void Either(const std::string& problem, const std::string& fine) {
    // The problem text itself becomes the finding, so the functions whose results are passed here
    // must return an empty string when all is well.
    if (problem.empty())
      Ok(fine);
    else
      Error(problem);
  }
  // Moves the list out, so it is called once, as the last use of the object.
  std::vector<Finding> Take() { return std::move(list_); }

 private:
  std::vector<Finding> list_;
};

// Holds for NONE in any mix of cases, but not with blanks around it: callers pass a value already
// stripped of them.
bool IsNone(const std::string& path) {
  return text::UpperCase(path) == "NONE";
}

// A bulletin's path: missing (as the visit says), NONE, or a file the door
// must be able to write.
void BulletinPath(Findings& f, const std::string& where, const std::string& what,
                  const std::string& path) {
  if (path.empty())
    f.Warn(where + " (" + what +
           ") is empty: that bulletin cannot be written (NONE for no bulletin)");
  else if (IsNone(path))
    f.Ok(where + ": no " + what);
  else
    f.Either(door::WriteProblem(path, "the " + what),
             where + ": the " + what + " is written to " + path);
}

void ConfigLines(Findings& f, const door::CommandLine& cl, const std::vector<std::string>& lines,
                 bool local) {
  const std::string& name = cl.config_typed;
  // Counts lines from 1, as the messages do, and gives an empty string past the end. In a file of
  // five lines, line(6) is thus judged as an empty setting instead of being read out of bounds.
  auto line = [&](size_t n) { return n <= lines.size() ? lines[n - 1] : std::string(); };
  auto at = [&](size_t n) { return name + " line " + std::to_string(n); };

  if (cl.way_in != door::WayIn::kDropFile)
    f.Ok(at(1) + " is not read: " + text::UpperCase(door::WayInName(cl.way_in)) +
         " calls have no drop file");
  else if (cl.drop_given)
    f.Ok(at(1) + " is not read: DROP= names the drop file");
  else if (local)
    f.Ok(at(1) + " is not read: LOCAL has no drop file");
  else if (line(1).empty())
    f.Error(
        at(1) +
        " (the drop file's path) is empty: name the drop file the BBS writes, or give DROP=path");
  else
    f.Ok(at(1) + ": the drop file " + line(1));

  if (line(2).empty())
    f.Warn(at(2) + " (the board's name) is empty: callers are told no name");
  else
    f.Ok(at(2) + ": the board's name \"" + line(2) + "\"");
  // The sysop's names are shown but not judged: an empty one appears as "" and still counts as ok.
  f.Ok(at(3) + ": the sysop's first name \"" + line(3) + "\"");
  f.Ok(at(4) + ": the sysop's last name \"" + line(4) + "\"");
  f.Ok(at(5) + " is reserved and not read");

  // One row for each numeric line, so that both go through the same reading and differ only in
  // their rule and wording.
  struct NumberLine {
    size_t n;
    const char* what;
    float (*rule)(float);
    const char* unit;
  };
  for (const NumberLine& n : {NumberLine{6, "games a day", GamesPerTurnRule, " games a day"},
                              NumberLine{7, "days a visit", DaysPerVisitRule, " days a visit"}}) {
    // The ok text shows read.used, the number after the rule, and not the words typed. It is
    // trimmed because `unit` brings its own leading blank.
    game::NumberSetting read = ReadNumberSetting(SettingField(line(n.n)), n.rule);
    if (read.problem.empty())
      f.Ok(at(n.n) + ": " + text::TrimText(text::NumberText(read.used)) + n.unit);
    else
      f.Warn(at(n.n) + " (" + n.what + "): " + read.problem);
  }
  BulletinPath(f, at(8), "plain bulletin", SettingField(line(8)));
  BulletinPath(f, at(9), "colour bulletin", SettingField(line(9)));

  // The counter is the line number shown to the sysop, so the vector index is one less. Files of
  // nine lines or fewer skip the loop.
  for (size_t n = 10; n <= lines.size(); ++n) {
    std::optional<KeywordSetting> setting = SplitKeywordSetting(lines[n - 1]);
    if (!setting) {
      // Lines that are blank once read as a setting pass without a word; other text that does not
      // split into a keyword and a value gets a warning.
      if (!text::TrimText(SettingField(lines[n - 1])).empty())
        f.Warn(at(n) + " is no KEYWORD=value line: it is not read");
      continue;
    }
    if (setting->keyword == "ANSBULLETIN" || setting->keyword == "HTMLBULLETIN") {
      const char* what = setting->keyword == "ANSBULLETIN" ? "ANSI bulletin" : "web page bulletin";
      if (setting->value.empty() || IsNone(setting->value))
        f.Ok(at(n) + ": no " + what);
      else
        BulletinPath(f, at(n), what, setting->value);
    } else {
      f.Warn(at(n) + ": " + setting->keyword + "= is no setting of cardix: the line is ignored");
    }
  }
}

// Tells what each given keyword does to the call. `type` and `port` arrive already settled by
// CheckConfiguration; a keyword left at its unset value adds no line.
void Keywords(Findings& f, const door::CommandLine& cl, door::BbsType type, int port) {
  const std::string type_name = door::BbsTypeName(type, port);
  // This empty branch only keeps the drop file messages away from server calls. The keywords after
  // the chain are reported for every way in.
  if (cl.way_in != door::WayIn::kDropFile) {
    // No drop file is chosen: ServerCall tells the way in.
  } else if (cl.bbs_type && type == door::BbsType::kLocal)
    f.Ok("keyword LOCAL: the sysop plays at this terminal, no drop file is read");
  else if (cl.bbs_type)
    f.Ok("keyword " + type_name + ": the drop file is read as " + door::DropFileFormatName(type));
  else
    f.Ok("the drop file's name chooses " + door::DropFileFormatName(type) + " (keyword " +
         type_name + ")");
  if (cl.node > 0)
    f.Ok("keyword NODE=" + std::to_string(cl.node) + ": the door is node " +
         std::to_string(cl.node) + ", whatever the drop file says");
  if (cl.idle_seconds > 0)
    f.Ok("keyword IDLE=" + std::to_string(cl.idle_seconds) + ": a call ends after " +
         std::to_string(cl.idle_seconds) + " seconds without a key");
  // Descriptor 0 is a valid socket number, so the test is >= 0 where the node, idle time and speed
  // use > 0.
  if (cl.socket_fd >= 0)
    f.Ok("keyword SOCKET=" + std::to_string(cl.socket_fd) + ": the caller is on the open socket " +
         std::to_string(cl.socket_fd) + " (only the BBS can hand it over)");
  // Three cases: above 0 is a port to connect to, exactly 0 is an error, and a negative value adds
  // no finding.
  if (cl.connect_port > 0)
    f.Ok("keyword CONNECT=" + std::to_string(cl.connect_port) +
         ": the door connects to 127.0.0.1:" + std::to_string(cl.connect_port) +
         ", where the BBS listens for this call");
  else if (cl.connect_port == 0)
    f.Error("keyword CONNECT= names no port from 1 to 65535: the line cannot be opened");
  if (cl.serial)
    f.Ok(cl.serial_path.empty()
             ? "keyword SERIAL: the caller is on /dev/ttyS(n-1) of the drop file's COM n"
             : "keyword SERIAL=" + cl.serial_path + ": the caller is on that device");
  if (cl.locked_speed > 0)
    f.Ok("keyword LOCKED:" + std::to_string(cl.locked_speed) + ": the serial device is opened at " +
         std::to_string(cl.locked_speed) + " bit/s");
  if (cl.utf8) f.Ok("keyword UTF8: the caller's terminal is sent UTF-8, not code page 437");
  if (cl.shell) f.Ok("keyword SHELL: the sysop's shell on F5 is allowed");
  // One shared line covers the three DOS words, whichever of them were given.
  if (!cl.irq_word.empty() || !cl.addr_word.empty() || cl.ps2)
    f.Ok("IRQ=, ADDR=&H and PS2 are accepted from DOS command lines and change nothing on Linux");
  if (cl.network) f.Ok("keyword NETWORK: nodes always share files with record locks");
  for (const std::string& problem : door::CommandLineProblems(cl)) f.Warn(problem);
}

// The game server's keywords: the way in, the calling boards' hosts file,
// the time of a call and the pool of nodes.
void ServerCall(Findings& f, const door::CommandLine& cl) {
  // With a drop file the server keywords have no effect, so they earn one warning together, and
  // nothing below is looked at.
  if (cl.way_in == door::WayIn::kDropFile) {
    if (cl.minutes > 0 || cl.nodes > 0 || !cl.accounts_path.empty())
      f.Warn(
          "MINUTES=, NODES= and ACCOUNTS= serve RLOGIN, TELNET and SSH calls only: "
          "a call with a drop file takes its time and node from the BBS");
    return;
  }
  const std::string way = text::UpperCase(door::WayInName(cl.way_in));
  if (cl.way_in == door::WayIn::kRlogin)
    f.Ok(
        "keyword RLOGIN: a BBS's RLogin call on the socket of standard input or fd 3; the "
        "calling board's password and the caller's name come in its handshake");
  else if (cl.way_in == door::WayIn::kTelnet)
    f.Ok("keyword TELNET: a telnet player on the socket of standard input or fd 3");
  else
    f.Ok("keyword SSH: an ssh player on standard I/O (OpenSSH's ForceCommand)");
  // The time and the node count are asked from the command line object, so the defaults are shown
  // too; `minutes` and `nodes` themselves only decide which remark follows.
  f.Ok(way + ": a call has " + std::to_string(cl.CallMinutes()) + " minutes" +
       (cl.minutes > 0 ? " (MINUTES=)" : " (the default; MINUTES=n to change it)"));
  f.Ok(way + ": calls share " + std::to_string(cl.ServerNodes()) +
       " nodes, locked through CARDIX-NODEn.LCK beside CARDIX.DAT" +
       (cl.nodes > 0 ? " (NODES=)" : " (the default; NODES=n to change it)"));
  if (cl.way_in == door::WayIn::kRlogin) {
    if (!cl.accounts_path.empty())
      f.Warn("ACCOUNTS= serves TELNET and SSH: an RLogin caller's board vouches for the name");
    if (cl.rlogin_hosts.empty()) return;  // CommandLineProblems says so
    // ReadProblem goes first because it can say why. If it finds nothing and the read still fails,
    // `lines` is empty as well and the message falls back to "cannot be read".
    const std::string why = platform::ReadProblem(cl.rlogin_hosts, platform::kMaxReadBytes);
    auto lines = why.empty() ? platform::ReadTextLines(cl.rlogin_hosts) : std::nullopt;
    if (!lines) {
      f.Error("the hosts file " + cl.rlogin_hosts + " cannot be read (" +
              (why.empty() ? "cannot be read" : why) + "): every RLogin call is refused");
      return;
    }
    door::RloginHosts hosts = door::ParseRloginHosts(*lines);
    // Problems in the hosts file do not end the check: the boards that were understood are still
    // listed, so errors and an ok line can stand side by side.
    for (const std::string& problem : hosts.problems)
      f.Error("the hosts file " + cl.rlogin_hosts + " " + problem);
    // The separator goes before each tag but the first: tags A and B give "A, B".
    std::string tags;
    for (const door::CallingBoard& board : hosts.boards)
      tags += (tags.empty() ? "" : ", ") + board.tag;
    if (hosts.boards.empty())
      f.Error("the hosts file " + cl.rlogin_hosts +
              " names no calling board: every RLogin call is refused");
    else
      f.Ok("the hosts file " + cl.rlogin_hosts + ": " + std::to_string(hosts.boards.size()) +
           (hosts.boards.size() == 1 ? " calling board (" : " calling boards (") + tags + ")");
  }
  if (cl.way_in == door::WayIn::kTelnet || cl.way_in == door::WayIn::kSsh) {
    const std::string path = cl.accounts_path.empty() ? kDefaultAccountsFile : cl.accounts_path;
    const std::string named =
        "the players' accounts file " + path +
        (cl.accounts_path.empty() ? " (the default; ACCOUNTS=path to change it)" : " (ACCOUNTS=)");
    // The file is tested for reading only if its name exists, since a missing accounts file is a
    // normal state before the first player. The shift by 6 allows 64 times the size limit used for
    // the other files.
    const std::string why = platform::NameTaken(platform::ResolvePath(path))
                                ? platform::ReadProblem(path, platform::kMaxReadBytes << 6)
                                : "";
    if (!platform::NameTaken(platform::ResolvePath(path)))
      f.Ok(way + ": " + named + " is not made yet: the first new player makes it");
    else if (!why.empty())
      f.Error(way + ": " + named + " cannot be read (" + why + "): every login is refused");
    else
      f.Ok(way + ": " + named);
  }
}

// Works in stages, from the surroundings of the score file to its contents. A stage that leaves
// nothing to read returns, because the later ones need the bytes.
void DataFile(Findings& f) {
  const std::string data = ResolveFilePath("CARDIX.DAT");
  const std::string where = platform::AbsolutePath(data);
  // Problems with the folder or the lock do not stop the check, so one run also reports on the
  // contents of the file.
  std::vector<std::string> problems = door::DataFileProblems(data, PlayerLockPath(data));
  for (const std::string& problem : problems) f.Error(problem);
  if (problems.empty())
    f.Ok("the score file " + where + ": files can be made and replaced there, and its lock opens");
  if (PlayerFileMissing(data)) {
    f.Ok("the score file " + where + " is not made yet: the first visit makes it");
    return;
  }
  const std::string why = platform::ReadProblem(data, platform::kMaxReadBytes);
  if (!why.empty()) {
    f.Error("the score file " + where + " cannot be read (" + why + ")");
    return;
  }
  std::optional<std::string> bytes = platform::ReadWholeFile(data);
  // This test must come before the records are cut out: substr throws when its start lies past the
  // end of the string.
  if (!bytes || bytes->size() < static_cast<size_t>(kPlayerFileSize)) {
    f.Error("the score file " + where + " is shorter than " + std::to_string(kPlayerFileSize) +
            " bytes: it holds no table");
    return;
  }
  // Record k starts at byte kRecordSize * k - 1, counted from 0. Record 1 is left out of the count
  // because its StartDate is used below as the start of the month; players are counted from record
  // 2 on.
  int players = 0;
  for (int k = 2; k <= kPlayerRows; ++k)
    if (!DecodeRecord(bytes->substr(static_cast<size_t>(kRecordSize) * k - 1, kRecordSize))
             .IsEmpty())
      ++players;
  f.Ok("the score file " + where + " holds " + std::to_string(players) +
       " players of the month begun " +
       DecodeRecord(bytes->substr(kRecordSize - 1, kRecordSize)).StartDate);
}

}  // namespace

// Runs the checks in a fixed order and returns their findings. Only a missing or unreadable
// configuration file ends it early; after that, an error in one part does not keep the others from
// being checked. `words` comes without the program's own first argument.
std::vector<Finding> CheckConfiguration(const std::vector<std::string>& words) {
  Findings f;
  const door::CommandLine cl = door::ParseCommandLine(words);
  // LOCAL standing where the configuration file is shown counts as no file given.
  if (cl.config_name.empty() || cl.config_shown == "LOCAL") {
    f.Error("no configuration file is given: cardix --check CONFIGFILE [KEYWORDS...]");
    return f.Take();
  }
  const std::string why = platform::ReadProblem(cl.config_name, platform::kMaxReadBytes);
  auto lines = why.empty() ? platform::ReadTextLines(cl.config_name) : std::nullopt;
  if (!lines) {
    f.Error("the configuration file " + cl.config_typed + " cannot be read (" +
            (why.empty() ? "cannot be read" : why) + "): name the door's configuration file");
    return f.Take();
  }
  // Only the keyword makes the call local here; a type taken from the drop file's name does not.
  const bool local = cl.bbs_type && cl.bbs_type->type == door::BbsType::kLocal;
  ConfigLines(f, cl, *lines, local);

  const std::string drop = cl.drop_given ? cl.drop_path : (lines->empty() ? "" : (*lines)[0]);
  door::BbsType type = door::DropFileType(drop);
  int port = 0;
  // A BBS keyword overrides the type found from the file name and brings its port along. The comma
  // keeps both assignments under the one condition; without a keyword the port stays 0.
  if (cl.bbs_type) type = cl.bbs_type->type, port = cl.bbs_type->pcb12_port;
  Keywords(f, cl, type, port);
  ServerCall(f, cl);
  // A local or server call reads no drop file, so there is none to check.
  if (type != door::BbsType::kLocal && cl.way_in == door::WayIn::kDropFile) {
    door::DropFileReport report = door::CheckDropFile(drop, type, port);
    if (report.ok)
      f.Ok(report.text);
    else
      f.Error(report.text);
  }

  DataFile(f);

  // Without LOG= the default path is checked. An empty value or NONE turns the log off only when
  // LOG= was really given, and that is an ok finding.
  const std::string log = cl.log_given ? cl.log_path : door::SysopLog::kDefaultPath;
  if (cl.log_given && (log.empty() || IsNone(log)))
    f.Ok("LOG=" + log + ": no log is written");
  else
    f.Either(door::AppendProblem(log, "the log"),
             "the log " + platform::AbsolutePath(log) + " can be written");

  // The league is optional: without a path nothing is said about it. On failure the reason comes
  // back through `error`.
  if (!cl.league_path.empty()) {
    std::string error;
    if (auto league = ReadLeagueConfig(cl.league_path, error))
      f.Ok("the league file " + cl.league_path + ": the league \"" + league->league +
           "\", this board " + league->address.Text() + ", " +
           std::to_string(league->roster.size()) + " boards");
    else
      f.Error("the league file: " + error);
  }
  return f.Take();
}

// The text can repeat words from the command line and from files, so it passes through Printable
// before it reaches the terminal.
std::string FindingLine(const Finding& finding) {
  const char* kind = finding.kind == Kind::kOk        ? "ok: "
                     : finding.kind == Kind::kWarning ? "warning: "
                                                      : "error: ";
  return kind + door::SysopLog::Printable(finding.text);
}

// Returns 0 only if every finding is ok; a single warning gives 1, just as an error does. The
// first element of `args` is skipped, so there must be at least one.
int RunConfigCheck(const std::vector<std::string>& args, platform::Clock& clock) {
  (void)clock;
  bool all_well = true;
  std::string out;
  for (const Finding& finding :
       CheckConfiguration(std::vector<std::string>(args.begin() + 1, args.end()))) {
    out += FindingLine(finding) + "\n";
    if (finding.kind != Kind::kOk) all_well = false;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return all_well ? 0 : 1;
}

}  // namespace game
