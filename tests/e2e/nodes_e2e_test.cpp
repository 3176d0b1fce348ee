// Several nodes of a BBS running the game at once on one CARDIX.DAT: real
// programs in their own ptys, started together, each with its own drop file
// and configuration, each saving several days; afterwards every caller's
// days and totals are in the file.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_session.h"

namespace e2e {
namespace {

// Counts the times a file of the directory is replaced by rename (every
// save of CARDIX.DAT is one) while the object lives. The kernel merges an
// event into an equal one still queued before it, so the closes of the
// files written (the temporary file of each save) are watched as well:
// they stand between two renames and keep them apart.
class RenameCounter {
 public:
  RenameCounter(const std::string& dir, const std::string& name) : name_(name) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
      ADD_FAILURE() << "inotify on " << dir;
  }
  ~RenameCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The renames onto the name so far; reads what the kernel has queued.
  int Count() {
    alignas(inotify_event) char buf[16384];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* at = buf; at < buf + n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
        if (e->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "inotify queue overflow";
        if ((e->mask & IN_MOVED_TO) && e->len > 0 && name_ == e->name) ++count_;
        at += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

// One node: its configuration and drop file in a directory of its own
// (NODEn/), CARDIX.DAT and the bulletins shared in the BBS's door directory.
struct Node {
  int number = 0;
  std::string caller;       // the name in DOOR.SYS
  std::vector<int> days;    // the days to play, today first; make-up or ahead after
  std::vector<int> groups;  // groups to score on each day (fewer when a board has none)
  // Results.
  std::vector<int> day_totals;
  bool finished = false;
  std::unique_ptr<Session> session;
};

std::string NodeConfig(int node, int games, int days) {
  return "NODE" + std::to_string(node) + "/DOOR.SYS\nCardix Test BBS\nJane\nSysop\n0\n" +
         std::to_string(games) + "\n" + std::to_string(days) + "\nBULLETIN.TXT\nBULLETIN.ANS\n";
}

// Starts the node's program on `date` ("YYYY-MM-DD") in `dir`.
void StartNode(Node& n, const std::string& dir, const std::string& date, int games, int days) {
  const std::string node_dir = "NODE" + std::to_string(n.number);
  std::filesystem::create_directories(dir + "/" + node_dir);
  Options o;
  o.line = Line::kStdio;
  o.work_dir = dir;
  o.files[node_dir + ".CFG"] = NodeConfig(n.number, games, days);
  o.files[node_dir + "/DOOR.SYS"] = DoorSysFor(n.caller);
  o.faketime = "@" + date + " 10:00:00" + kFastClock;
  n.session = Session::Start({node_dir + ".CFG"}, o);
}

// Plays the node's visit: its days one after another, answering "Play
// Another Day" with Y and choosing the next day on the calendar, the last
// day ending the visit by the limit of days. False at the first step that
// did not come.
bool PlayNode(Node& n, int today, int month) {
  Session& s = *n.session;
  Player p(s, today, month);
  if (!p.Expect("Your Choice ?") || !p.Key("3")) return false;
  for (size_t d = 0; d < n.days.size(); ++d) {
    if (d > 0) {
      if (!p.Expect(" Play Another Day  ? (Y/N)   ") || !p.Key("Y")) return false;
      const char* prompt =
          n.days[d] < today ? " What Day To Make Up ?       " : " Play Ahead What Day ?       ";
      if (!p.Expect(prompt) || !p.Key(std::to_string(n.days[d]) + "\r")) return false;
    }
    if (!p.Dealt()) return false;
    int total = 0;
    for (int g = 0; g < n.groups[d]; ++g) {
      int points = p.ScoreGroup();
      if (points < 0) return false;
      if (points == 0) break;  // no group left on this board
      total += points;
    }
    n.day_totals.push_back(total);
    if (!p.Key("Q") || !p.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") || !p.Key("Y")) return false;
  }
  if (!p.Sent("THANKS FOR PLAYING CARDIX.")) return false;
  if (!p.Expect("DO YOU WANT TO SEE THE SCORES?") || !p.Key("N")) return false;
  const int code = s.WaitExit(30);
  EXPECT_EQ(code, 0) << "node " << n.number;
  return code == 0;
}

// Starts every node, then plays them all at once, each on a thread of its
// own (each session is used by its thread only). The real seconds taken.
double RunNodes(std::vector<Node>& nodes, const std::string& dir, const std::string& date,
                int games, int days) {
  const auto start = std::chrono::steady_clock::now();
  for (Node& n : nodes) StartNode(n, dir, date, games, days);
  const int month = std::stoi(date.substr(5, 2)), today = std::stoi(date.substr(8, 2));
  std::vector<std::thread> threads;
  for (Node& n : nodes) {
    threads.emplace_back([&n, today, month] {
      if (!n.session->Started()) return;
      n.finished = PlayNode(n, today, month);
      if (!n.finished) ADD_FAILURE() << "node " << n.number << " (" << n.caller << ") stopped";
    });
  }
  for (std::thread& t : threads) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every node's caller is in the file once, with what the visit scored: the
// month total, the best day, the days marked, today as the last day on;
// the rows in order of their totals and the empty rows after them.
void ExpectEveryCaller(const std::vector<DataRecord>& r, const std::vector<Node>& nodes,
                       const std::string& today_date, int month_days) {
  std::vector<std::string> seen;
  for (const Node& n : nodes) {
    SCOPED_TRACE("node " + std::to_string(n.number) + ": " + n.caller);
    const std::string name = Padded25(StoredName(n.caller));
    auto row =
        std::find_if(r.begin() + 2, r.end(), [&](const DataRecord& d) { return d.name == name; });
    ASSERT_NE(row, r.end());
    seen.push_back(name);
    int total = 0, best = 0;
    for (int t : n.day_totals) {
      total += t;
      best = std::max(best, t);
    }
    std::string marks = DayMarks(month_days);
    for (int d : n.days) marks[d - 1] = '2';
    EXPECT_EQ(row->total, total);
    EXPECT_EQ(row->best, best);
    EXPECT_EQ(row->marks, marks);
    EXPECT_EQ(row->last_on, today_date);
    EXPECT_EQ(row->start, today_date);
    EXPECT_EQ(
        std::count_if(r.begin() + 2, r.end(), [&](const DataRecord& d) { return d.name == name; }),
        1);
  }
  const size_t players = nodes.size();
  for (size_t k = 2; k < 2 + players; ++k) {
    EXPECT_NE(r[k].name.compare(0, 6, "No One"), 0) << "row " << k;
    if (k > 2) {
      EXPECT_GE(r[k - 1].total, r[k].total) << "row " << k;
    }
  }
  for (size_t k = 2 + players; k <= 50; ++k)
    EXPECT_EQ(r[k].name, Padded25("No One Yet")) << "row " << k;
}

const char* const kCallers[] = {"ANN ARCHER", "BEN BOYD",  "CORA CRUZ", "DAN DUNN",
                                "EVE ELLIS",  "FRED FINN", "GAIL GRAY", "HAL HART",
                                "IDA IVES",   "JOE JONES", "KIM KING",  "LEO LANE"};

// Twelve callers at once on April 15th, where no CARDIX.DAT is yet: every
// node finds the file missing and creates it, and each plays three days
// (today, then two missed days chosen on the calendar), saving after each.
TEST(Nodes, TwelveCallersSaveThreeDaysEachAtOnce) {
  SharedDir dir("nodes-days");
  RenameCounter saves(dir.path(), "CARDIX.DAT");
  std::vector<Node> nodes(std::size(kCallers));
  for (size_t i = 0; i < nodes.size(); ++i) {
    Node& n = nodes[i];
    n.number = static_cast<int>(i) + 1;
    n.caller = kCallers[i];
    const int a = 1 + static_cast<int>(i) % 14, b = 1 + (static_cast<int>(i) + 7) % 14;
    n.days = {15, a, b};
    n.groups = {1 + static_cast<int>(i) % 4, 1, 1 + (static_cast<int>(i) + 1) % 4};
  }
  const double seconds = RunNodes(nodes, dir.path(), "2026-04-15", 3, 3);
  for (const Node& n : nodes) {
    ASSERT_TRUE(n.finished) << "node " << n.number;
  }

  std::vector<DataRecord> r = ParseDataFile(dir.Read("CARDIX.DAT"));
  ExpectEveryCaller(r, nodes, "04-15-2026", 30);
  // The file was created once (one rename) and saved three times a visit.
  EXPECT_EQ(saves.Count(), 1 + 3 * static_cast<int>(nodes.size()));
  std::printf("%zu visits at once, %d renames of CARDIX.DAT, %.1f s\n", nodes.size(), saves.Count(),
              seconds);
  RecordProperty("visits", static_cast<int>(nodes.size()));
  RecordProperty("saves", saves.Count());
  RecordProperty("seconds", std::to_string(seconds));
}

// The first visits of April, eight at once, on March's file (where one of
// the callers played too): one node rolls the file over, the others find
// April's file and leave it, so March's leader is the champion once and
// every caller starts April from nothing; each plays today and a day ahead.
TEST(Nodes, EightFirstVisitsOfAMonthRollItOverOnce) {
  SharedDir dir("nodes-rollover");
  std::vector<DataRecord> march(51);
  march[1] = {"FEB CHAMP", "03-01-2026", 500, 120, "03-01-2026", DayMarks(28, {1, 2, 3})};
  march[2] = {"OLD LEADER", "03-30-2026", 300, 90, "03-02-2026", DayMarks(31, {2, 5, 30})};
  march[3] = {"OLD SECOND", "03-29-2026", 200, 80, "03-03-2026", DayMarks(31, {3, 29})};
  march[4] = {StoredName(kCallers[0]), "03-20-2026", 150, 60, "03-04-2026", DayMarks(31, {4, 20})};
  for (int k = 5; k <= 50; ++k)
    march[k] = {"No One Yet", "03-01-2026", 0, 0, "03-01-2026", std::string(31, '0')};
  {
    std::ofstream out(dir.path() + "/CARDIX.DAT", std::ios::binary);
    out << DataFileBytes(march);
  }
  RenameCounter saves(dir.path(), "CARDIX.DAT");

  std::vector<Node> nodes(8);
  for (size_t i = 0; i < nodes.size(); ++i) {
    Node& n = nodes[i];
    n.number = static_cast<int>(i) + 1;
    n.caller = kCallers[i];
    n.days = {1, 2 + static_cast<int>(i)};
    n.groups = {1 + static_cast<int>(i) % 3, 1 + static_cast<int>(i + 1) % 4};
  }
  const double seconds = RunNodes(nodes, dir.path(), "2026-04-01", 3, 2);
  for (const Node& n : nodes) {
    ASSERT_TRUE(n.finished) << "node " << n.number;
  }

  std::vector<DataRecord> r = ParseDataFile(dir.Read("CARDIX.DAT"));
  EXPECT_EQ(r[1].name, Padded25("OLD LEADER"));
  EXPECT_EQ(r[1].total, 300);
  EXPECT_EQ(r[1].best, 90);
  EXPECT_EQ(r[1].marks, DayMarks(31, {2, 5, 30}));
  EXPECT_EQ(r[1].last_on, "04-01-2026");
  EXPECT_EQ(r[1].start, "04-01-2026");
  ExpectEveryCaller(r, nodes, "04-01-2026", 30);
  for (size_t k = 2 + nodes.size(); k <= 50; ++k) {
    EXPECT_EQ(r[k].last_on, "04-01-2026") << "row " << k;
    EXPECT_EQ(r[k].start, "03-01-2026") << "row " << k;
  }
  // One rollover, then two saves a visit.
  EXPECT_EQ(saves.Count(), 1 + 2 * static_cast<int>(nodes.size()));
  std::printf("%zu visits at once, %d renames of CARDIX.DAT, %.1f s\n", nodes.size(), saves.Count(),
              seconds);
  RecordProperty("visits", static_cast<int>(nodes.size()));
  RecordProperty("saves", saves.Count());
  RecordProperty("seconds", std::to_string(seconds));
}

// Two nodes: Ann starts her day and is at her first game while Ben plays a
// day, saves it and writes the bulletins; then Ann quits that game without
// points. Nothing of hers is saved, and her bulletins are written from the
// table she loaded at start-up, which has no Ben: the bulletins the BBS
// shows lose the day Ben saved until someone saves again.
//
// The bulletins are made from the file as it stands, so Ben's day is in them.
TEST(Nodes, BulletinsWrittenAfterADayWithoutPointsKeepAnotherNodesSave) {
  SharedDir dir("nodes-bulletin");
  Node ann, ben;
  ann.number = 1;
  ann.caller = kCallers[0];
  ben.number = 2;
  ben.caller = kCallers[1];
  StartNode(ann, dir.path(), "2026-04-15", 3, 1);
  Player a(*ann.session, 15, 4);
  ASSERT_TRUE(a.Expect("Your Choice ?") && a.Key("3") && a.Dealt());

  StartNode(ben, dir.path(), "2026-04-15", 3, 1);
  Player b(*ben.session, 15, 4);
  ASSERT_TRUE(b.Expect("Your Choice ?") && b.Key("3") && b.Dealt());
  const int ben_points = b.ScoreGroup();
  ASSERT_GT(ben_points, 0);
  ASSERT_TRUE(b.Key("Q") && b.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && b.Key("Y"));
  ASSERT_TRUE(b.Expect("DO YOU WANT TO SEE THE SCORES?") && b.Key("N"));
  EXPECT_EQ(ben.session->WaitExit(), 0);
  const std::string ben_row = Padded25(StoredName(ben.caller));
  ASSERT_NE(dir.Read("BULLETIN.TXT").find(ben_row), std::string::npos);

  ASSERT_TRUE(a.Key("Q") && a.Expect(" QUIT GAME !  YOU SURE? (Y/N) ") && a.Key("Y"));
  ASSERT_TRUE(a.Expect("DO YOU WANT TO SEE THE SCORES?") && a.Key("N"));
  EXPECT_EQ(ann.session->WaitExit(), 0);

  // Ben's day is in the file, and should be in the bulletins.
  std::vector<DataRecord> r = ParseDataFile(dir.Read("CARDIX.DAT"));
  EXPECT_EQ(r[2].name, ben_row);
  EXPECT_EQ(r[2].total, ben_points);
  EXPECT_NE(dir.Read("BULLETIN.TXT").find(ben_row), std::string::npos) << dir.Read("BULLETIN.TXT");
  EXPECT_NE(dir.Read("BULLETIN.ANS").find(ben_row), std::string::npos);
}

}  // namespace
}  // namespace e2e
