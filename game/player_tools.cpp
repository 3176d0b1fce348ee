// The player tools: reading, renaming and removing rows of CARDIX.DAT from
// the shell, each under the data file's lock.
#include "game/player_tools.h"

#include <cstdio>
#include <optional>

#include "door/command_line.h"
#include "door/sysop_log.h"
#include "door/write_check.h"
#include "platform/access.h"
#include "platform/spool.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// RunPlayerTool checks its words and the configuration file, then does all work on the table
// inside the callback it hands to UpdatePlayerFile, so the row that is looked up is still the same
// row when it is changed. The callback prints nothing: it leaves a refusal, the listing or a
// description of the change in strings, and its return value says whether it changed the table.
// Those strings are reported once the update has returned, so a change is announced and logged
// only after it was written.
constexpr int kNameWidth = 25;
constexpr char kDataFile[] = "CARDIX.DAT";

// A name as compared loosely: capitals, one blank for every run of blanks,
// none at the ends.
std::string LooseName(const std::string& name) {
  std::string out;
  for (char c : text::UpperCase(text::TrimText(name))) {
    // A blank is dropped when the last character kept is a blank too, so "Ann   Lee" and "ANN LEE"
    // both compare as "ANN LEE".
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string Shown(const std::string& name) {
  return door::SysopLog::Printable(text::TrimRight(name));
}

std::string Number(float value) {
  return text::TrimText(text::NumberText(value));
}

// Right-aligns a column. Text already wider than the column is kept whole; the size test also
// keeps the unsigned subtraction from wrapping.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

void Say(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// Returns the exit code, so a caller can report and leave in one statement.
int Fail(const std::string& why) {
  Say(stderr, "cardix: " + why + "\n");
  return 1;
}

}  // namespace

std::string PlayersText(const PlayerTable& table) {
  std::string out = "The month begun " + table.Row(1).StartDate + "\n" +
                    "Row  Name                       Month total  Best day  Last on\n";
  for (int k = 1; k <= kPlayerRows; ++k) {
    const PlayerRecord& r = table.Row(k);
    // Skips rather than stops: row 1 can be empty, after its removal, while players follow it. The
    // printed number stays the real row number.
    if (r.IsEmpty()) continue;
    std::string name = text::FixedWidth(Shown(r.Name), kNameWidth);
    out += Padded(std::to_string(k), 3) + "  " + name + "  " + Padded(Number(r.MonthTotal), 11) +
           "  " + Padded(Number(r.BestTurn), 8) + "  " + r.LastOnDate +
           (k == 1 ? "  (last month's champion)" : "") + "\n";
  }
  return out;
}

// The exact pass comes first so that a name typed as listed is found even when others resemble it.
// With rows "Ann Lee" and "ANN LEE", "Ann Lee" gives its own row, while "ann lee" matches both
// loosely and gives -1. Among identical stored names the lowest row wins.
int FindPlayerRow(const PlayerTable& table, const std::string& name) {
  const std::string exact = text::TrimRight(name);
  for (int k = 1; k <= kPlayerRows; ++k)
    if (!table.Row(k).IsEmpty() && text::TrimRight(table.Row(k).Name) == exact) return k;
  const std::string loose = LooseName(name);
  int found = 0;
  for (int k = 1; k <= kPlayerRows; ++k) {
    if (table.Row(k).IsEmpty() || LooseName(table.Row(k).Name) != loose) continue;
    if (found) return -1;
    found = k;
  }
  return found;
}

std::string PlayerNameProblem(const std::string& name) {
  const std::string trimmed = text::TrimRight(name);
  if (text::TrimText(trimmed).empty()) return "a name cannot be empty";
  // Trailing blanks are already cut and do not count towards the 25; leading ones do.
  if (trimmed.size() > static_cast<size_t>(kNameWidth))
    return "a name holds at most " + std::to_string(kNameWidth) + " characters";
  // Read as unsigned, so that bytes from 128 up, such as accented code page 437 letters, are not
  // taken for negative values below 32.
  for (unsigned char c : trimmed)
    if (c < 32 || c == 127) return "a name cannot hold control characters";
  // The same six characters that IsEmpty tests: a player stored so would vanish from the listing,
  // and a save could put another caller in the row.
  if (trimmed.compare(0, 6, "No One") == 0)
    return "a name beginning \"No One\" reads as an empty row";
  return "";
}

void RemovePlayerRow(PlayerTable& table, int row, const std::string& today) {
  if (row == 1) {
    PlayerRecord emptied = PlayerRecord::Empty(today);
    // The start date of row 1 tells which month the whole table belongs to; dating it today could
    // move the table to another month.
    emptied.StartDate = table.Row(1).StartDate;
    emptied.LastOnDate = table.Row(1).LastOnDate;
    table.Row(1) = emptied;
    return;
  }
  // Copies upwards in ascending order, so each row is read before it is overwritten. Removing row
  // 48 copies 49 to 48 and 50 to 49, then empties 50; for row 50 nothing is copied.
  for (int k = row; k < kPlayerRows; ++k) table.Row(k) = table.Row(k + 1);
  table.Row(kPlayerRows) = PlayerRecord::Empty(today);
}

int RunPlayerTool(const std::vector<std::string>& args, platform::Clock& clock) {
  const std::string& tool = args[0];
  const bool list = tool == "--players", rename = tool == "--rename-player";
  const size_t words = list ? 2 : rename ? 4 : 3;
  // The changing tools need the exact count, so a name with blanks left unquoted is refused
  // instead of being cut at its first word.
  if (args.size() < words || (!list && args.size() != words)) {
    const char* usage = list     ? "--players CONFIGFILE [KEYWORDS...]"
                        : rename ? "--rename-player CONFIGFILE OLD NEW"
                                 : "--remove-player CONFIGFILE NAME";
    return Fail(std::string("usage: cardix ") + usage +
                " (a name with blanks in quotes, as the BBS gives it)");
  }
  const std::string why = platform::ReadProblem(args[1], platform::kMaxReadBytes);
  if (!why.empty()) return Fail(args[1] + ": " + why + ": name the door's configuration file");
  // The keywords of --players (LOG= for the log); the names of the other
  // two are never read as keywords.
  std::vector<std::string> line(args.begin() + 1, list ? args.end() : args.begin() + 2);
  const door::CommandLine cl = door::ParseCommandLine(line);
  door::SysopLog log(clock);
  log.SetPath(cl.log_given ? cl.log_path : door::SysopLog::kDefaultPath);
  log.SetErrorEcho(door::SysopLog::ErrorEcho::kNever);

  const std::string data = ResolveFilePath(kDataFile);
  const std::string where = platform::AbsolutePath(data);
  if (PlayerFileMissing(data))
    return Fail("there is no " + where + ": no day has been saved in this directory yet");

  std::string refused, text, done;
  const std::string today = clock.Date();
  FileResult result =
      UpdatePlayerFile(data, platform::SleepingLockPause, [&](PlayerTable& table, FileState state) {
        if (state != FileState::kWhole) {
          refused = where + (state == FileState::kUnreadable ? " cannot be read"
                                                             : " holds no table of players");
          return false;
        }
        if (list) {
          text = PlayersText(table);
          // False means the listing itself changed nothing. Pending days were merged before this
          // call, so they are in the text, and that merge may still cause a write.
          return false;
        }
        const int row = FindPlayerRow(table, args[2]);
        if (row <= 0) {
          refused = row == 0
                        ? "no player is named \"" + Shown(args[2]) + "\" (see cardix --players)"
                        : "several players are named like \"" + Shown(args[2]) +
                              "\": give the name as --players shows it";
          return false;
        }
        // Copied now, because the row is about to hold another name or another player.
        const std::string old = Shown(table.Row(row).Name);
        if (rename) {
          std::string problem = PlayerNameProblem(args[3]);
          int other = problem.empty() ? FindPlayerRow(table, args[3]) : 0;
          // The player's own row is no clash, so a rename may alter just the letter case or the
          // blanks.
          if (problem.empty() && other > 0 && other != row)
            problem = "row " + std::to_string(other) + " is named so already";
          if (!problem.empty()) {
            refused = "\"" + Shown(args[3]) + "\" is refused: " + problem;
            return false;
          }
          // Stored names are compared blank-filled to 25 characters, so the new one must be filled
          // as well for the caller's next visit to find it.
          table.Row(row).Name = text::FixedWidth(text::TrimRight(args[3]), kNameWidth);
          done = "renamed \"" + old + "\" to \"" + Shown(args[3]) + "\" (row " +
                 std::to_string(row) + ")";
        } else {
          // Built before the removal; afterwards this row number holds the player who moved up.
          done = "removed \"" + old + "\" (row " + std::to_string(row) + ", month total " +
                 Number(table.Row(row).MonthTotal) + ")";
          RemovePlayerRow(table, row, today);
        }
        return true;
      });
  if (result == FileResult::kBusy)
    return Fail("another node held the lock of " + where + " for a minute: try again");
  // Tested before the general failure, since the callback's reason is the more exact one.
  if (!refused.empty()) return Fail(refused);
  if (result == FileResult::kFailed) {
    std::string reasons;
    for (const std::string& problem : door::DataFileProblems(data, PlayerLockPath(data)))
      reasons += "\n" + problem;
    return Fail(where + " could not be " + (list ? "read" : "written") + reasons);
  }
  if (list) {
    log.Log("player tool: the table of " + where + " was listed");
    Say(stdout, where + "\n" + text);
    return 0;
  }
  log.Log("player tool: " + done);
  Say(stdout, "cardix: " + done + " in " + where + "\n");
  return 0;
}

}  // namespace game
