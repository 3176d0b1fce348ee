// The month's standings: the closing panel, saving a day into CARDIX.DAT,
// the scores screen and the plain and colour bulletins with their .ans and
// web forms.
#include "game/month_end.h"

#include <cmath>
#include <functional>

#include "door/door_session.h"
#include "game/bulletin_formats.h"
#include "game/calendar.h"
#include "game/player_file.h"
#include "game/score_file_wait.h"
#include "game/screen_text.h"
#include "platform/files.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// Code page 437 box characters.
const std::string kDownRight(1, static_cast<char>(218));  // ┌
const std::string kDownLeft(1, static_cast<char>(191));   // ┐
const std::string kUpRight(1, static_cast<char>(192));    // └
const std::string kUpLeft(1, static_cast<char>(217));     // ┘
const std::string kVertical(1, static_cast<char>(179));   // │
const std::string kTeeRight(1, static_cast<char>(195));   // ├
const std::string kTeeLeft(1, static_cast<char>(180));    // ┤
const std::string kTeeDown(1, static_cast<char>(194));    // ┬
const std::string kTeeUp(1, static_cast<char>(193));      // ┴
const std::string kCross(1, static_cast<char>(197));      // ┼

std::string Across(int n) {
  return std::string(static_cast<size_t>(n), static_cast<char>(196));
}
std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n > 0 ? n : 0), ' ');
}
int Width(const std::string& s) {
  return static_cast<int>(s.size());
}

// A rule across the five columns: left, join and right characters.
std::string ColumnRule(const std::string& left, const std::string& join, const std::string& right) {
  return "    " + left + Across(27) + join + Across(12) + join + Across(9) + join + Across(8) +
         join + Across(8) + right;
}

// The figures of one row of the standings, as NumberText.
struct RowFigures {
  std::string name, date, total, days, average;
};

RowFigures FiguresOf(const PlayerRecord& r) {
  RowFigures f;
  f.name = text::FixedWidth(r.Name, 25);
  f.date = text::FixedWidth(r.LastOnDate, 10);
  int days = CountDaysPlayed(r.DayMarks);
  float average = days > 0 ? std::floor(r.MonthTotal / static_cast<float>(days)) : r.MonthTotal;
  f.total = text::NumberText(r.MonthTotal);
  f.days = text::NumberText(days);
  f.average = text::NumberText(average);
  return f;
}

void ColourAt(door::Door& door, int row, int col, const std::string& text, int colour) {
  door.MoveCursorTo(row, col);
  door.PrintColor(text, 0, 0, colour);
}

// A failure the caller and the sysop both read on the message line.
void Trouble(door::Door& door, const VisitState& v, const std::string& text) {
  ClearMessageLine(door, v.MessageCol);
  ColourAt(door, 22, v.MessageCol, text, 12);
  door.WaitSeconds(3);
}

bool BulletinOff(const std::string& path) {
  return path == "NONE" || path == "none";
}

// The standings as the file holds them now, so that a visit that saved
// nothing (or saved before another node did) does not put back an older
// table than the one other nodes' saves made, and a visit begun in a month
// that another node has since closed never puts the closed month's table
// over the new one. A caller not yet in the month's file is shown from
// memory, with the scores of this visit. Only when the file cannot be read
// are the standings the visit's own.
VisitState Standings(const VisitState& v, const PlayerTable* current) {
  VisitState shown = v;
  if (!current) return shown;
  shown.table = *current;
  shown.ChampionName = current->Row(1).Name;
  shown.ChampionTotal = current->Row(1).MonthTotal;
  const PlayerRecord& own = v.table.Row(v.CallerRow);
  if (SameMonthTable(*current, v.table) && StoredRowOf(*current, own.Name) == 0)
    PutCallerRow(shown.table, own.Name, own);
  return shown;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// One bulletin: its notice, then its bytes made from the standings
// (`bytes_of`) and written.
void WriteBulletin(door::Door& door, VisitState& v, const std::string& path,
                   const std::string& notice,
                   const std::function<std::string(const VisitState&)>& bytes_of,
                   const std::string& failure) {
  ClearMessageLine(door, v.MessageCol);
  At(door, 22, 41, notice);
  door.WaitSeconds(2);
  bool written = false;
  auto write = [&](const VisitState& shown) {
    // Written whole or not at all: a BBS showing the bulletin while it is
    // rewritten sees the old one or the new one.
    written =
        !path.empty() && platform::ReplaceFileAtomically(ResolveFilePath(path), bytes_of(shown));
  };
  // Under the data file's lock, so that the file read is the file as it
  // stands and no other node writes this bulletin at the same time.
  door.FlushBeforeFileWork();
  ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
  FileResult result =
      UpdatePlayerFile(v.data_path, wait.Pause(), [&](PlayerTable& table, FileState state) {
        write(Standings(v, state == FileState::kWhole ? &table : nullptr));
        return false;
      });
  // Another node holds the lock (stopped): the bulletin is left as it is,
  // for the next node that holds the lock, rather than written beside that
  // node. Where no lock can be taken (a read-only directory) the file is
  // still read without one.
  if (result == FileResult::kBusy) return;
  if (result == FileResult::kFailed) {
    PlayerTable current;
    const bool read =
        LoadPlayerTable(v.data_path, current, [](const platform::LockWaitState&) { return false; });
    write(Standings(v, read ? &current : nullptr));
  }
  if (!written) {
    door.Log().Error("Could not write the bulletin ( " + path + " )");
    Trouble(door, v, failure);
  }
}

}  // namespace

void Ending(door::Door& door, VisitState& v) {
  const bool save = !(v.GamesThisTurn == 1 && v.DayTotal == 0 && v.QuitState == 0);
  if (!save) v.day_unsaved = false;  // nothing to keep, even if the call ends here
  ClearMessageLine(door, v.MessageCol);
  At(door, 22, v.MessageCol, "@X0F THANKS FOR PLAYING CARDIX.    ");
  door.WaitSeconds(2);
  At(door, 22, v.MessageCol, " Calculating Your Scores           ");
  door.WaitSeconds(2);
  const int value_col = v.ValueCol + 3;
  ColourAt(door, 15, v.NameCol, text::NumberText(v.TopScore) + "  ", 9);
  ColourAt(door, 17, value_col, text::NumberText(v.BestTurn) + "  ", 11);
  ColourAt(door, 18, value_col, text::NumberText(v.GameScore) + "  ", 11);
  ColourAt(door, 19, value_col, text::NumberText(v.DayTotal) + "  ", 11);
  ColourAt(door, 20, value_col, text::NumberText(v.MonthTotal) + "  ", 11);
  At(door, 22, v.MessageCol, " Calculating and Writing Files      ");
  door.WaitSeconds(3);
  if (save) SaveDay(door, v);
  WriteBulletins(door, v);
}

namespace {

// Puts the day made ready by SaveDay (v.day_to_save) into CARDIX.DAT, or
// into a pending file when another node keeps the lock, also when the call
// ends during the wait: the wait then gives up at once, and the visit's
// next wait acts on the end. The day is kept until it is in one of the two.
void WriteDay(door::Door& door, VisitState& v) {
  const DayRecord day = *v.day_to_save;
  const std::string stored = day.row.Name;
  DaySaved saved = DaySaved::kSaved;
  bool pending = false;
  FileResult result;
  // Flushed, not acted on: an end found now comes after the day is kept.
  door.Flush();
  door.Log().Release();
  {
    ScoreFileWait wait(door, v.MessageCol, v.lock_given_up, true);
    result = SavePlayerDay(v.data_path, v.table, day, wait.Pause(), &saved, &pending);
  }
  v.day_to_save.reset();
  if (result != FileResult::kDone) {
    door.Log().Error("Could not save the day of " + text::TrimRight(stored) + " in ( " +
                     v.data_path + " )");
    Trouble(door, v, " Your Scores Could Not Be Saved !   ");
    return;
  }
  const bool this_month = saved == DaySaved::kSaved || saved == DaySaved::kCounted;
  // A day kept for the file counts in the table in memory too, so that the
  // visit's standings show it and a later day of the visit is merged past it.
  if (pending) MergeDay(v.table, day);
  if (this_month || pending) {
    // The caller's figures from here on are the file's (or, kept for it,
    // the table's in memory): the month total the log gives, the best day,
    // and every day marked there, also on another node.
    v.CallerRow = FindCallerRow(v.table, stored);
    const PlayerRecord& row = v.table.Row(v.CallerRow);
    if (StoredRowOf(v.table, stored) != 0) {
      v.MonthTotal = row.MonthTotal;
      v.BestTurn = row.BestTurn;
      for (size_t i = 0; i < v.DayMarks.size() && i < row.DayMarks.size(); ++i)
        if (row.DayMarks[i] == '2') v.DayMarks[i] = '2';
    }
  }
  const std::string what = text::TrimRight(stored) + ", day" + text::NumberText(day.day) + "," +
                           text::NumberText(day.points) + " points, month total" +
                           text::NumberText(v.MonthTotal);
  if (pending) {
    door.Log().Error("The score file ( " + v.data_path +
                     " ) is locked by another node; day kept for it: " + what);
    Trouble(door, v, " File Busy: Your Day Will Be Counted");
    return;
  }
  if (saved == DaySaved::kCounted) {
    door.Log().Error("day already counted, not counted again: " + what);
    Trouble(door, v, " This Day Was Counted Already !     ");
  } else if (saved == DaySaved::kEndedMonth || saved == DaySaved::kCrowned) {
    door.Log().Log("day saved for the month another node closed" +
                   std::string(saved == DaySaved::kCrowned ? ", now its champion: " : ": ") + what);
    Trouble(door, v,
            saved == DaySaved::kCrowned ? " Month Ended: You Won Last Month !  "
                                        : " Month Ended: Day Went To Last Month");
  } else {
    door.Log().Log("day saved: " + what);
  }
  if (v.league) {
    // A day counted for a month another node closed leaves this month's
    // standings as the file holds them.
    ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
    v.league->Sync(saved == DaySaved::kSaved ? &v.table : nullptr, wait.Pause());
  }
}

}  // namespace

void SaveDayInPlay(door::Door& door, VisitState& v) {
  if (v.day_to_save) {
    door.Log().Log("the call ended during the save: the day is kept");
    WriteDay(door, v);
    return;
  }
  if (!v.day_unsaved) return;
  v.DayTotal += v.GameScore;
  v.GameScore = 0;
  if (v.DayTotal > v.BestTurn) v.BestTurn = v.DayTotal;
  // As quitting would: one game without points saves nothing, and the day
  // stays open.
  if (v.GamesThisTurn == 1 && v.DayTotal == 0) {
    v.day_unsaved = false;
    door.Log().Log("the call ended in play with no points: nothing to save, the day stays open");
    return;
  }
  door.Log().Log("the call ended in play: the day is saved as it stands");
  SaveDay(door, v);
}

void SaveDay(door::Door& door, VisitState& v) {
  const float day_points = v.DayTotal;
  v.MonthTotal += v.DayTotal;
  v.DayTotal = 0;
  // The month total passing the top score here (a game cut off in play;
  // the end of a game keeps the top score otherwise): the panel shows the
  // caller as the leader, unless the door is closing, when the end's
  // message is on the screen and the goodbye follows it.
  if (v.MonthTotal > v.TopScore) {
    v.TopScore = v.MonthTotal;
    v.TopScorer = v.CallerName;
    if (!door.Closing()) {
      NameAtColor(door, 14, v.NameCol, v.TopScorer, 9);
      NameAtColor(door, 16, v.NameCol, v.CallerName, 14);
      ColourAt(door, 15, v.NameCol, text::NumberText(v.TopScore) + "  ", 9);
    }
  }
  MarkDayPlayed(v);
  // The day as the file is to get it: the caller's row as the file last
  // showed it (v.table, untouched until the save), with the visit's
  // figures; merged by the day into the row as the file holds it then.
  const PlayerRecord& base = v.table.Row(v.CallerRow);
  DayRecord day;
  day.table_start = v.table.Row(1).StartDate;
  day.row = base;
  day.row.LastOnDate = door.Clock().Date();
  day.row.MonthTotal = v.MonthTotal;
  day.row.BestTurn = v.BestTurn;
  day.row.DayMarks = v.DayMarks;
  day.day = v.DayInPlay > 0 ? v.DayInPlay : v.PlayDay;
  day.points = day_points;
  v.day_to_save = day;
  v.day_unsaved = false;
  WriteDay(door, v);
}

std::vector<std::string> PlainBulletinLines(const VisitState& v) {
  std::vector<std::string> lines;
  const std::string champion_total = text::NumberText(v.ChampionTotal);
  lines.push_back("    " + kDownRight + Across(68) + kDownLeft);
  lines.push_back("    " + kVertical + Blanks(19) + " CARDIX ! - Last Month Champ  " + Blanks(19) +
                  kVertical);
  lines.push_back("    " + kTeeRight + Across(68) + kTeeLeft);
  lines.push_back("    " + kVertical + Blanks(10) + text::FixedWidth(v.ChampionName, 25) +
                  " With " + champion_total + "  Points !" + Blanks(17 - Width(champion_total)) +
                  kVertical);
  lines.push_back(ColumnRule(kTeeRight, kTeeDown, kTeeLeft));
  lines.push_back("    " + kVertical + "  Players Name             " + kVertical + "  Last On!  " +
                  kVertical + " Scores  " + kVertical + "No.Days " + kVertical + "Average " +
                  kVertical);
  lines.push_back(ColumnRule(kTeeRight, kCross, kTeeLeft));
  for (int k = 2; k <= 11; ++k) {
    RowFigures f = FiguresOf(v.table.Row(k));
    lines.push_back("    " + kVertical + " " + f.name + " " + kVertical + " " + f.date + " " +
                    kVertical + Blanks(8 - Width(f.total)) + f.total + " " + kVertical +
                    Blanks(7 - Width(f.days)) + f.days + " " + kVertical +
                    Blanks(7 - Width(f.average)) + f.average + " " + kVertical + " ");
  }
  lines.push_back(ColumnRule(kUpRight, kTeeUp, kUpLeft));
  return lines;
}

std::vector<std::string> ColourBulletinLines(const VisitState& v) {
  std::vector<std::string> lines;
  const std::string champion_total = text::NumberText(v.ChampionTotal);
  lines.push_back("@X02    " + kDownRight + Across(68) + kDownLeft);
  lines.push_back("@X02    " + kVertical + Blanks(19) + "@X0B CARDIX ! - Last Month Champ  @X02" +
                  Blanks(19) + kVertical);
  lines.push_back("    " + kTeeRight + Across(68) + kTeeLeft);
  lines.push_back("@X02    " + kVertical + " @X0C         " +
                  ColourLineName(text::FixedWidth(v.ChampionName, 25), "@X0C") + " With " +
                  champion_total + "  Points !@X02" + Blanks(17 - Width(champion_total)) +
                  kVertical);
  lines.push_back(ColumnRule(kTeeRight, kTeeDown, kTeeLeft));
  lines.push_back("@X02    " + kVertical + "@X0D  Name                     @X02" + kVertical +
                  "@X0D  Last On!  @X02" + kVertical + "@X0D Scores  @X02" + kVertical +
                  "@X0DNo.Plays@X02" + kVertical + "@X0DAverage @X02" + kVertical);
  lines.push_back(ColumnRule(kTeeRight, kCross, kTeeLeft));
  for (int k = 2; k <= 11; ++k) {
    RowFigures f = FiguresOf(v.table.Row(k));
    lines.push_back("    @X02" + kVertical + " @X0C" + ColourLineName(f.name, "@X0C") + " @X02" +
                    kVertical + " @X0B" + f.date + "@X02 " + kVertical +
                    Blanks(8 - Width(f.total)) + "@X0F" + f.total + "@X02 " + kVertical +
                    Blanks(7 - Width(f.days)) + "@X0D" + f.days + "@X02 " + kVertical +
                    Blanks(7 - Width(f.average)) + "@X0A" + f.average + " @X02" + kVertical + " ");
  }
  lines.push_back(ColumnRule(kUpRight, kTeeUp, kUpLeft));
  return lines;
}

void WriteBulletins(door::Door& door, VisitState& v) {
  if (!BulletinOff(v.settings.AsciiBulletinPath))
    WriteBulletin(
        door, v, v.settings.AsciiBulletinPath, "@X0C  Writing Cardix ASCII Bulletin    ",
        [](const VisitState& shown) { return CrLfLines(PlainBulletinLines(shown)); },
        " Could Not Write ASCII Bulletin !  ");
  if (!BulletinOff(v.settings.AnsiBulletinPath))
    WriteBulletin(
        door, v, v.settings.AnsiBulletinPath, "@X0C  Writing Cardix ANSI Bulletin     ",
        [](const VisitState& shown) { return CrLfLines(ColourBulletinLines(shown)); },
        " Could Not Write ANSI Bulletin !   ");
  // The two later forms are off unless their keyword names a file.
  const std::string& esc = v.settings.EscBulletinPath;
  if (!esc.empty() && !BulletinOff(esc))
    WriteBulletin(
        door, v, esc, "@X0C  Writing Cardix .ANS Bulletin     ",
        [](const VisitState& shown) { return EscapeBulletin(ColourBulletinLines(shown)); },
        " Could Not Write .ANS Bulletin !   ");
  const std::string& html = v.settings.HtmlBulletinPath;
  if (!html.empty() && !BulletinOff(html)) {
    const std::string written = door.Clock().Date() + " " + door.Clock().TimeOfDay().substr(0, 5);
    WriteBulletin(
        door, v, html, "@X0C  Writing Cardix Web Bulletin      ",
        [&](const VisitState& shown) { return HtmlBulletinPage(HtmlStandings(shown, written)); },
        " Could Not Write Web Bulletin !    ");
  }
}

HtmlBulletin HtmlStandings(const VisitState& v, const std::string& written) {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  HtmlBulletin page;
  page.title = "CARDIX";
  // The table's month is the one its first record was started in.
  const std::string& start = v.table.Row(1).StartDate;
  const int month = static_cast<int>(text::NumberValue(start.substr(0, 2)));
  if (month >= 1 && month <= 12 && start.size() >= 10)
    page.subtitle = std::string("Standings for ") + kMonths[month - 1] + " " + start.substr(6, 4);
  page.highlight_label = "Last month's champion";
  page.highlight = text::TrimText(v.ChampionName);
  page.highlight_detail = "with" + text::NumberText(v.ChampionTotal) + " points";
  page.headings = {"Players Name", "Last On!", "Scores", "No.Days", "Average"};
  page.numeric = {false, false, true, true, true};
  for (int k = 2; k <= 11; ++k) {
    RowFigures f = FiguresOf(v.table.Row(k));
    page.rows.push_back({text::TrimText(f.name), f.date, text::TrimText(f.total),
                         text::TrimText(f.days), text::TrimText(f.average)});
  }
  page.footer = "Written " + written;
  return page;
}

void ShowScores(door::Door& door, const VisitState& v) {
  door.ClearScreen();
  for (const std::string& line : ColourBulletinLines(v)) ShowColourLine(door, line, 1);
}

}  // namespace game
