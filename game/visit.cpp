// The main routine of a visit: start-up, the player's row, the turn check,
// the title and the main menu, play, the scores question and the way out.
#include "game/visit.h"

#include <cmath>
#include <optional>
#include <utility>

#include "door/write_check.h"
#include "game/calendar.h"
#include "game/card_game.h"
#include "game/config_settings.h"
#include "game/league.h"
#include "game/login.h"
#include "game/month_end.h"
#include "game/month_rollover.h"
#include "game/play_screen.h"
#include "game/player_file.h"
#include "game/score_file_wait.h"
#include "game/screen_text.h"
#include "game/title_screens.h"
#include "text/text_helpers.h"

namespace game {

using door::Door;

namespace {

// The next numbered line's field.
std::string ReadField(door::ConfigLines& in) {
  std::optional<std::string> next = in.Next();
  return next ? SettingField(std::move(*next)) : "";
}

// A number line of the configuration file, read by NumberValue (the value
// the game has always used, `adjust` applied); the sysop is told when the
// line is not a plain number or not a sensible one, and what the game uses.
float NumberSetting(Door& door, int line, const std::string& what, const std::string& field,
                    float adjust(float)) {
  const game::NumberSetting n = ReadNumberSetting(field, adjust);
  if (!n.problem.empty())
    door.Log().Error(door.Options().config_name + " line " + std::to_string(line) + " (" + what +
                     "): " + n.problem);
  return n.used;
}

void PathSetting(Door& door, int line, const std::string& what, const std::string& field) {
  if (field.empty())
    door.Log().Error(door.Options().config_name + " line " + std::to_string(line) + " (" + what +
                     ") is empty: that bulletin cannot be written (NONE for no bulletin)");
}

// The lines after the game's five: "KEYWORD=value", the keyword in any
// letter case, the value as written (a path keeps its case), blanks around
// both trimmed. A file of nine lines has none; lines the game does not know
// are left to others.
void ReadKeywordLines(door::ConfigLines& in, GameSettings& settings) {
  while (std::optional<std::string> next = in.Next()) {
    std::optional<KeywordSetting> line = SplitKeywordSetting(std::move(*next));
    if (!line) continue;
    if (line->keyword == "ANSBULLETIN")
      settings.EscBulletinPath = line->value;
    else if (line->keyword == "HTMLBULLETIN")
      settings.HtmlBulletinPath = line->value;
  }
}

void ReadSettings(Door& door, VisitState& v) {
  door::ConfigLines& in = door.Config();
  ReadField(in);  // line 5: reserved
  // Above 10 games a day counts as 7.
  v.settings.GamesPerTurn = NumberSetting(door, 6, "games a day", ReadField(in), GamesPerTurnRule);
  v.settings.DaysPerVisit = NumberSetting(door, 7, "days a visit", ReadField(in), DaysPerVisitRule);
  v.settings.AsciiBulletinPath = ReadField(in);
  PathSetting(door, 8, "plain bulletin", v.settings.AsciiBulletinPath);
  v.settings.AnsiBulletinPath = ReadField(in);
  PathSetting(door, 9, "colour bulletin", v.settings.AnsiBulletinPath);
  ReadKeywordLines(in, v.settings);
  door.CloseConfig();
  v.DaysLeft = v.settings.DaysPerVisit;
}

// A data file that cannot be read or written: said on both screens.
[[noreturn]] void DataFileTrouble(Door& door, const VisitState& v, const std::string& what) {
  door.Log().Error("The score file ( " + v.data_path + " ) " + what);
  // Why, in the system's words, and what to do.
  const std::string real = ResolveFilePath(v.data_path);
  std::string unreadable =
      what == "could not be read" ? door::ReadFailure(real, "the score file") : "";
  if (!unreadable.empty())
    door.Log().Error(unreadable);
  else
    for (const std::string& problem : door::DataFileProblems(real, PlayerLockPath(real)))
      door.Log().Error(problem);
  door.SetEndReason("the score file " + what);
  door.ClearScreen();
  door.PrintColor("Sorry, the score file " + what + ". Please tell the sysop.", 0, 1, 12);
  door.WaitSeconds(4);
  LeaveVisit(door);
}

// The sysop's line (never the caller's): in the sysop's log (and so on
// standard error where that is not the caller's), and on the local view.
void TellSysop(Door& door, const std::string& text) {
  door.Log().Error(text);
  door.SetLocalColor(12, 0);
  door.PrintLocal(text, 1);
}

// A start-up step that found the score file's lock held by another node
// until the wait gave up: the visit goes on from the table in memory, and
// its days are kept for the file.
void TellFileBusy(Door& door, VisitState& v) {
  v.file_busy = true;
  TellSysop(door, "The score file's lock (beside " + v.data_path +
                      ") is held by another node; this visit goes on without it.");
}

// Before anyone plays: whether a save can work at all (the data file's
// directory takes new files and renames, the lock file opens for writing).
// When it cannot, the sysop hears which file, why and what to do; the visit
// is still played.
bool ScoresCanBeSaved(Door& door, const VisitState& v) {
  const std::string real = ResolveFilePath(v.data_path);
  const std::vector<std::string> problems = door::DataFileProblems(real, PlayerLockPath(real));
  for (const std::string& problem : problems) door.Log().Error(problem);
  return problems.empty();
}

// The caller's word of it, under the title's box.
void TellScoresUnsaved(Door& door) {
  At(door, 23, 10, "@X0CSorry, your scores cannot be saved today. You can still play.");
}

// The table loaded (created or rolled over as needed) and the caller found
// or enrolled; whether scores can be saved (ScoresCanBeSaved, asked before
// the file is read, or shown by this visit making it).
bool LoadAndFindCaller(Door& door, VisitState& v) {
  door.FlushBeforeFileWork();
  const std::string today = door.Clock().Date();
  // Bulletins are written under the data file's lock too, and this node's
  // drop file only by this node at its close: a temporary file of theirs
  // that is there now is a killed node's.
  std::vector<std::string> written_under_lock;
  for (const std::string& path :
       {v.settings.AsciiBulletinPath, v.settings.AnsiBulletinPath, v.settings.EscBulletinPath,
        v.settings.HtmlBulletinPath, door.Session().DropFilePath})
    if (!path.empty() && path != "NONE" && path != "none") written_under_lock.push_back(path);
  bool can_save = true;
  bool table_read = false;
  if (PlayerFileMissing(v.data_path)) {
    ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
    CreatedTable created;
    FileResult made =
        CreatePlayerFile(v.data_path, today, wait.Pause(), &created, written_under_lock);
    if (made == FileResult::kFailed) DataFileTrouble(door, v, "could not be created");
    v.file_created = true;
    // A file this visit made shows that a save works: its directory took a
    // new file and a rename, and the lock file opened for writing.
    if (!created.made) can_save = ScoresCanBeSaved(door, v);
    if (made == FileResult::kBusy) {
      TellFileBusy(door, v);
      for (PlayerRecord& r : v.table.rows) r = PlayerRecord::Empty(today);
    } else if (created.table) {
      v.table = std::move(*created.table);
      table_read = true;
    }
  } else {
    can_save = ScoresCanBeSaved(door, v);
  }
  for (;;) {
    if (!v.file_busy && !table_read) {
      ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
      if (!LoadPlayerTable(v.data_path, v.table, wait.Pause(), written_under_lock))
        DataFileTrouble(door, v, "could not be read");
      if (v.lock_given_up)
        TellSysop(door, "The score file's lock (beside " + v.data_path +
                            ") is held by another node; the table was read without it.");
    }
    v.ChampionName = v.table.Row(1).Name;
    v.ChampionTotal = v.table.Row(1).MonthTotal;
    v.TopScorer = v.table.Row(2).Name;
    // The panel's "Top Score" is read as the leader's month: row 2's total,
    // the measure the caller's own month is held against.
    v.TopScore = v.table.Row(2).MonthTotal;
    if (v.file_created) break;
    TableMonth month = CompareTableMonth(v.table, today);
    if (month == TableMonth::kLater) TellSysop(door, ClockBehindNotice(v.table, today));
    if (month != TableMonth::kEarlier) break;
    // The ended month's standings go to the league before the table is new.
    ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
    if (v.league) v.league->Sync(&v.table, wait.Pause());
    FileResult rolled = StartNewMonth(v.data_path, v.table, today, wait.Pause());
    if (rolled == FileResult::kFailed) DataFileTrouble(door, v, "could not be written");
    if (rolled == FileResult::kBusy) {
      // Played in the new month from memory; the first save that gets the
      // lock makes the rollover the file missed.
      TellFileBusy(door, v);
      v.table = RolledOverTable(v.table, today);
    }
    v.file_created = true;  // the new month's file is not rolled over again
  }

  bool found = false;
  v.CallerRow = FindCallerAtStart(v.table, v.CallerName, found);
  PlayerRecord& row = v.table.Row(v.CallerRow);
  if (found) {
    v.BestTurn = row.BestTurn;
    v.MonthTotal = row.MonthTotal;
    v.LastOnDate = row.LastOnDate;
    v.DayMarks = row.DayMarks;
  } else {
    v.DayMarks = BuildDayMarks(v.month, v.year);
    v.CallerName = text::FixedWidth(v.CallerName, 25);
    row.Name = v.CallerName;
    row.DayMarks = v.DayMarks;
    row.LastOnDate = row.StartDate = today;
    row.MonthTotal = row.BestTurn = 0;
    v.LastOnDate = today;
    v.BestTurn = v.MonthTotal = 0;
  }
  v.found_at_start = found;
  return can_save;
}

// The scores question, "DO YOU WANT TO SEE THE SCORES?", on the play
// screen's message line, or where the screen shown has room for it.
void ScoresQuestion(Door& door, VisitState& v, int row = 22, int col = 41) {
  At(door, row, col, "DO YOU WANT TO SEE THE SCORES?    ");
  for (;;) {
    std::string key = WaitKey(door);
    if (key == "Y" || key == "y") {
      ShowScores(door, v);
      door.NewLines(1);
      door.MorePrompt("PRES");
      return;
    }
    if (key == "N" || key == "n") {
      door.ClearScreen();
      door.NewLines(4);
      return;
    }
  }
}

// Menu choice 3: the play screen, the days of the visit, the end.
void Play(Door& door, VisitState& v) {
  // A call that ends under the game from here on keeps the day in play.
  door.SetBeforeClose([&door, &v] { SaveDayInPlay(door, v); });
  door.ClearScreen();
  DrawFrame(door);
  DrawCardBacks(door, v);
  for (;;) {
    PlayDay(door, v);
    DayEnd end = EndOfDay(door, v);
    if (end == DayEnd::kAnotherDay) continue;
    if (end == DayEnd::kEndVisit) {
      Ending(door, v);
    } else {
      v.day_unsaved = false;  // one game without points: the day stays open
      WriteBulletins(door, v);
    }
    door.SetBeforeClose(nullptr);
    return;
  }
}

enum class MenuChoice { kPlay, kQuit };

// Menu choice 5, with a league: the league's standings, a key, the title.
void ShowLeague(Door& door, VisitState& v) {
  door.ClearScreen();
  for (const std::string& line : ColourLeagueLines(v.league->View(), v.league->config().board))
    ShowColourLine(door, line, 1);
  door.MorePrompt("PRES");
  ShowTitle(door);
}

MenuChoice RunMenu(Door& door, VisitState& v) {
  int form = 1;
  for (;;) {
    int cursor_row = 17, cursor_col = 48;
    if (form == 1) {
      At(door, 15, 14, "@X0B    1 -  View Instructions    ");
      At(door, 16, 14, "    2 -  View Scores         ");
      At(door, 15, 44, "    3 -  Play Game           ");
      At(door, 16, 44, "    4 -  Quit to BBS         ");
      At(door, 17, 34, "  Your Choice ?  ");
      if (v.league) At(door, 18, 29, "    5 -  League Standings    ");
    } else if (form == 2) {  // under the scores screen
      At(door, 21, 14, "@X0B    1 -  View Instructions    ");
      At(door, 21, 44, "    3 -  Play Game           ");
      At(door, 22, 44, "    4 -  Quit to BBS         ");
      At(door, 22, 14, "    Your Choice ?    # ");
      if (v.league) At(door, 23, 44, "    5 -  League Standings    ");
      cursor_row = 22, cursor_col = 36;
    } else {  // under the instructions
      At(door, 22, 14, "@X0B    2 -  View Scores         ");
      At(door, 21, 44, "    3 -  Play Game           ");
      At(door, 22, 44, "    4 -  Quit to BBS         ");
      At(door, 21, 14, "    Your Choice ?    # ");
      if (v.league) At(door, 23, 44, "    5 -  League Standings    ");
      cursor_row = 21, cursor_col = 36;
    }
    door.MoveCursor(cursor_row, cursor_col);
    for (;;) {
      std::string key = WaitKey(door);
      if (key == "4") return MenuChoice::kQuit;
      if (key == "3") return MenuChoice::kPlay;
      if (key == "2") {
        ShowScores(door, v);
        form = 2;
        break;
      }
      if (key == "1") {
        ShowInstructions(door, ExtraDaysAVisit(v.settings.DaysPerVisit));
        form = 3;
        break;
      }
      if (key == "5" && v.league) {
        ShowLeague(door, v);
        form = 1;
        break;
      }
    }
  }
}

}  // namespace

std::string WaitKey(Door& door) {
  return door.WaitForKey(true);
}

void LeaveVisit(Door& door) {
  door.ClearScreen();
  std::string date = door.Clock().Date();
  std::string md = date.substr(0, 5);
  if (md == "12-23" || md == "12-24" || md == "12-25") {
    door.PrintColor(
        "Tavish and " + door.Session().SysopName + " ,Wish You and Your Family A Merry Christmas",
        0, 1, 9);
    door.WaitSeconds(4);
  }
  door.CloseDoor();
}

void RunVisit(Door& door) {
  VisitState v;
  door.Session().DoorName = "Cardix ";
  door.Session().DoorVersion = std::string("V") + kVersion;
  // A TELNET or SSH caller logs in to an account (or enrols) before the
  // first screen, which then comes in the character set the terminal
  // speaks; RLOGIN's board has named its caller in the handshake.
  if (door.Options().way_in == door::WayIn::kTelnet || door.Options().way_in == door::WayIn::kSsh)
    RunLogin(door, door.Options().accounts_path.empty() ? kDefaultAccountsFile
                                                        : door.Options().accounts_path);
  door.ClearScreen();
  ReadSettings(door, v);
  if (!door.Options().league_path.empty()) {
    SetLeagueLogSink([&door](const std::string& line) { door.Log().Error("league: " + line); });
    std::string error;
    if (auto config = ReadLeagueConfig(door.Options().league_path, error)) {
      v.league = std::make_shared<League>(*config, door.Clock());
      v.league->SetDataFile(v.data_path);
    } else
      LeagueLog(error + "; the visit goes on without the league");
  }

  if (door.Session().Graphics == door::GraphicsMode::kPlain) {
    door.PrintColor("Ansi not detected, returning you to " + door.Session().BoardName, 0, 0, 12);
    door.WaitSeconds(10);
    door.SetEndReason("no ANSI graphics");
    LeaveVisit(door);
  }

  std::string date = door.Clock().Date();
  v.month = static_cast<int>(text::NumberValue(date.substr(0, 2)));
  v.Today = v.PlayDay = static_cast<int>(text::NumberValue(date.substr(3, 2)));
  v.year = static_cast<int>(text::NumberValue(date.substr(6, 4)));
  // The stored name keeps 25 characters, so a longer name is looked for by
  // those 25 and the caller is found again on a later visit.
  v.CallerName = (door.Session().UserFirstName + " " + door.Session().UserLastName).substr(0, 25);

  const bool can_save = LoadAndFindCaller(door, v);
  // Packets that came in since the last visit, and this board's standings
  // if a save of another node has not sent them yet.
  if (v.league) {
    ScoreFileWait wait(door, v.MessageCol, v.lock_given_up);
    v.league->Sync(nullptr, wait.Pause());
  }

  if (v.found_at_start && TurnUsed(v.LastOnDate, date, v.DayMarks, v.Today)) {
    ShowTitle(door);
    if (!can_save) TellScoresUnsaved(door);
    At(door, 16, 17, "@X0CSORRY, BUT YOU'VE ALREADY USED TODAY'S TURN!");
    door.Log().Log("turn refused: " + text::TrimRight(v.CallerName) + " has used today's turn");
    door.NewLines(1);
    door.WaitSeconds(4);
    // Inside the title's box under the message: row 22 holds the title's
    // credit here, which the play screen's message line would write over.
    ScoresQuestion(door, v, 18, 24);
    LeaveVisit(door);
  } else {
    door.ClearScreen();
    ShowTitle(door);
    if (!can_save) TellScoresUnsaved(door);
    v.GameScore = v.GamesThisTurn = 0;
    door.MoveCursorTo(19, 3);
    door.WaitSeconds(3);
    if (RunMenu(door, v) == MenuChoice::kQuit) LeaveVisit(door);
    Play(door, v);
  }
  ScoresQuestion(door, v);
  LeaveVisit(door);
}

}  // namespace game
