// The league's round (import, own standings, sending), its state file, the
// merged table and the league screen and bulletins.
#include "game/league.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "door/host.h"
#include "game/bulletin_formats.h"
#include "game/calendar.h"
#include "text/text_helpers.h"

namespace game {

namespace {

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

constexpr int64_t kDoneDays = 30;

int MonthIndex(int year, int month) {
  return year * 12 + (month - 1);
}

std::string MonthText(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%04d", month, year);
  return buf;
}

std::string Underscored(const FtnAddress& a) {
  return std::to_string(a.zone) + "_" + std::to_string(a.net) + "_" + std::to_string(a.node) + "_" +
         std::to_string(a.point);
}

// cx-<from>-<to>-<sequence>.cxl: unique per sender, receiver and sequence,
// so that two boards' packets never meet under one name in an inbound.
std::string PacketName(const FtnAddress& from, const FtnAddress& to, uint32_t sequence) {
  char seq[16];
  std::snprintf(seq, sizeof seq, "%010u", sequence);
  return "cx-" + Underscored(from) + "-" + Underscored(to) + "-" + seq + ".cxl";
}

std::optional<FtnAddress> ReceiverOf(const std::string& name) {
  // cx-Z_N_F_P-Z_N_F_P-SEQ.cxl
  size_t a = name.find('-'), b = name.find('-', a + 1), c = name.find('-', b + 1);
  if (name.rfind("cx-", 0) != 0 || c == std::string::npos) return std::nullopt;
  std::string to = name.substr(b + 1, c - b - 1);
  unsigned z, n, f, p;
  if (std::sscanf(to.c_str(), "%u_%u_%u_%u", &z, &n, &f, &p) != 4) return std::nullopt;
  return FtnAddress{static_cast<uint16_t>(z), static_cast<uint16_t>(n), static_cast<uint16_t>(f),
                    static_cast<uint16_t>(p)};
}

// A league packet by its name: *.cxl, also as the mailer renames a second
// file of one name (x.cxl.1).
bool LooksLikePacket(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  size_t at = lower.rfind(".cxl");
  if (at == std::string::npos) return false;
  std::string rest = lower.substr(at + 4);
  if (rest.empty()) return true;
  return rest[0] == '.' && rest.size() > 1 &&
         rest.find_first_not_of("0123456789", 1) == std::string::npos;
}

// A board's next sequence number: one above the last, and never below the
// clock's seconds since 1970, so that a board whose state file was lost
// still writes numbers above those the other boards have seen from it.
uint32_t NextSequence(LeagueState& state, int64_t now) {
  const uint32_t clock = now > 0 && now < 0xFFFFFFFFll ? static_cast<uint32_t>(now) : 0;
  state.own_sequence = std::max(state.own_sequence + 1, clock);
  return state.own_sequence;
}

void ReplaceSection(LeagueState& state, const BoardSection& s) {
  for (BoardSection& old : state.sections) {
    if (old.board == s.board && old.year == s.year && old.month == s.month) {
      old = s;
      return;
    }
  }
  state.sections.push_back(s);
}

void NoteSeen(LeagueState& state, const LeaguePacket& p, int64_t now) {
  LeagueState::Seen seen{p.sender, p.sequence, p.written, now, 0, 0};
  if (!p.sections.empty()) seen.year = p.sections[0].year, seen.month = p.sections[0].month;
  for (LeagueState::Seen& old : state.seen) {
    if (old.board == p.sender) {
      old = seen;
      return;
    }
  }
  state.seen.push_back(seen);
}

// ---- Text of the screen and bulletin ----

std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}
std::string Across(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), Ch(196)[0]);
}
std::string Blanks(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}
int Width(const std::string& s) {
  return static_cast<int>(s.size());
}
std::string Fit(const std::string& s, int width) {
  return s.size() >= static_cast<size_t>(width) ? s.substr(0, static_cast<size_t>(width))
                                                : s + Blanks(width - Width(s));
}

std::string ColumnRule(int left, int join, int right) {
  return "    " + Ch(left) + Across(4) + Ch(join) + Across(27) + Ch(join) + Across(18) + Ch(join) +
         Across(9) + Ch(join) + Across(6) + Ch(right);
}

struct ViewTexts {
  std::string title, champion, rank;
};

ViewTexts TextsOf(const LeagueView& v, const std::string& board) {
  ViewTexts t;
  t.title = " CARDIX LEAGUE - " + v.league + " ";
  if (v.has_champion)
    t.champion = " Last Month Champ : " + door::TrimRight(v.champion.name) + " of " +
                 v.champion_board + " With" + door::NumberText(static_cast<int>(v.champion.total)) +
                 " Points !";
  else
    t.champion = " Last Month Champ : No One Yet";
  t.rank = " This Board       : " + board + " is No." + door::NumberText(v.board_rank) + " of" +
           door::NumberText(v.boards) + " Boards";
  return t;
}

// The title centred in the top rule.
std::string TitleRule(const std::string& title, const std::string& before,
                      const std::string& after) {
  std::string t = title.substr(0, 66);
  int left = (68 - Width(t)) / 2;
  return Across(left) + before + t + after + Across(68 - left - Width(t));
}

}  // namespace

void LeagueLog(const std::string& line) {
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fprintf(stderr, "cardix league: %s\n", line.c_str());
}

void SetLeagueLogSink(std::function<void(const std::string&)> sink) {
  Sink() = std::move(sink);
}

int64_t EpochSeconds(const door::Timestamp& t) {
  // Days from 1970-01-01 of a civil date (proleptic Gregorian).
  int y = t.year - (t.month <= 2 ? 1 : 0);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = (t.month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + t.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// ---- State ----

const LeagueState::Seen* LeagueState::SeenFrom(const FtnAddress& board) const {
  for (const Seen& s : seen)
    if (s.board == board) return &s;
  return nullptr;
}

const BoardSection* LeagueState::SectionOf(const FtnAddress& board, int year, int month) const {
  for (const BoardSection& s : sections)
    if (s.board == board && s.year == year && s.month == month) return &s;
  return nullptr;
}

std::string EncodeState(const LeagueState& state) {
  std::ostringstream out;
  out << "CARDIX LEAGUE STATE 1\n";
  out << "sequence " << state.own_sequence << "\n";
  for (const auto& s : state.seen)
    out << "seen " << s.board.Text() << " " << s.sequence << " " << s.written << " " << s.received
        << " " << s.year << " " << s.month << "\n";
  for (const BoardSection& s : state.sections) {
    out << "section " << s.board.Text() << " " << s.year << " " << int{s.month} << " " << s.sequence
        << " " << s.written << " " << s.rows.size() << "\n";
    for (const LeagueRow& r : s.rows)
      out << "row " << r.total << " " << int{r.days} << " " << r.best << " " << r.name << "\n";
  }
  return out.str();
}

bool DecodeState(const std::string& text, LeagueState& state) {
  std::istringstream in(text);
  std::string line;
  LeagueState st;
  if (!std::getline(in, line) || line != "CARDIX LEAGUE STATE 1") return false;
  size_t rows_left = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, address;
    words >> key;
    if (key == "sequence") {
      if (!(words >> st.own_sequence)) return false;
    } else if (key == "seen") {
      LeagueState::Seen s;
      if (!(words >> address >> s.sequence >> s.written >> s.received >> s.year >> s.month))
        return false;
      auto a = FtnAddress::Parse(address);
      if (!a) return false;
      s.board = *a;
      st.seen.push_back(s);
    } else if (key == "section") {
      BoardSection s;
      int month = 0;
      if (!(words >> address >> s.year >> month >> s.sequence >> s.written >> rows_left))
        return false;
      auto a = FtnAddress::Parse(address);
      if (!a || month < 1 || month > 12 || rows_left > kMaxRowsPerSection) return false;
      s.board = *a;
      s.month = static_cast<uint8_t>(month);
      st.sections.push_back(s);
    } else if (key == "row") {
      if (st.sections.empty() || rows_left == 0) return false;
      LeagueRow r;
      int days = 0;
      if (!(words >> r.total >> days >> r.best)) return false;
      words.get();
      std::getline(words, r.name);
      if (r.name.empty() || r.name.size() > kMaxPlayerName || days < 0 || days > 31) return false;
      r.days = static_cast<uint8_t>(days);
      st.sections.back().rows.push_back(r);
      --rows_left;
    } else if (!key.empty()) {
      return false;
    }
  }
  if (rows_left) return false;
  state = std::move(st);
  return true;
}

// ---- Standings ----

std::vector<LeagueStanding> MergedTable(const LeagueState& state, int year, int month) {
  std::vector<LeagueStanding> all;
  for (const BoardSection& s : state.sections) {
    if (s.year != year || s.month != month) continue;
    for (const LeagueRow& r : s.rows) all.push_back({r.name, s.board, r.total, r.best, r.days});
  }
  std::sort(all.begin(), all.end(), [](const LeagueStanding& a, const LeagueStanding& b) {
    if (a.total != b.total) return a.total > b.total;
    if (a.best != b.best) return a.best > b.best;
    if (a.name != b.name) return a.name < b.name;
    return a.board < b.board;
  });
  return all;
}

LeagueView MakeView(const LeagueConfig& config, const LeagueState& state, int year, int month) {
  LeagueView v;
  v.league = config.league;
  std::vector<LeagueStanding> table = MergedTable(state, year, month);
  for (size_t i = 0; i < table.size() && i < 15; ++i) {
    v.top.push_back(table[i]);
    v.board_names.push_back(config.NameOf(table[i].board));
  }
  int py = month == 1 ? year - 1 : year, pm = month == 1 ? 12 : month - 1;
  std::vector<LeagueStanding> last = MergedTable(state, py, pm);
  if (!last.empty()) {
    v.has_champion = true;
    v.champion = last[0];
    v.champion_board = config.NameOf(last[0].board);
  }
  std::vector<std::pair<int64_t, FtnAddress>> boards;
  for (const LeagueMember& m : config.roster) {
    int64_t sum = 0;
    if (const BoardSection* s = state.SectionOf(m.address, year, month))
      for (const LeagueRow& r : s->rows) sum += r.total;
    boards.push_back({sum, m.address});
  }
  std::sort(boards.begin(), boards.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  v.boards = static_cast<int>(boards.size());
  for (size_t i = 0; i < boards.size(); ++i)
    if (boards[i].second == config.address) v.board_rank = static_cast<int>(i) + 1;
  return v;
}

namespace {

// The colour codes of the league's lines: all empty for the plain form.
struct LeaguePalette {
  const char* frame;
  const char* title;
  const char* champion;
  const char* rank;
  const char* heading;
  const char* number;
  const char* name;
  const char* board;
  const char* total;
  const char* days;
};

std::vector<std::string> LeagueLines(const LeagueView& v, const std::string& board,
                                     const LeaguePalette& c) {
  const std::string bar = Ch(179), frame = c.frame;
  ViewTexts t = TextsOf(v, board);
  std::vector<std::string> lines;
  lines.push_back(frame + "    " + Ch(218) + TitleRule(t.title, c.title, c.frame) + Ch(191));
  // Names from other boards are shown as they are: any "@" in this line is
  // the champion's or the board's (ColourLineName; the plain form's code is
  // empty and the text stays as it is).
  lines.push_back(frame + "    " + bar + c.champion +
                  ColourLineName(Fit(t.champion, 68), c.champion) + frame + bar);
  lines.push_back(frame + "    " + bar + c.rank + Fit(t.rank, 68) + frame + bar);
  lines.push_back(frame + ColumnRule(195, 194, 180));
  const std::string head = c.heading;
  lines.push_back(frame + "    " + bar + head + "No. " + frame + bar + head +
                  "  Players Name             " + frame + bar + head + "  Board           " +
                  frame + bar + head + " Scores  " + frame + bar + head + " Days " + frame + bar);
  lines.push_back(frame + ColumnRule(195, 197, 180));
  for (size_t i = 0; i < 15; ++i) {
    if (i >= v.top.size()) {
      lines.push_back(frame + "    " + bar + Blanks(4) + bar + Blanks(27) + bar + Blanks(18) + bar +
                      Blanks(9) + bar + Blanks(6) + bar);
      continue;
    }
    const LeagueStanding& s = v.top[i];
    char rank[8];
    std::snprintf(rank, sizeof rank, "%3zu ", i + 1);
    std::string total = door::NumberText(static_cast<int>(s.total)),
                days = door::NumberText(s.days);
    lines.push_back(frame + "    " + bar + c.number + rank + frame + bar + " " + c.name +
                    ColourLineName(Fit(s.name, 25), c.name) + " " + frame + bar + " " + c.board +
                    ColourLineName(Fit(v.board_names[i], 16), c.board) + " " + frame + bar +
                    Blanks(8 - Width(total)) + c.total + total + frame + " " + bar +
                    Blanks(5 - Width(days)) + c.days + days + frame + " " + bar);
  }
  lines.push_back(frame + ColumnRule(192, 193, 217));
  return lines;
}

}  // namespace

std::vector<std::string> PlainLeagueLines(const LeagueView& v, const std::string& board) {
  return LeagueLines(v, board, {"", "", "", "", "", "", "", "", "", ""});
}

std::vector<std::string> ColourLeagueLines(const LeagueView& v, const std::string& board) {
  return LeagueLines(
      v, board, {"@X02", "@X0B", "@X0C", "@X0E", "@X0D", "@X0A", "@X0C", "@X0B", "@X0F", "@X0D"});
}

HtmlBulletin HtmlLeagueStandings(const LeagueView& v, const std::string& board,
                                 const std::string& written) {
  HtmlBulletin page;
  page.title = "CARDIX LEAGUE";
  page.subtitle = v.league + " - " + board + " is No." + door::NumberText(v.board_rank) + " of" +
                  door::NumberText(v.boards) + " boards";
  page.highlight_label = "Last month's league champion";
  if (v.has_champion) {
    page.highlight = door::TrimText(v.champion.name);
    page.highlight_detail = "of " + v.champion_board + " with" +
                            door::NumberText(static_cast<int>(v.champion.total)) + " points";
  } else {
    page.highlight = "No One Yet";
  }
  page.headings = {"No.", "Players Name", "Board", "Scores", "Days"};
  page.numeric = {true, false, false, true, true};
  for (size_t i = 0; i < v.top.size(); ++i)
    page.rows.push_back({std::to_string(i + 1), door::TrimText(v.top[i].name), v.board_names[i],
                         door::TrimText(door::NumberText(static_cast<int>(v.top[i].total))),
                         door::TrimText(door::NumberText(v.top[i].days))});
  page.footer = "Written " + written;
  return page;
}

BoardSection SectionFromTable(const PlayerTable& table, const FtnAddress& board) {
  BoardSection s;
  s.board = board;
  const std::string& start = table.Row(1).StartDate;
  s.month = static_cast<uint8_t>(std::clamp(door::NumberValue(start.substr(0, 2)), 0.0, 12.0));
  s.year = static_cast<uint16_t>(
      std::clamp(door::NumberValue(start.size() >= 10 ? start.substr(6, 4) : ""), 0.0, 9999.0));
  for (int k = 2; k <= kPlayerRows; ++k) {
    const PlayerRecord& r = table.Row(k);
    if (r.IsEmpty()) continue;
    LeagueRow row;
    row.name = door::TrimRight(r.Name).substr(0, kMaxPlayerName);
    std::string clean;
    for (char c : row.name) clean += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    row.name = clean;
    if (row.name.empty()) continue;
    bool taken = false;
    for (const LeagueRow& other : s.rows) taken = taken || other.name == row.name;
    if (taken) continue;  // a damaged file's second row of one name
    row.total = static_cast<int32_t>(std::clamp<double>(r.MonthTotal, 0, kMaxScore));
    row.best = static_cast<int32_t>(std::clamp<double>(r.BestTurn, 0, row.total));
    row.days = static_cast<uint8_t>(std::clamp(CountDaysPlayed(r.DayMarks), 0, 31));
    s.rows.push_back(row);
  }
  return s;
}

// ---- The round ----

League::League(const LeagueConfig& config, door::Clock& clock) : config_(config), clock_(clock) {
  config_.home = door::AbsolutePath(config_.home);
  data_file_ = config_.home + "/CARDIX.DAT";
}

void League::SetDataFile(const std::string& path) {
  data_file_ = door::AbsolutePath(path);
}

// CARDIX.DAT's lock file: the same name with .LCK, as the player file takes it.
std::string League::LockFile() const {
  std::string data = ResolveFilePath(data_file_);
  size_t slash = data.rfind('/');
  size_t dot = data.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return data + ".LCK";
  return data.substr(0, dot) + ".LCK";
}

int64_t League::Now() const {
  return EpochSeconds(clock_.Now());
}

void League::CurrentMonth(int& year, int& month) const {
  door::Timestamp t = clock_.Now();
  year = t.year;
  month = t.month;
}

bool League::InWindow(int year, int month) const {
  int y, m;
  CurrentMonth(y, m);
  int d = MonthIndex(y, m) - MonthIndex(year, month);
  return d == 0 || d == 1;
}

LeagueState League::LoadState() const {
  LeagueState state;
  auto text = door::ReadWholeFile(StatePath());
  if (text && !DecodeState(*text, state)) {
    LeagueLog(StatePath() + " is damaged; the league starts again from the next packets");
    state = LeagueState{};
  }
  return state;
}

bool League::SaveState(const LeagueState& state) const {
  if (door::ReplaceFileAtomically(StatePath(), EncodeState(state))) return true;
  LeagueLog(StatePath() + " could not be written");
  return false;
}

LeagueView League::View() const {
  int y, m;
  CurrentMonth(y, m);
  return MakeView(config_, LoadState(), y, m);
}

std::vector<std::string> League::StatusLines() const {
  LeagueState state = LoadState();
  const int64_t now = Now();
  std::vector<std::string> out;
  out.push_back("League " + config_.league + ", this board " + config_.address.Text() +
                (config_.IsCoordinator() ? " (coordinator)" : "") + ", coordinator " +
                config_.coordinator.Text() + ", last sequence sent " +
                std::to_string(state.own_sequence));
  auto age = [&](int64_t then) {
    int64_t s = std::max<int64_t>(0, now - then);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lldd %02lldh %02lldm", static_cast<long long>(s / 86400),
                  static_cast<long long>(s / 3600 % 24), static_cast<long long>(s / 60 % 60));
    return std::string(buf);
  };
  for (const LeagueMember& m : config_.roster) {
    // The board's newest standings known here, from whichever packet.
    const BoardSection* newest = nullptr;
    for (const BoardSection& s : state.sections)
      if (s.board == m.address && (!newest || s.sequence > newest->sequence)) newest = &s;
    char line[256];
    if (!newest) {
      std::snprintf(line, sizeof line, "%-16s %-24.24s no standings yet", m.address.Text().c_str(),
                    m.name.c_str());
    } else {
      std::snprintf(line, sizeof line, "%-16s %-24.24s month %s  sequence %u  age %s",
                    m.address.Text().c_str(), m.name.c_str(),
                    MonthText(newest->year, newest->month).c_str(), newest->sequence,
                    age(newest->written).c_str());
    }
    out.push_back(line);
  }
  return out;
}

bool League::Attach(const std::string& file, const FtnAddress& to) const {
  AttachPaths paths = OutboundPaths(config_, to);
  if (!door::MakeDirectories(paths.directory)) {
    LeagueLog("outbound " + paths.directory + " cannot be made");
    return false;
  }
  // The busy flag is the mailers' lock on a node's outbound: binkd holds it
  // for a whole session and so do we while the attach list grows.
  door::FlagResult flag = door::CreateFlagFile(paths.bsy, std::to_string(door::ProcessId()) + "\n");
  if (flag != door::FlagResult::kCreated) return false;
  // '^': the mailer deletes the file once it is sent.
  bool ok = door::AppendToFile(paths.flo, "^" + file + "\n");
  door::RemoveFile(paths.bsy);
  if (!ok) LeagueLog(paths.flo + " could not be written");
  return ok;
}

bool League::Send(const LeaguePacket& packet, const FtnAddress& to, LeagueRun& run) const {
  if (!door::MakeDirectories(OutDir()) || !door::MakeDirectories(PendingDir())) {
    LeagueLog(OutDir() + " cannot be made");
    return false;
  }
  const std::string name = PacketName(config_.address, to, packet.sequence);
  const std::string file = OutDir() + "/" + name;
  if (!door::ReplaceFileAtomically(file, EncodePacket(packet))) {
    LeagueLog(file + " could not be written");
    return false;
  }
  if (Attach(file, to)) {
    ++run.sent;
    return true;
  }
  // Busy: kept for the next round.
  door::MoveIntoDirectory(file, PendingDir());
  ++run.pending;
  return true;
}

void League::RetryPending(LeagueRun& run) const {
  for (const std::string& name : door::ListFiles(PendingDir())) {
    auto to = ReceiverOf(name);
    const std::string pending = PendingDir() + "/" + name;
    if (!to || !config_.Member(*to)) {
      LeagueLog("pending " + name + " is for no member; left in " + PendingDir());
      continue;
    }
    auto moved = door::MoveIntoDirectory(pending, OutDir());
    if (!moved) continue;
    if (Attach(*moved, *to)) {
      ++run.sent;
    } else {
      door::MoveIntoDirectory(*moved, PendingDir());
      ++run.pending;
    }
  }
}

bool League::Apply(const LeaguePacket& p, LeagueState& state, std::string& why) const {
  if (const LeagueState::Seen* seen = state.SeenFrom(p.sender);
      seen && p.sequence <= seen->sequence) {
    why = "sequence " + std::to_string(p.sequence) + " is not newer than " +
          std::to_string(seen->sequence);
    return false;
  }
  if (p.kind == PacketKind::kStandings) {
    const BoardSection& s = p.sections[0];
    if (!InWindow(s.year, s.month)) {
      why = "standings of " + MonthText(s.year, s.month) + ", neither this month nor the last";
      return false;
    }
    ReplaceSection(state, s);
  } else {
    int used = 0;
    for (const BoardSection& s : p.sections) {
      if (!InWindow(s.year, s.month)) continue;
      ++used;
      if (s.board == config_.address) continue;  // this board knows its own best
      if (!config_.Member(s.board)) {
        LeagueLog("table from " + p.sender.Text() + ": " + s.board.Text() +
                  " is not on the roster; its standings are left out");
        continue;
      }
      const BoardSection* old = state.SectionOf(s.board, s.year, s.month);
      if (!old || s.sequence > old->sequence) ReplaceSection(state, s);
    }
    if (used == 0) {
      why = "no standings of this month or the last";
      return false;
    }
  }
  NoteSeen(state, p, Now());
  return true;
}

void League::WriteBulletins(const LeagueState& state) const {
  int y, m;
  CurrentMonth(y, m);
  LeagueView view = MakeView(config_, state, y, m);
  auto write = [&](const std::string& path, const std::string& bytes) {
    if (path.empty()) return;
    // Relative paths are the door's directory's, also for the tools run
    // from the mailer's directory.
    const std::string where = path[0] == '/' ? path : config_.home + "/" + path;
    if (!door::ReplaceFileAtomically(ResolveFilePath(where), bytes))
      LeagueLog("league bulletin " + where + " could not be written");
  };
  auto crlf = [](const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    return bytes;
  };
  write(config_.bulletin, crlf(PlainLeagueLines(view, config_.board)));
  write(config_.colour_bulletin, crlf(ColourLeagueLines(view, config_.board)));
  write(config_.ans_bulletin, EscapeBulletin(ColourLeagueLines(view, config_.board)));
  if (!config_.html_bulletin.empty()) {
    door::Timestamp t = clock_.Now();
    write(config_.html_bulletin,
          HtmlBulletinPage(HtmlLeagueStandings(view, config_.board,
                                               t.Date() + " " + t.TimeOfDay().substr(0, 5))));
  }
}

LeagueRun League::Sync(const PlayerTable* own, const door::LockPause& pause) {
  LeagueRun run;
  door::FileLock lock(LockFile(), pause);
  if (!lock.held()) {
    LeagueLog(LockFile() + " cannot be locked; the league waits for the next round");
    run.ok = false;
    return run;
  }
  RetryPending(run);
  LeagueState state = LoadState();
  const int64_t now = Now();

  // The inbound: every packet checked on its own, then applied in sequence
  // order (two packets of one board in one session).
  struct Taken {
    std::string file;
    LeaguePacket packet;
  };
  std::vector<Taken> good;
  std::vector<std::pair<std::string, std::string>> bad;  // file, reason
  for (const std::string& name : door::ListFiles(config_.inbound)) {
    if (!LooksLikePacket(name)) continue;
    const std::string file = config_.inbound + "/" + name;
    auto size = door::FileSize(file);
    if (!size) continue;
    if (static_cast<size_t>(*size) > kMaxPacketBytes) {
      bad.push_back({file, "too large (" + std::to_string(*size) + " bytes)"});
      continue;
    }
    auto bytes = door::ReadWholeFile(file);
    if (!bytes) continue;
    LeaguePacket p;
    PacketFault fault = DecodePacket(*bytes, p);
    if (fault != PacketFault::kNone) {
      bad.push_back({file, FaultText(fault)});
    } else if (p.league != config_.league) {
      bad.push_back({file, "of another league (" + p.league + ")"});
    } else if (!config_.Member(p.sender)) {
      bad.push_back({file, "from " + p.sender.Text() + ", not on the roster"});
    } else if (p.sender == config_.address) {
      bad.push_back({file, "claims to come from this board"});
    } else if (p.kind == PacketKind::kStandings && !config_.IsCoordinator()) {
      bad.push_back(
          {file, "standings from " + p.sender.Text() + ", and this board is no coordinator"});
    } else if (p.kind == PacketKind::kTable && !(p.sender == config_.coordinator)) {
      bad.push_back({file, "a league table from " + p.sender.Text() + ", not the coordinator"});
    } else {
      good.push_back({file, std::move(p)});
    }
  }
  std::stable_sort(good.begin(), good.end(), [](const Taken& a, const Taken& b) {
    return a.packet.sender != b.packet.sender ? a.packet.sender < b.packet.sender
                                              : a.packet.sequence < b.packet.sequence;
  });
  bool changed = false;
  std::vector<std::string> done;
  for (Taken& t : good) {
    std::string why;
    LeagueState next = state;
    if (Apply(t.packet, next, why)) {
      state = std::move(next);
      changed = true;
      done.push_back(t.file);
    } else {
      bad.push_back({t.file, "from " + t.packet.sender.Text() + ": " + why});
    }
  }

  // This board's own standings.
  PlayerTable table;
  bool have_table = own != nullptr;
  if (own) {
    table = *own;
  } else if (auto bytes = door::ReadWholeFile(ResolveFilePath(data_file_))) {
    for (int k = 1; k <= kPlayerRows; ++k) {
      size_t at = static_cast<size_t>(kRecordSize * k - 1);
      table.Row(k) = DecodeRecord(at < bytes->size() ? bytes->substr(at, kRecordSize) : "");
    }
    have_table = true;
  }
  bool own_changed = false;
  BoardSection mine;
  if (have_table) {
    mine = SectionFromTable(table, config_.address);
    const BoardSection* old = state.SectionOf(mine.board, mine.year, mine.month);
    if (InWindow(mine.year, mine.month) && (!old || old->rows != mine.rows)) {
      mine.sequence = NextSequence(state, now);
      mine.written = now;
      ReplaceSection(state, mine);
      own_changed = changed = true;
    }
  }

  // The league rolls over with the month: only this month's and the last
  // month's standings are kept.
  std::erase_if(state.sections, [&](const BoardSection& s) { return !InWindow(s.year, s.month); });

  std::vector<std::pair<LeaguePacket, FtnAddress>> outgoing;
  if (config_.IsCoordinator() && changed) {
    LeaguePacket p;
    p.kind = PacketKind::kTable;
    p.league = config_.league;
    p.sender = config_.address;
    p.sequence = NextSequence(state, now);
    p.written = now;
    p.sections = state.sections;
    if (p.sections.size() > kMaxBoardsPerPacket) p.sections.resize(kMaxBoardsPerPacket);
    for (const LeagueMember& m : config_.roster)
      if (!(m.address == config_.address)) outgoing.push_back({p, m.address});
  } else if (!config_.IsCoordinator() && own_changed) {
    LeaguePacket p;
    p.kind = PacketKind::kStandings;
    p.league = config_.league;
    p.sender = config_.address;
    p.sequence = mine.sequence;
    p.written = now;
    p.sections = {mine};
    outgoing.push_back({p, config_.coordinator});
  }

  // The sequence numbers are kept before anything goes out, so that a crash
  // after sending never sends one number twice.
  if (changed && !SaveState(state)) {
    run.ok = false;
    return run;  // the inbound's packets stay for the next round
  }
  for (const auto& [packet, to] : outgoing) run.ok = Send(packet, to, run) && run.ok;

  if (!done.empty()) door::MakeDirectories(DoneDir());
  if (!bad.empty()) door::MakeDirectories(BadDir());
  for (const std::string& file : done) {
    if (auto moved = door::MoveIntoDirectory(file, DoneDir())) {
      door::TouchFile(*moved);  // the mailer kept the sender's time
      ++run.taken;
    }
  }
  for (const auto& [file, why] : bad) {
    LeagueLog("refused " + file + ": " + why + "; moved to " + BadDir());
    door::MoveIntoDirectory(file, BadDir());
    ++run.refused;
  }
  // A packet's move to done/ touched it, so its time says when it was taken.
  for (const std::string& name : door::ListFiles(DoneDir())) {
    const std::string file = DoneDir() + "/" + name;
    auto when = door::ModifiedTime(file);
    if (when && now - *when > kDoneDays * 86400) door::RemoveFile(file);
  }
  WriteBulletins(state);
  return run;
}

}  // namespace game
