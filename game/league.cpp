// The league's round (import, own standings, sending), its state file, the
// merged table and the league screen and bulletins.
#include "game/league.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "game/bulletin_formats.h"
#include "game/calendar.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/spool.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// The one log sink of the process, made on first use so that it exists before any caller reaches
// it. An empty function means no sink is set, and LeagueLog then writes to stderr.
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

// How many days a packet file stays in the done folder before Sync deletes it, measured on the
// file's own time.
constexpr int64_t kDoneDays = 30;
constexpr int64_t kDay = 86400;
// A section or roster whose sequence is further ahead of this board's clock
// is refused: honest sequences follow their board's clock.
constexpr int64_t kAheadLimit = kDay;
// The coordinator crowns last month's champion this long after the new
// month began; that month's standings are refused from then on.
constexpr int64_t kCrownAfter = 3 * kDay;
// A member's standings the coordinator has not confirmed go again after this.
constexpr int64_t kResendAfter = 30 * 60;
// A busy flag this old is reported (a mailer killed in a session leaves it).
constexpr int64_t kStaleFlag = 10 * 60;
// Inbound files looked at in one round; the rest wait for the next.
constexpr size_t kFilesPerRound = 1000;
// Refusals logged one by one in a round; the rest in one summary line.
constexpr int kRefusalsLogged = 10;

// Months on one continuous count, so that a difference works across a year's end: December 2023 is
// 24287 and January 2024 is 24288, one apart.
int MonthIndex(int year, int month) {
  return year * 12 + (month - 1);
}

std::string MonthText(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%04d", month, year);
  return buf;
}

// Midnight at the start of the month's first day, on the scale of EpochSeconds; the hour, minute
// and second stay zero from the braces.
int64_t MonthStart(int year, int month) {
  platform::Timestamp t{};
  t.year = year;
  t.month = month;
  t.day = 1;
  return EpochSeconds(t);
}

// The four numbers are written even when the point is 0, so an address has a single spelling in a
// file name: 1:234/5 gives "1_234_5_0".
std::string Underscored(const FtnAddress& a) {
  return std::to_string(a.zone) + "_" + std::to_string(a.net) + "_" + std::to_string(a.node) + "_" +
         std::to_string(a.point);
}

// cx-<from>-<to>-<number>.cxl: unique per sender, receiver and packet,
// so that two boards' packets never meet under one name in an inbound.
std::string PacketName(const FtnAddress& from, const FtnAddress& to, uint32_t number) {
  // Ten digits hold the largest 32-bit number (4294967295), so the field has one width and the
  // names for one pair of boards sort by number.
  char seq[16];
  std::snprintf(seq, sizeof seq, "%010u", number);
  return "cx-" + Underscored(from) + "-" + Underscored(to) + "-" + seq + ".cxl";
}

// A league packet by its name: *.cxl, also as the mailer renames a second
// file of one name (x.cxl.1).
bool LooksLikePacket(const std::string& name) {
  // Only ASCII capitals are folded, whatever the locale. After the last ".cxl" may come nothing,
  // or a point and digits: "X.CXL" and "x.cxl.12" pass, "x.cxl." and "x.cxl.bak" do not.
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
uint32_t NextNumber(uint32_t& last, int64_t now) {
  // A clock outside the 32-bit range counts as 0, and the number then grows by one alone. With
  // last 100 and the clock at 1700000000 the result is 1700000000; a second call in the same
  // second gives 1700000001.
  const uint32_t clock = now > 0 && now < 0xFFFFFFFFll ? static_cast<uint32_t>(now) : 0;
  last = std::max(last + 1, clock);
  return last;
}

// Board and month together are the key of a section: Store keeps one section for each such pair.
bool SameMonth(const BoardSection& a, const FtnAddress& board, int year, int month) {
  return a.board == board && a.year == year && a.month == month;
}

// Four words in the order ReadHeld takes them back: address, year, month, sequence. The state file
// uses this form for its "acked" and "lack" lines, so both functions must change together.
std::string HeldText(const HeldSection& h) {
  return h.board.Text() + " " + std::to_string(h.year) + " " + std::to_string(h.month) + " " +
         std::to_string(h.sequence);
}

// The year and month are read as int and checked before they are narrowed to the smaller fields.
// On failure `h` may already hold the sequence, so a caller must drop it.
bool ReadHeld(std::istringstream& words, HeldSection& h) {
  std::string address;
  int year = 0, month = 0;
  if (!(words >> address >> year >> month >> h.sequence)) return false;
  auto a = FtnAddress::Parse(address);
  if (!a || month < 1 || month > 12 || year < 1980 || year > 9999) return false;
  h.board = *a;
  h.year = static_cast<uint16_t>(year);
  h.month = static_cast<uint8_t>(month);
  return true;
}

// ---- Text of the screen and bulletin ----

std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}
std::string Across(int n) {
  // A negative count gives an empty string; without the clamp the cast to size_t would turn it
  // into a huge length. Blanks relies on the same clamp.
  return std::string(static_cast<size_t>(std::max(n, 0)), Ch(196)[0]);
}
std::string Blanks(int n) {
  return std::string(static_cast<size_t>(std::max(n, 0)), ' ');
}
// Width is counted in bytes, one byte to a screen column. Measure text before colour codes are
// added to it, or the columns shift.
int Width(const std::string& s) {
  return static_cast<int>(s.size());
}
// The result is exactly `width` bytes: longer text is cut at the right, shorter text is padded
// with blanks.
std::string Fit(const std::string& s, int width) {
  return s.size() >= static_cast<size_t>(width) ? s.substr(0, static_cast<size_t>(width))
                                                : s + Blanks(width - Width(s));
}

// The column widths 4, 27, 18, 9 and 6 with the four joins between them make 68, the inner width
// TitleRule and the two header lines use. A change of one column must be matched there and in the
// rows of LeagueLines.
std::string ColumnRule(int left, int join, int right) {
  return "    " + Ch(left) + Across(4) + Ch(join) + Across(27) + Ch(join) + Across(18) + Ch(join) +
         Across(9) + Ch(join) + Across(6) + Ch(right);
}

// The three header lines as bare text, without colour codes and not yet fitted to the frame's
// width.
struct ViewTexts {
  std::string title, champion, rank;
};

// NumberText's result is joined straight after "With", "No." and "of": it brings its own leading
// blank, which is why the HTML form trims it where a bare number is wanted.
ViewTexts TextsOf(const LeagueView& v, const std::string& board) {
  ViewTexts t;
  t.title = " CARDIX LEAGUE - " + v.league + " ";
  if (v.has_champion)
    t.champion = " Last Month Champ : " + text::TrimRight(v.champion.name) + " of " +
                 v.champion_board + " With" + text::NumberText(static_cast<int>(v.champion.total)) +
                 " Points !";
  else
    t.champion = " Last Month Champ : No One Yet";
  t.rank = " This Board       : " + board + " is No." + text::NumberText(v.board_rank) + " of" +
           text::NumberText(v.boards) + " Boards";
  return t;
}

// The title centred in the top rule.
std::string TitleRule(const std::string& title, const std::string& before,
                      const std::string& after) {
  // A cut at 66 leaves at least one rule character on each side. An odd remainder goes to the
  // right: a title of 21 bytes gets 23 characters before it and 24 after. `before` and `after` are
  // colour codes and do not count in the width.
  std::string t = title.substr(0, 66);
  int left = (68 - Width(t)) / 2;
  return Across(left) + before + t + after + Across(68 - left - Width(t));
}

}  // namespace

void LeagueLog(const std::string& line) {
  // With a sink set, the line goes there and not to stderr as well.
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fprintf(stderr, "cardix league: %s\n", line.c_str());
}

// An empty function takes the sink away again and brings back stderr. Nothing guards the change
// against a LeagueLog running on another thread.
void SetLeagueLogSink(std::function<void(const std::string&)> sink) {
  Sink() = std::move(sink);
}

int64_t EpochSeconds(const platform::Timestamp& t) {
  // Days from 1970-01-01 of a civil date (proleptic Gregorian).
  int y = t.year - (t.month <= 2 ? 1 : 0);
  // Years are counted from March, so a leap day is the last day of its year, and 400 such years
  // make an era of 146097 days. For 1970-01-01 the year is 1969, era 4, year of era 369, day of
  // year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = (t.month + 9) % 12;
  // (153 * mp + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
  // April, 61 for May.
  int doy = (153 * mp + 2) / 5 + t.day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  // The time of day is added as the timestamp has it, with no time zone applied, so two boards'
  // values agree only as far as their clocks do.
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// ---- State ----

const LeagueState::Seen* LeagueState::SeenFrom(const FtnAddress& board) const {
  // The pointer leads into `seen` and is good only until that list changes. Null means that no
  // packet of this board has been taken yet.
  for (const Seen& s : seen)
    if (s.board == board) return &s;
  return nullptr;
}

// The pointer leads into `sections`, so it must not be used after a Store or an erase.
const BoardSection* LeagueState::SectionOf(const FtnAddress& board, int year, int month) const {
  for (const Stored& s : sections)
    if (SameMonth(s.section, board, year, month)) return &s.section;
  return nullptr;
}

LeagueState::Peer& LeagueState::PeerOf(const FtnAddress& board) {
  // A board not met before gets a fresh entry. That may move the whole list, so a reference from
  // an earlier call must not be kept across a call for another board.
  for (Peer& p : peers)
    if (p.board == board) return p;
  peers.push_back({});
  peers.back().board = board;
  return peers.back();
}

// One record to a line, with the owner before its parts: members follow their roster, rows their
// section, and lacks, waiting names and placed packets their peer. The counts come first so that
// DecodeState can tell when some are lost. Sync also compares two of these texts to see whether
// the state has changed, so equal states must give equal text.
std::string EncodeState(const LeagueState& state) {
  std::ostringstream out;
  out << "CARDIX LEAGUE STATE 2\n";
  out << "sequence " << state.own_sequence << "\n";
  out << "packets " << state.packets << "\n";
  out << "arrivals " << state.arrivals << "\n";
  out << "last-sent " << state.last_sent << "\n";
  if (const auto& r = state.roster) {
    // The month is widened to int because a uint8_t would be printed as a character. Free text
    // such as a member's or player's name comes last on its line, since it may contain blanks.
    out << "roster " << r->sequence << " " << r->written << " " << r->closed_year << " "
        << int{r->closed_month} << " " << r->members.size() << " "
        << Hex(r->signature.data(), r->signature.size()) << "\n";
    for (const RosterEntry& m : r->members)
      out << "member " << m.address.Text() << " " << KeyText(m.key) << " " << m.name << "\n";
  }
  for (const LeagueState::Stored& st : state.sections) {
    const BoardSection& s = st.section;
    out << "section " << s.board.Text() << " " << s.year << " " << int{s.month} << " " << s.sequence
        << " " << s.written << " " << st.arrival << " " << s.rows.size() << " "
        << Hex(s.signature.data(), s.signature.size()) << "\n";
    for (const LeagueRow& r : s.rows)
      out << "row " << r.total << " " << int{r.days} << " " << r.best << " " << r.name << "\n";
  }
  for (const HeldSection& h : state.acked) out << "acked " << HeldText(h) << "\n";
  for (const LeagueState::Peer& p : state.peers) {
    out << "peer " << p.board.Text() << " " << p.have << " " << p.roster_at << " " << int{p.dirty}
        << " " << p.waiting_upto << " " << p.waiting_roster << "\n";
    for (const HeldSection& h : p.lacks) out << "lack " << HeldText(h) << "\n";
    for (const std::string& w : p.waiting) out << "waiting " << w << "\n";
    for (const auto& [number, upto] : p.placed) out << "placed " << number << " " << upto << "\n";
  }
  for (const auto& s : state.seen)
    out << "seen " << s.board.Text() << " " << s.number << " " << s.written << " " << s.received
        << "\n";
  // The path stands last because it may contain blanks; the decoder takes the rest of the line for
  // it.
  for (const auto& [path, when] : state.stale_flags) out << "flag " << when << " " << path << "\n";
  return out.str();
}

// Everything is read into `st` and moved to `state` only when the whole text is good, so a failure
// leaves the caller's state untouched. An unknown keyword is a failure; an empty line is skipped
// unless rows or members are still due.
bool DecodeState(const std::string& text, LeagueState& state) {
  std::istringstream in(text);
  std::string line;
  LeagueState st;
  if (!std::getline(in, line)) return false;
  if (line == "CARDIX LEAGUE STATE 1") {
    // Unsigned standings of the first league: only the sequence goes on,
    // the standings come again signed.
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      if (key == "sequence" && !(words >> st.own_sequence)) return false;
    }
    state = std::move(st);
    return true;
  }
  if (line != "CARDIX LEAGUE STATE 2") return false;
  size_t rows_left = 0, members_left = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, address, hex;
    words >> key;
    // Rows must follow their section, and members their roster, without a break until the
    // announced count is reached. A section announcing 3 rows but followed by 2 and then a "peer"
    // line fails here.
    if (key != "row" && rows_left) return false;
    if (key != "member" && members_left) return false;
    if (key == "sequence") {
      if (!(words >> st.own_sequence)) return false;
    } else if (key == "packets") {
      if (!(words >> st.packets)) return false;
    } else if (key == "arrivals") {
      if (!(words >> st.arrivals)) return false;
    } else if (key == "last-sent") {
      if (!(words >> st.last_sent)) return false;
    } else if (key == "roster") {
      Roster r;
      int month = 0;
      if (!(words >> r.sequence >> r.written >> r.closed_year >> month >> members_left >> hex))
        return false;
      // Month 0 is allowed in a roster and means that no month has been crowned yet. A roster
      // without members is refused.
      if (month < 0 || month > 12 || members_left == 0 || members_left > kMaxMembers ||
          !FromHex(hex, r.signature.data(), r.signature.size()))
        return false;
      r.closed_month = static_cast<uint8_t>(month);
      st.roster = std::move(r);
    } else if (key == "member") {
      if (!st.roster || members_left == 0) return false;
      RosterEntry m;
      if (!(words >> address >> hex)) return false;
      auto a = FtnAddress::Parse(address);
      auto k = ParseKey(hex);
      // This takes the one blank after the key, so that getline returns the name with its own
      // blanks as they were written. The row and flag lines do the same.
      words.get();
      std::getline(words, m.name);
      if (!a || !k || m.name.empty() || m.name.size() > kMaxLeagueName) return false;
      m.address = *a;
      m.key = *k;
      st.roster->members.push_back(m);
      --members_left;
    } else if (key == "section") {
      LeagueState::Stored stored;
      BoardSection& s = stored.section;
      int month = 0;
      if (!(words >> address >> s.year >> month >> s.sequence >> s.written >> stored.arrival >>
            rows_left >> hex))
        return false;
      auto a = FtnAddress::Parse(address);
      if (!a || month < 1 || month > 12 || rows_left > kMaxRowsPerSection ||
          !FromHex(hex, s.signature.data(), s.signature.size()))
        return false;
      s.board = *a;
      s.month = static_cast<uint8_t>(month);
      st.sections.push_back(std::move(stored));
    } else if (key == "row") {
      if (st.sections.empty() || rows_left == 0) return false;
      LeagueRow r;
      int days = 0;
      if (!(words >> r.total >> days >> r.best)) return false;
      words.get();
      std::getline(words, r.name);
      // The same limits on name and days that SectionFromTable keeps when it writes a row. A value
      // outside them means the file is damaged.
      if (r.name.empty() || r.name.size() > kMaxPlayerName || days < 0 || days > 31) return false;
      r.days = static_cast<uint8_t>(days);
      st.sections.back().section.rows.push_back(r);
      --rows_left;
    } else if (key == "acked") {
      HeldSection h;
      if (!ReadHeld(words, h)) return false;
      st.acked.push_back(h);
    } else if (key == "peer") {
      LeagueState::Peer p;
      int dirty = 0;
      if (!(words >> address >> p.have >> p.roster_at >> dirty >> p.waiting_upto >>
            p.waiting_roster))
        return false;
      auto a = FtnAddress::Parse(address);
      if (!a) return false;
      p.board = *a;
      p.dirty = dirty != 0;
      st.peers.push_back(std::move(p));
    } else if (key == "lack") {
      HeldSection h;
      if (st.peers.empty() || !ReadHeld(words, h)) return false;
      st.peers.back().lacks.push_back(h);
    } else if (key == "waiting") {
      std::string name;
      // These names are later joined to the outgoing folder and the files replaced or removed. A
      // slash is refused so that such a name cannot lead to another folder.
      if (st.peers.empty() || !(words >> name) || name.find('/') != std::string::npos) return false;
      st.peers.back().waiting.push_back(name);
    } else if (key == "placed") {
      uint32_t number = 0, upto = 0;
      if (st.peers.empty() || !(words >> number >> upto)) return false;
      st.peers.back().placed.push_back({number, upto});
    } else if (key == "seen") {
      LeagueState::Seen s;
      if (!(words >> address >> s.number >> s.written >> s.received)) return false;
      auto a = FtnAddress::Parse(address);
      if (!a) return false;
      s.board = *a;
      st.seen.push_back(s);
    } else if (key == "flag") {
      int64_t when = 0;
      std::string path;
      if (!(words >> when)) return false;
      words.get();
      std::getline(words, path);
      st.stale_flags.push_back({path, when});
    } else if (!key.empty()) {
      return false;
    }
  }
  // A file cut off in the middle of a section or roster ends with some still due, and is refused
  // as a whole.
  if (rows_left || members_left) return false;
  state = std::move(st);
  return true;
}

// ---- Standings ----

std::vector<LeagueStanding> MergedTable(const LeagueState& state, int year, int month) {
  // Rows are not merged by name: a player of one name on two boards gets two lines, each with its
  // board.
  std::vector<LeagueStanding> all;
  for (const LeagueState::Stored& stored : state.sections) {
    const BoardSection& s = stored.section;
    if (s.year != year || s.month != month) continue;
    for (const LeagueRow& r : s.rows) all.push_back({r.name, s.board, r.total, r.best, r.days});
  }
  // Total, then best, then name, then address. The full chain makes the order independent of the
  // order in which the sections arrived, so boards that hold the same standings show the same
  // table and the same champion.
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
  // `top` and `board_names` are filled together and share their index; LeagueLines and the HTML
  // page read them side by side.
  for (size_t i = 0; i < table.size() && i < 15; ++i) {
    v.top.push_back(table[i]);
    v.board_names.push_back(config.NameOf(table[i].board));
  }
  // January looks back to December of the year before: month 1 of 2025 gives 12 and 2024.
  int py = month == 1 ? year - 1 : year, pm = month == 1 ? 12 : month - 1;
  std::vector<LeagueStanding> last = MergedTable(state, py, pm);
  // The champion is the first line of last month's table as it is known here, so it can still
  // change while late standings of that month are being accepted.
  if (!last.empty()) {
    v.has_champion = true;
    v.champion = last[0];
    v.champion_board = config.NameOf(last[0].board);
  }
  // The rank runs over the whole roster: a board without standings this month takes part with a
  // sum of 0. Equal sums are ordered by address, so no two boards share a rank.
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
  // The two palettes below are filled by position, so a field added or moved here has to be added
  // or moved there too.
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
  // Each coloured cell goes back to the frame's colour before its bar. The number of lines does
  // not depend on the players: 15 rows are written, with blank cells where a place is not taken.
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
    // Numbers stand at the right of their cell: a total of 5 characters gets 3 blanks before it
    // and one after, which fills the 9 columns. A total longer than 8 gets no blanks and widens
    // its row.
    std::string total = text::NumberText(static_cast<int>(s.total)),
                days = text::NumberText(s.days);
    // Fit comes before ColourLineName, so the width is taken on the visible text and not on codes.
    // A blank on each side makes 1 + 25 + 1 = 27 for the name and 1 + 16 + 1 = 18 for the board.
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

// The codes are "@X" colour codes in the order of LeaguePalette's fields. The same lines serve the
// colour bulletin as they are and the ANSI one through EscapeBulletin.
std::vector<std::string> ColourLeagueLines(const LeagueView& v, const std::string& board) {
  return LeagueLines(
      v, board, {"@X02", "@X0B", "@X0C", "@X0E", "@X0D", "@X0A", "@X0C", "@X0B", "@X0F", "@X0D"});
}

HtmlBulletin HtmlLeagueStandings(const LeagueView& v, const std::string& board,
                                 const std::string& written) {
  HtmlBulletin page;
  page.title = "CARDIX LEAGUE";
  page.subtitle = v.league + " - " + board + " is No." + text::NumberText(v.board_rank) + " of" +
                  text::NumberText(v.boards) + " boards";
  page.highlight_label = "Last month's league champion";
  if (v.has_champion) {
    page.highlight = text::TrimText(v.champion.name);
    page.highlight_detail = "of " + v.champion_board + " with" +
                            text::NumberText(static_cast<int>(v.champion.total)) + " points";
  } else {
    page.highlight = "No One Yet";
  }
  page.headings = {"No.", "Players Name", "Board", "Scores", "Days"};
  // One entry for each heading above, in the same order; the cells of a row follow that order too.
  page.numeric = {true, false, false, true, true};
  // Only places that are taken become rows here, unlike the text form with its fixed 15.
  for (size_t i = 0; i < v.top.size(); ++i)
    page.rows.push_back({std::to_string(i + 1), text::TrimText(v.top[i].name), v.board_names[i],
                         text::TrimText(text::NumberText(static_cast<int>(v.top[i].total))),
                         text::TrimText(text::NumberText(v.top[i].days))});
  page.footer = "Written " + written;
  return page;
}

BoardSection SectionFromTable(const PlayerTable& table, const FtnAddress& board) {
  BoardSection s;
  s.board = board;
  // Row 1 is not a player: its StartDate tells which month the table is of. The month is read from
  // the first two characters and the year from the seventh on, so "03-01-2025" gives 3 and 2025.
  // An unreadable date gives 0 and 0, which Kept then turns down. The length is tested because
  // substr throws when it starts past the end.
  const std::string& start = table.Row(1).StartDate;
  s.month = static_cast<uint8_t>(std::clamp(text::NumberValue(start.substr(0, 2)), 0.0, 12.0));
  s.year = static_cast<uint16_t>(
      std::clamp(text::NumberValue(start.size() >= 10 ? start.substr(6, 4) : ""), 0.0, 9999.0));
  for (int k = 2; k <= kPlayerRows; ++k) {
    const PlayerRecord& r = table.Row(k);
    if (r.IsEmpty()) continue;
    LeagueRow row;
    row.name = text::TrimRight(r.Name).substr(0, kMaxPlayerName);
    std::string clean;
    // Control characters become "?", since the state file keeps one record to a line and a line
    // break in a name would split its row.
    for (char c : row.name) clean += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    row.name = clean;
    if (row.name.empty()) continue;
    // Names are compared after trimming, cutting and cleaning, so two that become equal that way
    // count as one, and the first row stays.
    bool taken = false;
    for (const LeagueRow& other : s.rows) taken = taken || other.name == row.name;
    if (taken) continue;  // a damaged file's second row of one name
    // The file's numbers are brought into the range a row may have: the total between 0 and
    // kMaxScore, the best turn no higher than the total, and the days no more than 31.
    row.total = static_cast<int32_t>(std::clamp<double>(r.MonthTotal, 0, kMaxScore));
    row.best = static_cast<int32_t>(std::clamp<double>(r.BestTurn, 0, row.total));
    row.days = static_cast<uint8_t>(std::clamp(CountDaysPlayed(r.DayMarks), 0, 31));
    s.rows.push_back(row);
  }
  return s;
}

// ---- The round ----

League::League(const LeagueConfig& config, platform::Clock& clock)
    : config_(config), clock_(clock) {
  // Paths are made absolute at once, so that a later change of the working directory does not lead
  // the round elsewhere.
  config_.home = platform::AbsolutePath(config_.home);
  config_.secret_key = platform::AbsolutePath(config_.secret_key);
  data_file_ = config_.home + "/CARDIX.DAT";
  // Without a readable key `key_` stays empty and `key_error_` says why. Sync still imports and
  // writes bulletins then, but signs and sends nothing.
  if (auto key = ReadKeyFile(config_.secret_key, key_error_)) {
    key_ = *key;
    // ReadLeagueConfig puts this board first on the roster.
    if (!config_.roster.empty()) config_.roster[0].key = key_->Public();
    if (config_.IsCoordinator()) config_.coordinator_key = key_->Public();
  }
}

void League::SetDataFile(const std::string& path) {
  // LockFile derives its name from this path, so a new data file also means a new lock. Set it
  // before Sync.
  data_file_ = platform::AbsolutePath(path);
}

// CARDIX.DAT's lock file: the same name with .LCK, as the player file takes it.
std::string League::LockFile() const {
  // The last point counts only after the last slash: "/doors/CARDIX.DAT" gives
  // "/doors/CARDIX.LCK", while "/a.b/CARDIX" has no extension and gives "/a.b/CARDIX.LCK".
  std::string data = ResolveFilePath(data_file_);
  size_t slash = data.rfind('/');
  size_t dot = data.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return data + ".LCK";
  return data.substr(0, dot) + ".LCK";
}

int64_t League::Now() const {
  return EpochSeconds(clock_.Now());
}

int64_t League::FileSystemNow() const {
  // The file system's own time, read from a file touched just now. Ages of files are taken against
  // this and not against the board's clock, which may run differently. If the probe cannot be read
  // the result is 0, ages come out negative, and no flag is reported and no old file removed.
  const std::string probe = config_.home + "/league/clock";
  platform::MakeDirectories(config_.home + "/league");
  platform::AppendToFile(probe, "");
  platform::TouchFile(probe);
  return platform::ModifiedTime(probe).value_or(0);
}

void League::CurrentMonth(int& year, int& month) const {
  // Year and month come from a single reading, so they cannot fall on two sides of a month's end.
  platform::Timestamp t = clock_.Now();
  year = t.year;
  month = t.month;
}

bool League::Kept(int year, int month) const {
  // The difference is 1 for last month, 0 for this one and -1 for the next. Sync drops stored
  // sections outside this range.
  int y, m;
  CurrentMonth(y, m);
  int d = MonthIndex(y, m) - MonthIndex(year, month);
  return d >= -1 && d <= 1;
}

// An empty result means the month is accepted; otherwise it is the reason for the log. Used for
// standings from other boards and for this board's own before they are signed.
std::string League::MonthRefusal(int year, int month, const LeagueState& state) const {
  int y, m;
  CurrentMonth(y, m);
  const int d = MonthIndex(y, m) - MonthIndex(year, month);
  const std::string what = "standings of " + MonthText(year, month);
  if (d == 0) return "";
  // Last month stays open until the roster names it, or a later month, as crowned. A closed_month
  // of 0 means none has been crowned, so nothing is closed.
  if (d == 1) {
    const auto& r = state.roster;
    if (r && r->closed_month &&
        MonthIndex(r->closed_year, r->closed_month) >= MonthIndex(year, month))
      return what + ", whose champion the coordinator has crowned";
    return "";
  }
  if (d == -1) {
    // A board whose clock runs ahead may begin its month earlier, so the next month is accepted
    // for the last day before it. For April that starts at 31 March 00:00; at 23:00 on 30 March it
    // is still refused.
    if (Now() >= MonthStart(year, month) - kDay) return "";
    return what + ", more than a day before that month begins here";
  }
  return what + ", neither the last, this nor the next month";
}

LeagueState League::LoadState() const {
  LeagueState state;
  // A file that cannot be read, as on the first round, gives an empty state without a word; only
  // one that was read but does not decode is logged. Reading is limited to 64 MiB.
  auto text = platform::ReadWholeFile(StatePath(), 64u << 20);
  if (text && !DecodeState(*text, state)) {
    LeagueLog(StatePath() + " is damaged; the league starts again from the next packets");
    state = LeagueState{};
  }
  return state;
}

bool League::SaveState(const LeagueState& state) const {
  // Replaced in one step, so a reader or a crash meets either the old file or the new one. View
  // and StatusLines depend on this, since they read without the lock.
  if (platform::ReplaceFileAtomically(StatePath(), EncodeState(state))) return true;
  LeagueLog(StatePath() + " could not be written");
  return false;
}

LeagueConfig League::Effective(const LeagueState& state) const {
  // The coordinator goes by its own league file. Another board does so only until it has a roster,
  // then takes the other boards' addresses, names and keys from it. Its own entry, first in the
  // configuration, is kept, and the roster's entry for it is skipped so that it is not listed
  // twice.
  if (config_.IsCoordinator() || !state.roster) return config_;
  LeagueConfig c = config_;
  c.roster.resize(1);  // this board
  for (const RosterEntry& m : state.roster->members)
    if (!(m.address == c.address)) c.roster.push_back({m.address, m.name, m.key});
  return c;
}

LeagueView League::View() const {
  int y, m;
  CurrentMonth(y, m);
  LeagueState state = LoadState();
  return MakeView(Effective(state), state, y, m);
}

std::vector<std::string> League::StatusLines() const {
  LeagueState state = LoadState();
  const LeagueConfig roster = Effective(state);
  const int64_t now = Now();
  std::vector<std::string> out;
  out.push_back("League " + config_.league + ", this board " + config_.address.Text() +
                (config_.IsCoordinator() ? " (coordinator)" : "") + ", coordinator " +
                config_.coordinator.Text() + ", last sequence " +
                std::to_string(state.own_sequence) + ", roster " +
                (state.roster ? std::to_string(state.roster->sequence) : std::string("not yet")) +
                (key_ ? "" : ", NO KEY: " + key_error_));
  // The time comes from the other board's clock and may lie ahead of this one, so a negative age
  // shows as 0. 93784 seconds give "1d 02h 03m".
  auto age = [&](int64_t then) {
    int64_t s = std::max<int64_t>(0, now - then);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lldd %02lldh %02lldm", static_cast<long long>(s / 86400),
                  static_cast<long long>(s / 3600 % 24), static_cast<long long>(s / 60 % 60));
    return std::string(buf);
  };
  for (const LeagueMember& m : roster.roster) {
    // The board's newest standings known here, from whichever packet.
    const BoardSection* newest = nullptr;
    // Newest means the highest sequence, not the latest month: a late correction of last month can
    // be the line shown.
    for (const LeagueState::Stored& st : state.sections)
      if (st.section.board == m.address && (!newest || st.section.sequence > newest->sequence))
        newest = &st.section;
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

void League::NoteStaleFlag(const std::string& bsy, LeagueState& state) const {
  auto when = platform::ModifiedTime(bsy);
  if (!when) return;
  // Both times come from the file system, so the board's clock has no say in how old the flag
  // looks.
  const int64_t age = FileSystemNow() - *when;
  if (age < kStaleFlag) return;
  for (const auto& [path, seen] : state.stale_flags)
    if (path == bsy && seen == *when) return;  // told once
  // One entry for each path: the old time is dropped before the new one is noted. A later flag at
  // the same path has another time and is therefore reported again.
  std::erase_if(state.stale_flags, [&](const auto& f) { return f.first == bsy; });
  state.stale_flags.push_back({bsy, *when});
  LeagueLog("busy flag " + bsy + " is " + std::to_string(age / 60) +
            " minutes old: a mailer killed in a session leaves its flag, and the league's "
            "packets for that node wait until it is removed (binkd's kill-old-bsy does it)");
}

void League::MakeFolder(const std::string& dir) const {
  if (platform::IsOwnDirectory(dir)) return;
  // Something else under the folder's name (a file a link sent): refused,
  // and kept inside the folder made in its place.
  const std::string aside = dir + ".refused-" + std::to_string(platform::ProcessId());
  const bool moved = platform::RenamePath(dir, aside);
  if (!platform::MakeDirectories(dir)) {
    // The folder could not be made, so what stood there goes back under its old name.
    if (moved) platform::RenamePath(aside, dir);
    LeagueLog(dir + " cannot be made");
    return;
  }
  if (moved) {
    platform::MoveIntoDirectory(aside, dir);
    LeagueLog("refused " + dir + ": a file under the name of the league's folder; moved into it");
  }
}

std::vector<LeaguePacket> League::Parts(LeaguePacket packet) const {
  std::vector<LeaguePacket> parts;
  std::vector<BoardSection> sections = std::move(packet.sections);
  // The list is cleared so that PacketOverheadBytes counts the rest of the packet alone; the
  // sections' bytes are taken off `room` one by one.
  packet.sections.clear();
  size_t room = kMaxPacketBytes - PacketOverheadBytes(packet);
  LeaguePacket part = packet;
  LeaguePacket next = packet;  // the parts after the first carry no held list or roster
  next.held.clear();
  next.roster.reset();
  for (BoardSection& s : sections) {
    const size_t bytes = SectionBytes(s);
    // A part is closed when the next section would exceed its bytes or its count. With 500 bytes
    // of room left, a section of 600 starts a new part. The held list and roster go in the first
    // part, which is returned even when there are no sections.
    if (bytes > room || part.sections.size() == kMaxSectionsPerPacket) {
      parts.push_back(std::move(part));
      part = next;
      room = kMaxPacketBytes - PacketOverheadBytes(next);
    }
    room -= bytes;
    part.sections.push_back(std::move(s));
  }
  parts.push_back(std::move(part));
  return parts;
}

bool League::Deliver(const FtnAddress& to, const std::vector<LeaguePacket>& parts,
                     LeagueState& state, LeagueRun& run) const {
  if (!platform::MakeDirectories(OutDir())) {
    LeagueLog(OutDir() + " cannot be made");
    run.ok = false;
    return false;
  }
  AttachPaths paths = OutboundPaths(config_, to);
  if (!platform::MakeDirectories(paths.directory)) {
    LeagueLog("outbound " + paths.directory + " cannot be made");
    run.ok = false;
    return false;
  }
  // The busy flag is the mailers' lock on a node's outbound: binkd holds it
  // for a whole session and so do we while the packets and the attach list
  // change.
  platform::FlagResult flag =
      platform::CreateFlagFile(paths.bsy, std::to_string(platform::ProcessId()) + "\n");
  // A mailer is busy with this node. That is not an error: `run.ok` stays as it is and the peer
  // keeps its `dirty` mark, so the next round tries again.
  if (flag == platform::FlagResult::kTaken) {
    NoteStaleFlag(paths.bsy, state);
    ++run.pending;
    return false;
  }
  if (flag != platform::FlagResult::kCreated) {
    LeagueLog(paths.bsy + " cannot be made");
    run.ok = false;
    return false;
  }
  LeagueState::Peer& peer = state.PeerOf(to);
  std::vector<std::string> names;
  bool ok = true;
  std::string lines;
  // Parts take the names of the waiting packets in order, and only those beyond them get a new
  // name and a new attach line. With two waiting and three parts, two files are replaced and one
  // line is added. A reused name keeps the old number in it, while the packet inside has its new
  // one.
  for (size_t i = 0; i < parts.size(); ++i) {
    // A packet still waiting is replaced under its name: binkd sends the
    // newer one in its place.
    const bool reuse = i < peer.waiting.size();
    const std::string name =
        reuse ? peer.waiting[i] : PacketName(config_.address, to, parts[i].number);
    const std::string file = OutDir() + "/" + name;
    if (!platform::ReplaceFileAtomically(file, EncodePacket(parts[i], *key_))) {
      LeagueLog(file + " could not be written");
      ok = false;
      break;
    }
    names.push_back(name);
    if (!reuse) lines += "^" + file + "\n";  // '^': the mailer deletes it once it is sent
  }
  if (ok && peer.waiting.size() > parts.size()) {
    // Fewer parts than before: the rest leave the attach list.
    std::set<std::string> gone;
    // With three waiting and one part, the second and third name are taken off the list.
    for (size_t i = parts.size(); i < peer.waiting.size(); ++i)
      gone.insert(OutDir() + "/" + peer.waiting[i]);
    std::string kept;
    if (auto flo = platform::ReadWholeFile(paths.flo)) {
      std::istringstream in(*flo);
      // The first character of an attach line is the mailer's mark and not part of the path, so it
      // is left out of the comparison. Other lines, also those of other programs, are written back
      // unchanged.
      for (std::string l; std::getline(in, l);)
        if (!(l.size() > 1 && gone.count(l.substr(1)))) kept += l + "\n";
    }
    ok = platform::ReplaceFileAtomically(paths.flo, kept);
    for (const std::string& f : gone) platform::RemoveFile(f);
  }
  // The attach lines come after the packets are in place, so the mailer is not pointed at a file
  // that is still to be written.
  if (ok && !lines.empty()) ok = platform::AppendToFile(paths.flo, lines);
  // The flag is released on success and on failure alike; if it stayed, the node's outbound would
  // remain blocked.
  platform::RemoveFile(paths.bsy);
  if (!ok) {
    LeagueLog(paths.flo + " could not be written");
    run.ok = false;
    return false;
  }
  // The names by which the next round can replace these packets, as long as the mailer has not yet
  // taken them away.
  peer.waiting = names;
  run.sent += static_cast<int>(parts.size());
  return true;
}

void League::SetRoster(const Roster& roster, LeagueState& state) const {
  state.roster = roster;
  std::erase_if(state.sections, [&](const LeagueState::Stored& st) {
    // This board's own standings stay even when the roster does not name it, and so does the peer
    // entry for the coordinator below, which holds what is waiting to go to it.
    if (st.section.board == config_.address || roster.Find(st.section.board)) return false;
    LeagueLog(st.section.board.Text() + " is no longer on the roster; its standings of " +
              MonthText(st.section.year, st.section.month) + " are dropped");
    return true;
  });
  std::erase_if(state.peers, [&](const LeagueState::Peer& p) {
    return !(p.board == config_.coordinator) && !roster.Find(p.board);
  });
}

namespace {

// Stores `s` when it is newer than what is there; true when it was.
bool Store(const BoardSection& s, LeagueState& state) {
  // Every section newly stored or replaced gets the next arrival number. The coordinator compares
  // that number with a peer's `have` to find what the peer still lacks, so a replaced section must
  // get a new one or it would not be sent on. An equal sequence is the same section again and
  // changes nothing.
  for (LeagueState::Stored& old : state.sections) {
    if (!SameMonth(old.section, s.board, s.year, s.month)) continue;
    if (s.sequence <= old.section.sequence) return false;
    old.section = s;
    old.arrival = ++state.arrivals;
    return true;
  }
  state.sections.push_back({s, ++state.arrivals});
  return true;
}

// Why `s`, claiming to be of `s.board`, is refused, or "".
std::string SectionCheck(const std::string& league, const BoardSection& s,
                         const std::optional<PublicKey>& key, int64_t now) {
  // The key is tested first because the signature check needs it. The sequence is widened to 64
  // bits so that it can be compared with a clock plus a day without wrapping.
  if (!key) return "standings of " + s.board.Text() + ", which is not on the roster";
  if (!SectionSignedBy(league, s, *key))
    return "standings of " + s.board.Text() + " not signed with its key";
  if (static_cast<int64_t>(s.sequence) > now + kAheadLimit)
    return "standings of " + s.board.Text() + " with sequence " + std::to_string(s.sequence) +
           ", more than a day ahead of this board's clock";
  return "";
}

}  // namespace

bool League::TakeSection(const BoardSection& s, const LeagueConfig& roster, LeagueState& state,
                         const std::string& from) const {
  if (s.board == config_.address) return false;  // this board knows its own best
  std::optional<PublicKey> key;
  // The coordinator's key comes from this board's own configuration, not from the roster; for
  // other boards the roster in force is used.
  if (s.board == config_.coordinator)
    key = config_.coordinator_key;
  else if (const LeagueMember* m = roster.Member(s.board))
    key = m->key;
  std::string why = SectionCheck(config_.league, s, key, Now());
  if (why.empty()) why = MonthRefusal(s.year, s.month, state);
  if (!why.empty()) {
    // One refused section is left out and the rest of the table still counts, because the sections
    // come from different boards. Take is stricter with a member's own standings.
    LeagueLog(from + ": " + why + "; left out");
    return false;
  }
  return Store(s, state);
}

// Checks one packet and applies it to `state`. The result is the reason for a refusal or "", and
// `duplicate` marks a copy, which also gives "". Every refusal returns before the state is
// changed, so a refused packet leaves no trace in it.
std::string League::Take(const std::string& bytes, LeagueState& state, bool& duplicate) const {
  duplicate = false;
  LeaguePacket p;
  PacketFault fault = DecodePacket(bytes, p);
  if (fault != PacketFault::kNone) return FaultText(fault);
  if (p.league != config_.league) return "of another league (" + p.league + ")";
  if (p.sender == config_.address) return "claims to come from this board";
  const std::string from = "from " + p.sender.Text();
  LeagueConfig roster = Effective(state);
  PublicKey key{};
  // The coordinator accepts standings from boards on its roster; another board accepts tables from
  // its coordinator alone. Each branch also picks the key the packet must be signed with.
  if (config_.IsCoordinator()) {
    if (p.kind != PacketKind::kStandings)
      return "a league table " + from + ", and this board is the coordinator";
    const LeagueMember* m = roster.Member(p.sender);
    if (!m) return from + ", not on the roster";
    key = m->key;
  } else {
    if (p.kind != PacketKind::kTable)
      return "standings " + from + ", and this board is no coordinator";
    if (!(p.sender == config_.coordinator))
      return "a league table " + from + ", not the coordinator";
    key = config_.coordinator_key;
  }
  // The signature is checked over the bytes as received. Nothing after this point would mean much
  // without it: the number is compared and stored as the sender's own.
  if (!PacketSignedBy(bytes, key))
    return from + " but not signed with its key (forged, or the sender's key changed)";
  // The packet is the sender's own from here.
  const LeagueState::Seen* seen = state.SeenFrom(p.sender);
  // Numbers from one sender must rise. An older packet that arrives late therefore counts as a
  // copy too, even if it was not taken before.
  if (seen && p.number <= seen->number) {
    duplicate = true;
    return "";
  }
  const int64_t now = Now();
  if (p.kind == PacketKind::kStandings) {
    // A member's own standings: refused whole when any month is.
    for (const BoardSection& s : p.sections) {
      std::string why = SectionCheck(config_.league, s, key, now);
      if (why.empty()) why = MonthRefusal(s.year, s.month, state);
      if (!why.empty()) return from + ": " + why;
    }
    bool stored = false;
    // This second loop starts only when every section has passed the first, so nothing is half
    // applied. Store stands on the left of || because it must run for each section; the other way
    // round, the first success would skip the rest.
    for (const BoardSection& s : p.sections) stored = Store(s, state) || stored;
    LeagueState::Peer& peer = state.PeerOf(p.sender);
    peer.dirty = true;  // the member hears what is stored of it
    if (p.acked == 0) {
      // A board that has taken nothing from here (new, or its state file
      // lost): all of it.
      peer.have = 0;
      peer.roster_at = 0;
    } else {
      // Sections it should have had by the packet it took last, and lacks:
      // sent again.
      uint32_t upto = 0;
      // `placed` pairs a packet number with the last arrival number it covered. With (10, 5) and
      // (12, 9) and packet 11 confirmed, the member should have everything up to arrival 5.
      for (const auto& w : peer.placed)
        if (w.first <= p.acked) upto = std::max(upto, w.second);
      // Entries below the confirmed number are done with. An equal one stays, so that a second
      // packet confirming the same number can be checked as well.
      std::erase_if(peer.placed, [&](const auto& w) { return w.first < p.acked; });
      std::map<std::pair<FtnAddress, int>, uint32_t> held;
      for (const HeldSection& h : p.held) held[{h.board, MonthIndex(h.year, h.month)}] = h.sequence;
      for (const LeagueState::Stored& st : state.sections) {
        const BoardSection& s = st.section;
        // The sender's own sections are not sent back to it, and one above `upto` may still be on
        // its way, so its absence proves nothing.
        if (s.board == p.sender || st.arrival > upto) continue;
        auto it = held.find({s.board, MonthIndex(s.year, s.month)});
        // `have` goes back to just before the missing section. If `have` is 9 and arrival 4 is
        // lacking, it becomes 3, and the sections from arrival 4 on go out again. The test against
        // `have` makes the lowest one win, whatever the order of the list.
        if ((it == held.end() || it->second < s.sequence) && st.arrival <= peer.have)
          peer.have = st.arrival - 1;
      }
      // The member was sent this roster and still reports an older one, so `roster_at` goes back
      // and Sync encloses the roster again.
      if (state.roster && p.roster_held < state.roster->sequence &&
          peer.roster_at >= state.roster->sequence && upto > 0)
        peer.roster_at = p.roster_held;
    }
    // Other members are told only when something new was stored; a repeat of known standings does
    // not set off a packet to every board.
    if (stored)
      for (LeagueState::Peer& other : state.peers)
        if (!(other.board == p.sender)) other.dirty = true;
  } else {
    if (p.roster) {
      if (!RosterSignedBy(config_.league, *p.roster, key))
        return from + ": a roster not signed with the coordinator's key";
      if (static_cast<int64_t>(p.roster->sequence) > now + kAheadLimit)
        return from + ": a roster with sequence " + std::to_string(p.roster->sequence) +
               ", more than a day ahead of this board's clock";
      // The roster is applied before the sections, so that a board added by it already has its key
      // when its standings in the same packet are checked.
      if (!state.roster || p.roster->sequence > state.roster->sequence) {
        SetRoster(*p.roster, state);
        roster = Effective(state);
      }
    }
    for (const BoardSection& s : p.sections) TakeSection(s, roster, state, "table " + from);
    // What the coordinator holds of this board. Only the first part of a divided table carries the
    // held list, so an empty one must not wipe what was confirmed before.
    std::vector<HeldSection> acked;
    for (const HeldSection& h : p.held)
      if (h.board == config_.address) acked.push_back(h);
    if (!acked.empty()) state.acked = acked;
  }
  // `written` is by the sender's clock and `received` by this board's. The number kept here is the
  // one later packets are compared with, and it goes back to the sender as `acked`.
  LeagueState::Seen next{p.sender, p.number, p.written, now};
  bool noted = false;
  for (LeagueState::Seen& old : state.seen)
    if (old.board == p.sender) old = next, noted = true;
  if (!noted) state.seen.push_back(next);
  return "";
}

void League::WriteBulletins(const LeagueState& state) const {
  int y, m;
  CurrentMonth(y, m);
  LeagueConfig roster = Effective(state);
  LeagueView view = MakeView(roster, state, y, m);
  auto write = [&](const std::string& path, const std::string& bytes) {
    // An empty path means that this bulletin is not wanted. A failed write is logged and does not
    // make the round fail.
    if (path.empty()) return;
    // Relative paths are the door's directory's, also for the tools run
    // from the mailer's directory.
    const std::string where = path[0] == '/' ? path : config_.home + "/" + path;
    if (!platform::ReplaceFileAtomically(ResolveFilePath(where), bytes))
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
    platform::Timestamp t = clock_.Now();
    write(config_.html_bulletin,
          HtmlBulletinPage(HtmlLeagueStandings(view, config_.board,
                                               t.Date() + " " + t.TimeOfDay().substr(0, 5))));
  }
}

// One round: import the inbound, sign this board's own standings, prepare the packets, save the
// state, deliver, move the inbound files away and write the bulletins. The lock is held until the
// function returns, which keeps a second round from working on the same state. `own` is the player
// table in memory; when it is null, the data file is read.
LeagueRun League::Sync(const PlayerTable* own, const platform::LockPause& pause) {
  LeagueRun run;
  platform::FileLock lock(LockFile(), pause);
  if (!lock.held()) {
    LeagueLog(LockFile() + " cannot be locked; the league waits for the next round");
    run.ok = false;
    return run;
  }
  LeagueState state = LoadState();
  // The state as it was loaded, for the comparison that decides whether it has to be saved.
  const std::string before = EncodeState(state);
  const int64_t now = Now();
  if (!key_) LeagueLog(key_error_ + "; this board's standings are not sent");
  int y, m;
  CurrentMonth(y, m);
  const bool coordinator = config_.IsCoordinator();

  // The coordinator's roster: its league file's members and keys, and the
  // month whose champion is crowned, signed anew when any of it changes.
  if (coordinator && key_) {
    Roster want;
    for (const LeagueMember& member : config_.roster)
      want.members.push_back({member.address, member.key, member.name});
    if (state.roster) {
      // The crowned month is carried over from the roster in force; without this a crowned month
      // would open again.
      want.closed_year = state.roster->closed_year;
      want.closed_month = state.roster->closed_month;
    }
    const int ly = m == 1 ? y - 1 : y, lm = m == 1 ? 12 : m - 1;
    // From three days into a month the one before is closed: in March that is from 4 March 00:00
    // on, for February. A month already closed, or a later one, is left alone.
    if (now >= MonthStart(y, m) + kCrownAfter &&
        (want.closed_month == 0 ||
         MonthIndex(want.closed_year, want.closed_month) < MonthIndex(ly, lm))) {
      want.closed_year = static_cast<uint16_t>(ly);
      want.closed_month = static_cast<uint8_t>(lm);
    }
    // A new sequence and signature only when members, keys, names or the crowned month differ.
    // Signing each round would send the roster to every member again each time.
    if (!state.roster || state.roster->members != want.members ||
        state.roster->closed_year != want.closed_year ||
        state.roster->closed_month != want.closed_month) {
      want.sequence = NextNumber(state.own_sequence, now);
      want.written = now;
      SignRoster(config_.league, want, *key_);
      SetRoster(want, state);
      for (const LeagueMember& member : config_.roster)
        if (!(member.address == config_.address)) state.PeerOf(member.address).dirty = true;
    }
  }

  // Busy flags told of and gone since.
  std::erase_if(state.stale_flags, [](const auto& f) { return !platform::ModifiedTime(f.first); });
  // Packets binkd has sent are gone from league/out/ (and from its attach
  // list): only those still there can be replaced.
  for (LeagueState::Peer& peer : state.peers)
    std::erase_if(peer.waiting, [&](const std::string& name) {
      // A size of 0 still counts as present; only a file that has no size to report is taken as
      // gone.
      return !platform::FileSize(OutDir() + "/" + name);
    });

  // The inbound, one file at a time: a bounded number each round, each read,
  // checked and applied alone.
  std::vector<std::string> names;
  for (const std::string& name : platform::ListFiles(config_.inbound))
    if (LooksLikePacket(name)) names.push_back(name);
  if (names.size() > kFilesPerRound) {
    run.left = static_cast<int>(names.size() - kFilesPerRound);
    names.resize(kFilesPerRound);
    LeagueLog(std::to_string(run.left) + " league files in " + config_.inbound +
              " are left for the next round");
  }
  // Files are only noted here and moved after the state is saved. If the save fails they are still
  // in the inbound and are read again, so no standings are lost.
  std::vector<std::string> done, bad;
  std::vector<std::string> duplicates;
  int refusals = 0;
  std::string first_unlogged;
  for (const std::string& name : names) {
    const std::string file = config_.inbound + "/" + name;
    auto size = platform::FileSize(file);
    if (!size) continue;
    std::string why;
    bool duplicate = false;
    // The size is tested before the file is read, so a huge file is refused without being loaded.
    // The read itself is limited too, in case the file grows in between.
    if (static_cast<size_t>(*size) > kMaxPacketBytes) {
      why = "too large (" + std::to_string(*size) + " bytes)";
    } else {
      auto bytes = platform::ReadWholeFile(file, kMaxPacketBytes + 1);
      // A file that cannot be read stays where it is and is tried again in the next round.
      if (!bytes) continue;
      why = Take(*bytes, state, duplicate);
    }
    if (!why.empty()) {
      // Every refusal is counted, but only the first ten have their own line. The eleventh is
      // remembered as the example in the summary line.
      if (++refusals <= kRefusalsLogged)
        LeagueLog("refused " + file + ": " + why + "; moved to " + BadDir());
      else if (first_unlogged.empty())
        first_unlogged = name + ": " + why;
      bad.push_back(file);
    } else if (duplicate) {
      LeagueLog(file + " is a copy of a packet taken before; moved to " + DoneDir());
      duplicates.push_back(file);
    } else {
      done.push_back(file);
    }
  }
  if (refusals > kRefusalsLogged)
    LeagueLog("refused " + std::to_string(refusals - kRefusalsLogged) +
              " more files of this round (the first: " + first_unlogged + "); moved to " +
              BadDir());

  // This board's own standings.
  PlayerTable table;
  bool have_table = own != nullptr;
  if (own) {
    table = *own;
  } else if (auto bytes = platform::ReadWholeFile(ResolveFilePath(data_file_))) {
    for (int k = 1; k <= kPlayerRows; ++k) {
      // Row k starts at byte kRecordSize * k - 1 counted from 0, so kRecordSize - 1 bytes come
      // before row 1. A row beyond the end of a short file is decoded from an empty string.
      size_t at = static_cast<size_t>(kRecordSize * k - 1);
      table.Row(k) = DecodeRecord(at < bytes->size() ? bytes->substr(at, kRecordSize) : "");
    }
    have_table = true;
  }
  bool own_changed = false;
  if (have_table && key_) {
    BoardSection mine = SectionFromTable(table, config_.address);
    const BoardSection* old = state.SectionOf(mine.board, mine.year, mine.month);
    // The standings are signed anew only when a row differs from what is stored, so a quiet round
    // does not raise the sequence. A table of a month no longer kept, or already crowned, is left
    // out.
    if (Kept(mine.year, mine.month) && MonthRefusal(mine.year, mine.month, state).empty() &&
        (!old || old->rows != mine.rows)) {
      mine.sequence = NextNumber(state.own_sequence, now);
      mine.written = now;
      SignSection(config_.league, mine, *key_);
      Store(mine, state);
      own_changed = true;
      for (LeagueState::Peer& peer : state.peers)
        if (!(peer.board == config_.address)) peer.dirty = true;
    }
  }

  // The league keeps the last, the current and the next month.
  std::erase_if(state.sections, [&](const LeagueState::Stored& st) {
    return !Kept(st.section.year, st.section.month);
  });

  // What goes out, with its packet numbers kept in the state before it is
  // written, so that a crash after sending never sends one number twice.
  struct Outgoing {
    FtnAddress to;
    std::vector<LeaguePacket> parts;
    // The last arrival number the parts cover. It becomes the peer's `have` once they are
    // delivered; a member's packet to the coordinator leaves it at 0.
    uint32_t upto = 0;
  };
  std::vector<Outgoing> outgoing;
  auto packet_for = [&](const FtnAddress& to, PacketKind kind) {
    LeaguePacket p;
    p.kind = kind;
    p.league = config_.league;
    p.sender = config_.address;
    p.written = now;
    // The last packet taken from the receiver. Where there is none it stays at its default, and a
    // coordinator reading 0 there sends everything again.
    if (const LeagueState::Seen* seen = state.SeenFrom(to)) p.acked = seen->number;
    p.roster_held = state.roster ? state.roster->sequence : 0;
    return p;
  };
  if (key_ && coordinator) {
    for (const LeagueMember& member : config_.roster) {
      if (member.address == config_.address) continue;
      LeagueState::Peer& peer = state.PeerOf(member.address);
      if (!peer.dirty) continue;
      LeaguePacket p = packet_for(member.address, PacketKind::kTable);
      p.roster_held = 0;
      // A replaced packet keeps what it held.
      const uint32_t from =
          peer.waiting.empty() ? peer.have : std::min(peer.have, peer.waiting_upto);
      Outgoing o{member.address, {}, state.arrivals};
      for (const LeagueState::Stored& st : state.sections) {
        const BoardSection& s = st.section;
        // The member's own sections are only named with their sequence. That is the confirmation
        // its Take stores in `acked`, which ends the sending.
        if (s.board == member.address) {
          p.held.push_back({s.board, s.year, s.month, s.sequence});
          continue;
        }
        if (st.arrival > from) p.sections.push_back(s);
      }
      if (state.roster && (peer.roster_at < state.roster->sequence ||
                           (!peer.waiting.empty() && peer.waiting_roster > 0)))
        p.roster = state.roster;
      o.parts = Parts(std::move(p));
      // The parts are numbered in order, so the last has the highest number. Deliver's caller
      // notes that one in `placed`.
      for (LeaguePacket& part : o.parts) part.number = NextNumber(state.packets, now);
      outgoing.push_back(std::move(o));
    }
  } else if (key_) {
    LeagueState::Peer& peer = state.PeerOf(config_.coordinator);
    LeaguePacket p = packet_for(config_.coordinator, PacketKind::kStandings);
    for (const LeagueState::Stored& st : state.sections) {
      const BoardSection& s = st.section;
      p.held.push_back({s.board, s.year, s.month, s.sequence});
      if (!(s.board == config_.address)) continue;
      bool acked = false;
      // Confirmed means that the coordinator holds this month at the same or a later sequence.
      for (const HeldSection& h : state.acked)
        acked = acked || (h.year == s.year && h.month == s.month && h.sequence >= s.sequence);
      if (!acked) p.sections.push_back(s);
    }
    // Sent again until the coordinator's table shows it.
    if (!p.sections.empty() && peer.waiting.empty() && now - state.last_sent >= kResendAfter)
      peer.dirty = true;
    // Needed apart from the loop over the peers above: on a first round the coordinator had no
    // entry in that list yet.
    if (own_changed) peer.dirty = true;
    // When everything is confirmed there is nothing to send, and the mark is cleared instead of
    // being carried from round to round.
    if (peer.dirty && !p.sections.empty()) {
      Outgoing o{config_.coordinator, {std::move(p)}, 0};
      o.parts[0].number = NextNumber(state.packets, now);
      outgoing.push_back(std::move(o));
    } else {
      peer.dirty = false;
    }
  }

  // Numbering a packet raises `packets`, so a round with anything to send counts as changed and is
  // saved before delivery.
  const bool changed = EncodeState(state) != before;
  if (changed && !SaveState(state)) {
    run.ok = false;
    return run;  // the inbound's packets stay for the next round
  }
  const std::string saved = changed ? EncodeState(state) : before;
  for (Outgoing& o : outgoing) {
    LeagueState::Peer& peer = state.PeerOf(o.to);
    // Read before Deliver, which fills `waiting` with the new names.
    const bool replacing = !peer.waiting.empty();
    // The peer stays `dirty` after a failure and gets a packet with a new number in the next
    // round; the number used here is simply skipped.
    if (!Deliver(o.to, o.parts, state, run)) continue;
    LeagueState::Peer& after = state.PeerOf(o.to);
    // A fresh packet starts at the old `have`, while a replacement keeps the earlier start. With
    // `have` 7 and arrivals up to 12, `waiting_upto` is 7 and `have` becomes 12; replaced at 15,
    // it covers 8 to 15 and `waiting_upto` is still 7. The min follows a `have` that Take has set
    // back.
    if (!replacing) after.waiting_upto = after.have;
    after.waiting_upto = std::min(after.waiting_upto, after.have);
    after.have = std::max(after.have, o.upto);
    after.waiting_roster = o.parts[0].roster ? o.parts[0].roster->sequence : 0;
    if (o.parts[0].roster) after.roster_at = o.parts[0].roster->sequence;
    // The number of the last part stands for the whole set, so a member that has confirmed only
    // the earlier parts is not yet taken to have everything.
    after.placed.push_back({o.parts.back().number, o.upto});
    // A member that does not answer would make this list grow without end; the oldest entry is
    // dropped beyond 16.
    if (after.placed.size() > 16) after.placed.erase(after.placed.begin());
    after.dirty = false;
    // Starts the waiting time of kResendAfter, after which unconfirmed standings go out again.
    if (!coordinator) state.last_sent = now;
  }
  // Deliver changed the peers' marks, so they are saved a second time. After a crash before this
  // line the peers are still marked `dirty` in the file and are served again under new numbers.
  if (EncodeState(state) != saved) SaveState(state);

  if (!done.empty() || !duplicates.empty()) MakeFolder(DoneDir());
  if (!bad.empty()) MakeFolder(BadDir());
  for (const std::vector<std::string>* list : {&done, &duplicates}) {
    for (const std::string& file : *list) {
      if (auto moved = platform::MoveIntoDirectory(file, DoneDir())) {
        platform::TouchFile(*moved);  // the mailer kept the sender's time
        // Counted only when the move worked. A file that stayed in the inbound comes up again in
        // the next round, where its number marks it as a copy.
        list == &done ? ++run.taken : ++run.duplicates;
      }
    }
  }
  for (const std::string& file : bad)
    if (platform::MoveIntoDirectory(file, BadDir())) ++run.refused;
  // A packet's move to done/ touched it, so its time says when it was taken.
  if (!done.empty() || !duplicates.empty()) {
    // Old files are cleared only in a round that had something for this folder. Both times come
    // from the file system, so a wrong board clock does not delete files early.
    const int64_t fs_now = FileSystemNow();
    for (const std::string& name : platform::ListFiles(DoneDir())) {
      const std::string file = DoneDir() + "/" + name;
      auto when = platform::ModifiedTime(file);
      if (when && fs_now - *when > kDoneDays * 86400) platform::RemoveFile(file);
    }
  }
  // Written in each completed round, also without new packets, since a new month alone changes the
  // table and the champion.
  WriteBulletins(state);
  return run;
}

// Makes the key pair for the board of this league file and prints the public half, which the other
// boards' league data must carry for this board's signatures to be accepted. Returns 0, or 1 with
// the reason on stderr.
int MakeLeagueKey(const std::string& league_file) {
  std::string error;
  auto config = ReadLeagueConfig(league_file, error, false);
  if (!config) {
    std::fprintf(stderr, "cardix: %s\n", error.c_str());
    return 1;
  }
  // Made absolute so that the message names the exact place, whatever directory the command was
  // started from.
  const std::string path = platform::AbsolutePath(config->secret_key);
  auto key = MakeKeyFile(path, error);
  if (!key) {
    std::fprintf(stderr, "cardix: %s\n", error.c_str());
    return 1;
  }
  std::printf("secret key written to %s (only its owner may read it)\n", path.c_str());
  std::printf("public key %s\n", KeyText(*key).c_str());
  return 0;
}

}  // namespace game
