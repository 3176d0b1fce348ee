// Daily turns: month lengths and fresh marks, the turn check, the calendar
// cells, the answers to the day prompts, and the end-of-day step.
#include "game/calendar.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/support/door_parts.h"
#include "tests/support/output_harness.h"
#include "tests/support/test_files.h"
#include "text/text_helpers.h"

namespace game {
namespace {

// A marks string has 31 characters whatever the month: '0' for a day that exists and is still
// open, '1' for a day the month lacks. February 2023 gives 28 zeros followed by "111".
TEST(Calendar, MonthLengthsAndFreshMarks) {
  struct Case {
    int month, year, days;
  } cases[] = {
      {1, 2024, 31},
      {3, 2023, 31},
      {4, 2023, 30},
      {6, 2023, 30},
      {9, 2023, 30},
      {11, 2023, 30},
      {12, 2023, 31},
      {2, 2023, 28},
      {2, 2024, 29},
      {2, 1992, 29},
      {2, 2000, 29},  // every fourth year from 1992 on, century
                      // years included
      {2, 2100, 29},
      {2, 3000, 29},
      {2, 3004, 29},
      {2, 3001, 28},
      {2, 3003, 28},
      {2, 1988, 28},  // before the game's calendar begins
  };
  // The size is asserted before the contents because other code indexes the string by day - 1 up
  // to the 31st.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
    EXPECT_EQ(DaysInMonth(c.month, c.year), c.days);
    std::string marks = BuildDayMarks(c.month, c.year);
    ASSERT_EQ(marks.size(), 31u);
    EXPECT_EQ(marks, std::string(c.days, '0') + std::string(31 - c.days, '1'));
  }
}

// A turn counts as used only when both conditions hold: the last visit carries today's full date
// and today's mark is '2'. Either one alone leaves the turn free.
TEST(Calendar, TurnCheck) {
  // Nine played days, the 10th, twenty open days and one '1' make the 31 characters of a 30-day
  // month. Day 10 sits at index 9, so the two strings differ in that one character.
  std::string played_today = std::string(9, '2') + "2" + std::string(20, '0') + "1";  // the 10th
  std::string open_today = std::string(9, '2') + "0" + std::string(20, '0') + "1";
  struct Case {
    const char* last_on;
    const std::string& marks;
    bool used;
  } cases[] = {
      {"06-10-2024", played_today, true},   // saved today: refused
      {"06-09-2024", played_today, false},  // today played ahead yesterday: plays again
      {"06-10-2024", open_today, false},    // today still open
      {"06-10-2023", played_today, false},  // all ten characters count
  };
  for (const Case& c : cases)
    EXPECT_EQ(TurnUsed(c.last_on, "06-10-2024", c.marks, 10), c.used) << c.last_on;
}

// MarkDayPlayed may change '0' to '2' and nothing else: a '1' stays, so a day the month lacks
// can't become played, and marking a '2' again has no effect.
TEST(Calendar, MarksOnlyGoFromOpenToPlayed) {
  VisitState v;
  v.DayMarks = "0120" + std::string(27, '0');
  const struct {
    int day;
    char after;
  } cases[] = {{1, '2'}, {2, '1'}, {3, '2'}, {4, '2'}};
  // The marks carry over from one pass to the next, so "0120" has become "2122" by the end of the
  // loop.
  for (auto c : cases) {
    v.PlayDay = c.day;
    MarkDayPlayed(v);
    EXPECT_EQ(v.DayMarks[c.day - 1], c.after) << c.day;
  }
  // Only '2' counts as played. The '1' on day 2 is left out, which makes the total 3 and not 4.
  EXPECT_EQ(CountDaysPlayed(v.DayMarks), 3);
  EXPECT_EQ(CountDaysPlayed(std::string(31, '0')), 0);
  // A string of NUL characters, neither open nor played, must also count as zero days.
  EXPECT_EQ(CountDaysPlayed(std::string(31, '\0')), 0);
}

// On the 5th of a 30-day month, days 1, 2, 4 and 5 played and day 3 open.
const std::string kFifth = "22022" + std::string(25, '0') + "1";
// On the 10th, days 1 to 10 played.
const std::string kTenth = std::string(10, '2') + std::string(20, '0') + "1";

// Cells cover 1 to 32, the last being the quit choice. With today the 5th, day 3 is open and day 6
// can't be chosen although its mark is also '0'; day 31 shows None because its mark is '1'.
TEST(Calendar, CellsOfTheMakeUpForm) {
  struct Case {
    int day;
    const char* cell;
  } cases[] = {
      {1, "@X0E 1@X0D=@X0CUsed"},  {3, "@X0E 3@X0D=@X0FOpen"},   {5, "@X0E 5@X0D=@X0CUsed"},
      {6, "@X0E 6@X0D=@X07Cant"},  {30, "@X0E 30@X0D=@X07Cant"}, {31, "@X0E 31@X0D=@X0ENone"},
      {32, "@X0E Q@X0D=@X0CQuit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalendarCell(kFifth, 5, c.day, CalendarForm::kMakeUp), c.cell) << c.day;
  // Today still open shows as used, in its own colour code.
  EXPECT_EQ(CalendarCell(std::string(31, '0'), 5, 5, CalendarForm::kMakeUp), "@X0E 5@X0D=@X0cUsed");
}

// In this form the days up to today show Done whatever their mark, and only later days can be
// Open. With today the 10th, day 11 is Open while day 3 of kFifth is Done.
TEST(Calendar, CellsOfThePlayAheadForm) {
  struct Case {
    const std::string& marks;
    int day;
    const char* cell;
  } cases[] = {
      {kTenth, 5, "@X0E 5@X0D=@X0CDone"},   {kTenth, 10, "@X0E 10@X0D=@X0CDone"},
      {kTenth, 11, "@X0E 11@X0D=@X0FOpen"}, {kTenth, 31, "@X0E 31@X0D=@X0ENone"},
      {kFifth, 3, "@X0E 3@X0D=@X0CDone"},  // open but before today
      {kTenth, 32, "@X0E Q@X0D=@X0CQuit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalendarCell(c.marks, 10, c.day, CalendarForm::kPlayAhead), c.cell) << c.day;
}

// The range first to last is tested before the mark. On the 10th, "5" is a played day but lies
// outside 11 to 31, so it is asked again silently; "31" lies inside, so its '1' mark earns a
// message and a three-second wait.
TEST(Calendar, AnswersToTheDayPrompts) {
  using K = DayAnswer::Kind;
  struct Case {
    const std::string& marks;
    int first, last;
    const char* answer;
    K kind;
    int day;
    const char* message;
    int wait;
  } cases[] = {
      // Making up on the 5th, day 3 open.
      {kFifth, 1, 5, "3", K::kDay, 3, "", 0},
      {kFifth, 1, 5, " 3", K::kDay, 3, "", 0},
      {kFifth, 1, 5, "7", K::kAskAgain, 0, "", 0},  // after today: asked again silently
      {kFifth, 1, 5, "5", K::kRefused, 0, " Day Already Been Played    ", 5},
      {kFifth, 1, 5, "1", K::kRefused, 0, " Day Already Been Played    ", 5},
      {kFifth, 1, 5, "q", K::kQuit, 0, "", 0},
      {kFifth, 1, 5, "Q", K::kQuit, 0, "", 0},
      {kFifth, 1, 5, "", K::kAskAgain, 0, "", 0},
      {kFifth, 1, 5, "x", K::kAskAgain, 0, "", 0},
      {kFifth, 1, 5, "0", K::kAskAgain, 0, "", 0},
      {kFifth, 1, 5, "-3", K::kAskAgain, 0, "", 0},
      // Playing ahead on the 10th, days 1 to 10 played.
      {kTenth, 11, 31, "10", K::kAskAgain, 0, "", 0},
      {kTenth, 11, 31, "5", K::kAskAgain, 0, "", 0},
      {kTenth, 11, 31, "11", K::kDay, 11, "", 0},
      {kTenth, 11, 31, "30", K::kDay, 30, "", 0},
      {kTenth, 11, 31, "31", K::kRefused, 0, " Day Is Not Playable !       ", 3},
      {kTenth, 11, 31, "32", K::kAskAgain, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    DayAnswer a = JudgeDayAnswer(c.marks, c.first, c.last, c.answer);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.day, c.day);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.wait_seconds, c.wait);
  }
}

// The first day is not an extra one, so 4 gives 3. The result stays between 0 and 30, and a
// fraction must not be cut off first: 2.5 gives 3, where a plain 2 gives 1.
TEST(Calendar, ExtraDaysAVisitFollowTheEndOfDayCount) {
  struct Case {
    float days_per_visit;
    int extra;
  } cases[] = {{4, 3}, {3, 2}, {2, 1}, {1, 0}, {0, 0}, {-2, 0}, {2.5f, 3}, {31, 30}, {1000, 30}};
  for (const Case& c : cases)
    EXPECT_EQ(ExtraDaysAVisit(c.days_per_visit), c.extra) << c.days_per_visit;
}

// The state is that of a caller who has finished three games worth 120 points on a still open 10
// June. No keys are scripted, so these tests take the paths that end before a question is asked.
class EndOfDayTest : public ::testing::Test {
 protected:
  EndOfDayTest() : clock_(platform::MakeTimestamp(2024, 6, 10, 12)), door_(clock_) {
    v_.Today = v_.PlayDay = 10;
    v_.month = 6;
    v_.year = 2024;
    v_.DayMarks = BuildDayMarks(6, 2024);
    v_.GamesThisTurn = 3;
    v_.DayTotal = 120;
    v_.QuitState = 1;
  }
  // The clock must stay declared before the door, since members are built in declaration order and
  // the door is constructed from it.
  platform::FakeClock clock_;
  testing_support::TestDoor door_;
  VisitState v_;
};

TEST_F(EndOfDayTest, NoDaysLeftEndsTheVisit) {
  v_.DaysLeft = 0;
  // Set to true beforehand so that the check below proves EndOfDay clears it.
  v_.AnotherDay = true;
  EXPECT_EQ(EndOfDay(door_, v_), DayEnd::kEndVisit);
  EXPECT_FALSE(v_.AnotherDay);
  // The count is tested before it is lowered, so it stays at 0 and doesn't drop to -1.
  EXPECT_EQ(v_.DaysLeft, 0);
}

// This exit comes ahead of the marking, the countdown and the test for no days left: with 0 days
// the result is still kEndWithoutSaving, unlike in the test above, which has three games and
// points.
TEST_F(EndOfDayTest, OneGameWithoutPointsSavesNothing) {
  // Whatever days the visit has left: DaysPerVisit 0 leaves none at all.
  for (float days_left : {3.0f, 1.0f, 0.0f}) {
    v_.DaysLeft = days_left;
    v_.GamesThisTurn = 1;
    v_.DayTotal = 0;
    EXPECT_EQ(EndOfDay(door_, v_), DayEnd::kEndWithoutSaving) << days_left;
    EXPECT_EQ(v_.DaysLeft, days_left);
    EXPECT_EQ(v_.DayMarks[9], '0') << "the day stays open";
  }
}

TEST_F(EndOfDayTest, TheLastDayOfTheVisitEndsWithoutTheQuestion) {
  // The countdown takes 1 to 0 before the question would be asked, and reaching 0 ends the visit.
  v_.DaysLeft = 1;  // DaysPerVisit 2, after the second day; or 1 after the first
  v_.AnotherDay = true;
  EXPECT_EQ(EndOfDay(door_, v_), DayEnd::kEndVisit);
  EXPECT_EQ(v_.DaysLeft, 0);
  EXPECT_EQ(v_.QuitState, 2);
  EXPECT_FALSE(v_.AnotherDay);
}

// "Play Another Day" and the day prompts, answered from the local keyboard.
class AnotherDayTest : public ::testing::Test {
 protected:
  AnotherDayTest()
      : h_(testing_support::OutputHarness::Mode::kLocal, 1,
           platform::MakeTimestamp(2024, 6, 10, 20, 0, 0)) {
    // A real file is needed because a "yes" saves the day before the next one is chosen. DayMarks
    // is left to each test.
    v_.data_path = dir_ / "CARDIX.DAT";
    EXPECT_TRUE(CreatePlayerFile(v_.data_path, "06-01-2024"));
    EXPECT_TRUE(LoadPlayerTable(v_.data_path, v_.table));
    v_.CallerName = text::FixedWidth("Pat Player", 25);
    v_.CallerRow = 2;
    v_.table.Row(2).Name = v_.CallerName;
    v_.Today = v_.PlayDay = 10;
    v_.month = 6;
    v_.year = 2024;
    v_.DaysLeft = 3;
    v_.GamesThisTurn = 3;
    v_.DayTotal = 50;
    v_.GameScore = 20;
    v_.QuitState = 1;
  }

  // The one-key answer to "Play Another Day", then day answers ended by Enter.
  void Type(const std::string& keys, std::initializer_list<std::string> days = {}) {
    // Each character is its own key press. "Y" with the day "10" queues Y, 1, 0 and Enter; the
    // first answer takes no Enter.
    for (char c : keys) h_.script->keys.push_back(std::string(1, c));
    for (const std::string& a : days) {
      for (char c : a) h_.script->keys.push_back(std::string(1, c));
      h_.script->keys.push_back("\r");
    }
  }
  // Seconds passed since the fixture's 20:00 start, which shows how long the refusal messages
  // waited.
  double Elapsed() { return h_.clock.SecondsSinceMidnight() - 20 * 3600.0; }
  // Reads the table back from disk, so it shows what was really written and not the copy in v_.
  // The row is looked up by name.
  PlayerRecord Saved() {
    PlayerTable t;
    EXPECT_TRUE(LoadPlayerTable(v_.data_path, t));
    return t.Row(FindCallerRow(t, v_.CallerName));
  }

  testing_support::OutputHarness h_;
  testing_support::TempDir dir_{"cardix_cal"};
  VisitState v_;
};

TEST_F(AnotherDayTest, AllDaysUpToTodayPlayedLeadsToPlayingAhead) {
  // Day 10 is still '0' here. EndOfDay has to mark it before looking for missed days, or the 10th
  // itself would count as open and the prompt would not move on to 11 to 31.
  v_.DayMarks = std::string(9, '2') + std::string(21, '0') + "1";  // today's mark set now
  Type("Y", {"10", "5", "11"});
  EXPECT_EQ(EndOfDay(h_.door, v_), DayEnd::kAnotherDay);
  EXPECT_TRUE(h_.script->keys.empty());
  EXPECT_LT(Elapsed(), 1) << "10 and 5 are asked again without a message";
  EXPECT_EQ(v_.PlayDay, 11);
  EXPECT_EQ(v_.DaysLeft, 2);
  EXPECT_EQ(v_.DayTotal, 0);
  EXPECT_EQ(v_.GamesThisTurn, 0);
  EXPECT_EQ(v_.GameScore, 0);
  EXPECT_EQ(v_.QuitState, 0);
  EXPECT_FALSE(v_.AnotherDay);
  // The day's 50 points are added to the month before DayTotal is reset to 0; the reverse order
  // would lose them.
  EXPECT_EQ(v_.MonthTotal, 50);
  // The day was saved before the next was chosen.
  PlayerRecord saved = Saved();
  EXPECT_EQ(saved.MonthTotal, 50);
  EXPECT_EQ(saved.LastOnDate, "06-10-2024");
  EXPECT_EQ(saved.DayMarks[9], '2');
  // Choosing day 11 doesn't mark it; the saved file still has it open.
  EXPECT_EQ(saved.DayMarks[10], '0');
}

TEST_F(AnotherDayTest, AMissedDayIsMadeUp) {
  v_.Today = v_.PlayDay = 5;
  v_.DayMarks = "22022" + std::string(25, '0') + "1";  // day 3 open
  Type("y", {"7", "5", "3"});
  EXPECT_EQ(EndOfDay(h_.door, v_), DayEnd::kAnotherDay);
  EXPECT_EQ(v_.PlayDay, 3);
  EXPECT_GE(Elapsed(), 5) << "day 5 refused as played, with its five seconds";
  // The upper limit also shows that only one refusal waited, as a second would bring the total to
  // 10 seconds.
  EXPECT_LT(Elapsed(), 6) << "7 asked again without a message";
}

TEST_F(AnotherDayTest, ADayBeyondTheMonthIsNotPlayable) {
  v_.DayMarks = std::string(10, '2') + std::string(20, '0') + "1";
  // 31 is within the range 11 to 31, but June's mark for it is '1', so it is refused for three
  // seconds before Q is read.
  Type("Y", {"31", "Q"});
  EXPECT_EQ(EndOfDay(h_.door, v_), DayEnd::kEndVisit);
  EXPECT_GE(Elapsed(), 3);
  EXPECT_LT(Elapsed(), 4);
  // Quitting at the day prompt gives up the remaining days, whereas answering "no" to the first
  // question leaves the count at 2.
  EXPECT_EQ(v_.DaysLeft, 0);
  EXPECT_EQ(v_.QuitState, 2);
  EXPECT_FALSE(v_.AnotherDay);
}

TEST_F(AnotherDayTest, NoEndsTheVisitAndOtherKeysAskAgain) {
  v_.DayMarks = BuildDayMarks(6, 2024);
  // The file's bytes are kept to show that answering "no" writes nothing, although the mark in
  // memory does change.
  std::string before = platform::ReadWholeFile(v_.data_path).value_or("");
  Type("x?n");
  EXPECT_EQ(EndOfDay(h_.door, v_), DayEnd::kEndVisit);
  EXPECT_TRUE(h_.script->keys.empty());
  EXPECT_EQ(v_.QuitState, 2);
  EXPECT_FALSE(v_.AnotherDay);
  // The day is counted off, 3 to 2, before the question is asked.
  EXPECT_EQ(v_.DaysLeft, 2);
  EXPECT_EQ(v_.DayMarks[9], '2');
  EXPECT_EQ(v_.DayTotal, 50) << "left for the ending to save";
  EXPECT_EQ(platform::ReadWholeFile(v_.data_path).value_or(""), before);
}

TEST_F(AnotherDayTest, CalendarOnTheScreen) {
  v_.Today = v_.PlayDay = 5;
  v_.DayMarks = "22022" + std::string(25, '0') + "1";
  // Quitting at the day prompt leaves the calendar on the screen for the checks below.
  Type("Y", {"q"});
  EXPECT_EQ(EndOfDay(h_.door, v_), DayEnd::kEndVisit);
  const drivers::LocalScreen& screen = h_.door.Screen();
  EXPECT_EQ(screen.RowText(4).substr(2, 34), "      Monthly Playing Record      ");
  EXPECT_EQ(screen.RowText(6).substr(3, 32), " 1=Used  2=Used  3=Open  4=Used ");
  EXPECT_EQ(screen.RowText(8).substr(3, 32), " 5=Used  6=Cant  7=Cant  8=Cant ");
  // Four cells of eight characters fill a line and the lines are two rows apart, so day 29 starts
  // the eighth line at row 6 + 2 * 7 = 20, with Quit as the 32nd cell.
  EXPECT_EQ(screen.RowText(20).substr(3, 32), " 29=Cant 30=Cant 31=None Q=Quit ");
  EXPECT_EQ(screen.RowText(3).substr(2, 34), std::string(34, ' '));
}

}  // namespace
}  // namespace game
