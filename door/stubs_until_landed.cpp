// Weak placeholders for procedures whose files have not landed yet, so that
// the program and the tests link while the door is being built. Each real
// definition replaces its placeholder. This file goes when all have landed.
#include <stdexcept>

#include "door/door.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "game/calendar.h"
#include "game/card_game.h"
#include "game/month_end.h"
#include "game/play_screen.h"
#include "game/player_file.h"
#include "game/title_screens.h"

// Supplies link-time definitions of Door, LocalScreen, SerialDriver, the console factories and the
// game procedures, each giving a neutral result. A strong definition of the same symbol wins at
// link time without a duplicate-symbol error, so each signature must match its declaration
// exactly. Output does nothing, input reports that nothing came, driver calls clear their error
// code and file calls report success. The calls that end a visit or wait for a key throw DoorExit
// instead of returning. Results that describe one thing agree with each other, as with the carrier
// and the 31-day month, and should be changed together.
#define WEAK __attribute__((weak))

namespace door {
WEAK void Door::ReadDoorSys(const std::string&, const std::string&) {}
WEAK void Door::ReadPcbSys14(const std::string&, const std::string&) {}
WEAK void Door::ReadPcbSys12(const std::string&, const std::string&) {}
WEAK void Door::ReadDorInfo(const std::string&, const std::string&) {}
WEAK void Door::ReadCallInfo(const std::string&, const std::string&) {}
WEAK void Door::ReadDoor32Sys(const std::string&, const std::string&) {}
WEAK void Door::StartCallerTime() {}
// Throws rather than returns, so control leaves through the DoorExit handler and code after a call
// to it does not run.
WEAK void Door::CloseDoor() { throw DoorExit{}; }
WEAK void Door::WriteDoorSys() {}
WEAK void Door::WritePcbSys14() {}
WEAK void Door::WritePcbSys12() {}
WEAK void Door::WriteDorInfo() {}
WEAK void Door::WriteCallInfo() {}
WEAK void Door::OpenCommPort(const std::string&, const std::string&) {}
WEAK void Door::ShowText(const std::string&) {}
WEAK void Door::PrintLine(const std::string&, int) {}
WEAK void Door::PrintColor(const std::string&, int, int, int) {}
WEAK void Door::PrintMulticolor(const std::string&, int, int, int) {}
WEAK void Door::NewLines(int) {}
WEAK void Door::ClearScreen() {}
// Both arguments are references and keep the values the caller passed in.
WEAK void Door::MoveCursor(int&, int&) {}
WEAK std::string Door::SetColor(int, int) { return ""; }
WEAK std::string Door::AnsiColor(int, int) { return ""; }
WEAK void Door::SendRemote(const std::string&) {}
WEAK void Door::PrintLocal(const std::string&, int) {}
WEAK void Door::SetLocalColor(int, int) {}
WEAK void Door::Beep() {}
// Carrier counts as present, in line with ComModemStatus and CarrierLost below; a 0 here would
// contradict them.
WEAK int Door::CarrierPresent() { return 1; }
WEAK void Door::DrainOutput() {}
WEAK std::string Door::PollKey() { return ""; }
WEAK void Door::InputField(const std::string&, int, int, int) {}
// Zero waiting bytes goes with the empty string of ReadRemoteKey and RemoteKey: the remote side is
// silent, not failing.
WEAK int Door::RemoteWaiting() { return 0; }
WEAK std::string Door::ReadRemoteKey() { return ""; }
WEAK std::string Door::RemoteKey() { return ""; }
WEAK void Door::EchoKey(const std::string&) {}
WEAK void Door::EraseLastChar(std::string&) {}
WEAK void Door::SysopKey(const std::string&, double&) {}
// No key can come from PollKey or RemoteKey here, so returning "" could keep a caller that repeats
// until it gets a key in its loop for good. The exception ends the wait at once.
WEAK std::string Door::WaitForKey(bool, bool) { throw DoorExit{}; }
WEAK void Door::MorePrompt() {}
WEAK void Door::ErasePrompt() {}
WEAK void Door::ErasePromptFrom(int) {}
WEAK std::string Door::ExpandMacro(const std::string&) { return ""; }
// A constant, so the time left does not run down however long the visit lasts, and
// CreditElapsedTime has nothing to adjust.
WEAK float Door::ComputeMinutesLeft() { return 500; }
WEAK void Door::CreditElapsedTime(double) {}
WEAK void Door::TimeWarnings(float) {}
WEAK void Door::WaitSeconds(double) {}
WEAK void Door::HandleCarrierLoss() { throw DoorExit{}; }
WEAK void Door::StatusLine() {}
// Writes none of its four outputs, so a caller reads back what it put there and must have
// initialised them.
WEAK void Door::GetTimeParts(float&, float&, float&, double&) {}
WEAK void Door::StartChat() {}
WEAK void Door::EndChat() {}
WEAK void Door::ChatWordWrap() {}
WEAK void Door::DosShell(double&) {}
WEAK void Door::SaveScreen() {}
WEAK void Door::RestoreScreen() {}
}  // namespace door

namespace drivers {
// The background goes in the high four bits and the foreground in the low four: foreground 14 on
// background 4 gives 4 * 16 + 14 = 78 (0x4E). A foreground above 15 carries into the background:
// 23 on 0 gives 0x17, the same as 7 on 1.
WEAK unsigned char ColorAttribute(int f, int b) { return static_cast<unsigned char>(b * 16 + f); }
WEAK LocalScreen::LocalScreen() {}
WEAK void LocalScreen::WinDefine(int, int, int, int, int, int, int& err) { err = 0; }
WEAK void LocalScreen::WinSetAnsi(int, int& err) { err = 0; }
WEAK void LocalScreen::WinWrite(int, std::string_view, int& err) { err = 0; }
// Rows and columns count from 1, so the home position is 1,1 and not 0,0. All three outputs are
// set, since callers go on to pass row and col back to WinSetCursor.
WEAK void LocalScreen::WinGetCursor(int, int& row, int& col, int& err) const { row = col = 1; err = 0; }
WEAK void LocalScreen::WinSetCursor(int, int, int, int& err) { err = 0; }
WEAK void LocalScreen::WinClear(int, int& err) { err = 0; }
WEAK void LocalScreen::WinSetAttribute(int, unsigned char, int& err) { err = 0; }
// Attribute 7 is light grey on black, which is also the colour the status line's layout starts
// with.
WEAK unsigned char LocalScreen::WinGetAttribute(int) const { return 7; }
// A blank row still has the full 80 columns, so code that indexes by column stays inside the
// string.
WEAK std::string LocalScreen::RowText(int) const { return std::string(80, ' '); }
WEAK int LocalScreen::TakeBells() { return 0; }

namespace {
// A console with no terminal behind it: it yields no keys and ignores all drawing and suspend
// calls, so its methods can be called in any order.
class StubConsole : public LocalConsole {
 public:
  bool HasTerminal() const override { return false; }
  // Descriptors start at 0, so -1 cannot be mistaken for one; 0 would name standard input.
  int KeyFd() const override { return -1; }
  std::string ReadKey() override { return ""; }
  void Show(const LocalScreen&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
};
}  // namespace
// Both factories return a real object, never null, so the caller can use the console without a
// test. Each call creates a new one, owned by the caller.
WEAK std::unique_ptr<LocalConsole> MakeNullConsole() { return std::make_unique<StubConsole>(); }
WEAK std::unique_ptr<LocalConsole> MakeCursesConsole() { return std::make_unique<StubConsole>(); }

struct SerialDriver::Impl {};
WEAK SerialDriver::SerialDriver(LineOptions, platform::Clock&) {}
WEAK SerialDriver::~SerialDriver() {}
WEAK void SerialDriver::ComSetPortAddress(int, int, int, int& err) { err = 0; }
WEAK void SerialDriver::ComOpen(int, int, int, int, int, int& err) { err = 0; }
WEAK void SerialDriver::ComSetCtsFlow(int, int, int& err) { err = 0; }
// The bytes are dropped but err is 0, so the sender takes them as accepted.
WEAK void SerialDriver::ComSend(int, std::string_view, int& err) { err = 0; }
WEAK std::string SerialDriver::ComRead(int, int, int& err) { err = 0; return ""; }
WEAK int SerialDriver::ComRxCount(int, int& err) { err = 0; return 0; }
// Nothing is ever queued, so a caller waiting for the queue to empty finds it empty on the first
// look.
WEAK void SerialDriver::ComTxStatus(int, int& sent, int& queued, int& err) { sent = queued = err = 0; }
// The braces set only the first element to 1; the other seven become 0.
WEAK std::array<int, 8> SerialDriver::ComModemStatus(int, int& err) { err = 0; return {1}; }
WEAK void SerialDriver::ComSuspend(int, int& err) { err = 0; }
WEAK void SerialDriver::ComResume(int, int& err) { err = 0; }
WEAK void SerialDriver::ComClose(int, int& err) { err = 0; }
WEAK void SerialDriver::UsePs2Table() {}
WEAK void SerialDriver::Pump() {}
WEAK platform::Watch SerialDriver::WaitWatch() const { return {}; }
WEAK bool SerialDriver::CarrierLost() const { return false; }
WEAK void SerialDriver::DropCarrier() {}
}  // namespace drivers

namespace game {
// The one procedure in this group that changes the VisitState: QuitState is set because no play
// takes place, and the caller learns that from the state rather than from a return value.
WEAK void PlayDay(door::Door&, VisitState& v) { v.QuitState = 1; }
WEAK void DrawFrame(door::Door&) {}
WEAK void DrawCardBacks(door::Door&, VisitState&) {}
WEAK void DrawSidePanel(door::Door&, VisitState&, int) {}
WEAK void DrawHelpPanel(door::Door&) {}
WEAK void TakeCard(VisitState&, int) {}
WEAK void BuildCardFace(VisitState&) {}
WEAK void DrawCard(door::Door&, VisitState&) {}
WEAK void ShowTitle(door::Door&) {}
WEAK void DrawLogo(door::Door&) {}
WEAK void ShowInstructions(door::Door&) {}
WEAK void TopFifteenView(door::Door&, VisitState&) {}
// 31 for every month, the same length as the day marks from BuildDayMarks and PlayerRecord::Empty,
// so a loop over the days stays within those strings.
WEAK int DaysInMonth(int, int) { return 31; }
WEAK std::string BuildDayMarks(int, int) { return std::string(31, '0'); }
WEAK void MarkDayPlayed(VisitState&) {}
WEAK int CountDaysPlayed(const std::string&) { return 0; }
WEAK void ClearMessageLine(door::Door&, int) {}
WEAK bool TurnUsed(const std::string&, const std::string&, const std::string&, int) { return false; }
// Ends the day without a save, which fits SaveDay below writing nothing.
WEAK DayEnd EndOfDay(door::Door&, VisitState&) { return DayEnd::kEndWithoutSaving; }
WEAK void Ending(door::Door&, VisitState&) {}
WEAK void SaveDay(door::Door&, VisitState&) {}
WEAK void WriteBulletins(door::Door&, VisitState&) {}
WEAK void ShowScores(door::Door&, const VisitState&) {}
WEAK std::vector<std::string> PlainBulletinLines(const VisitState&) { return {}; }
WEAK std::vector<std::string> ColourBulletinLines(const VisitState&) { return {}; }
// The name is padded to a fixed width: 10 characters of "No One Yet" and 15 blanks make 25. The
// given date fills both date fields, and the 31 zeros mark no day as played.
WEAK PlayerRecord PlayerRecord::Empty(const std::string& date) {
  return {std::string("No One Yet") + std::string(15, ' '), date, 0, 0, date, std::string(31, '0')};
}
// The length is 84 bytes whatever the record holds, so code that relies on the record size still
// works.
WEAK std::string EncodeRecord(const PlayerRecord&) { return std::string(84, '\0'); }
WEAK PlayerRecord DecodeRecord(const std::string&) { return {}; }
// Like the load, save and new-month calls below, it reports success without touching the disk or
// the table, so callers take their normal path.
WEAK bool CreatePlayerFile(const std::string&, const std::string&) { return true; }
WEAK bool LoadPlayerTable(const std::string&, PlayerTable&) { return true; }
WEAK void SortPlayerTable(PlayerTable&) {}
WEAK bool SavePlayerTable(const std::string&, PlayerTable&, const std::string&, const PlayerRecord&) { return true; }
WEAK bool StartNewMonth(const std::string&, const PlayerTable&, const std::string&) { return true; }
// The result alone cannot tell whether the caller was found, since a row comes back either way;
// found must be tested. FindCallerRow gives the same row, so the two lookups agree.
WEAK int FindCallerAtStart(const PlayerTable&, const std::string&, bool& found) { found = false; return 2; }
WEAK int FindCallerRow(const PlayerTable&, const std::string&) { return 2; }
}  // namespace game
