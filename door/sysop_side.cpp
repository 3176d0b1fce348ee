// The sysop's side (door/sysop_side.h): sysop keys, the chat with the caller
// (inside InputField), the shell (F5) with GL40.BSV, and the screen picture.
#include "door/sysop_side.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "door/door.h"
#include "door/time_limits.h"
#include "drivers/host.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"

namespace door {

namespace {

constexpr char kScreenFile[] = "GL40.BSV";
constexpr unsigned char kScreenFileMark = 0xFD;
constexpr int kScreenBytes = 4000;
constexpr size_t kScreenFileHeader = 7;
constexpr char kEsc = 27;
constexpr int kScanF10 = 68;

// A note for the sysop alone: written over the last status row, which the
// next status line redraws, so that the caller's picture on the local
// screen stays as the caller has it.
void LocalNotice(drivers::LocalScreen& screen, int active_window, const std::string& text) {
  int err = 0, row = 1, col = 1;
  screen.WinGetCursor(active_window, row, col, err);
  unsigned char attribute = screen.WinGetAttribute(2);
  screen.WinSetAttribute(2, drivers::ColorAttribute(14, 4), err);
  screen.WinSetCursor(2, 25, 1, err);
  // Column 80 is left alone: a character there would scroll the window.
  std::string line = " " + text;
  line.resize(drivers::kScreenCols - 1, ' ');
  screen.WinWrite(2, line, err);
  screen.WinSetAttribute(2, attribute, err);
  screen.WinSetCursor(active_window, row, col, err);
}

void PutLittleEndian16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

int GetLittleEndian16(const std::string& in, size_t at) {
  return static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8);
}

}  // namespace

namespace {
constexpr int kPictureRows = 23;  // the caller's part of the local screen
}  // namespace

SysopSide::ScreenPicture SysopSide::TakePicture() const {
  ScreenPicture picture;
  const auto& cells = std::as_const(Screen()).Cells();
  picture.cells.reserve(2 * kPictureRows * drivers::kScreenCols);
  for (int i = 0; i < kPictureRows * drivers::kScreenCols; ++i) {
    picture.cells += static_cast<char>(cells[static_cast<size_t>(i)].ch);
    picture.cells += static_cast<char>(cells[static_cast<size_t>(i)].attr);
  }
  int err = 0;
  Screen().WinGetCursor(1, picture.row, picture.col, err);
  picture.foreground = door_.Session().CurrentForeground;
  picture.background = door_.Session().CurrentBackground;
  return picture;
}

void SysopSide::RepaintFrom(const ScreenPicture& picture) {
  if (door_.Muted() || picture.cells.size() != 2u * kPictureRows * drivers::kScreenCols) return;
  auto cell = [&](int row, int col) {
    const size_t at = 2 * static_cast<size_t>((row - 1) * drivers::kScreenCols + (col - 1));
    return drivers::Cell{static_cast<unsigned char>(picture.cells[at]),
                         static_cast<unsigned char>(picture.cells[at + 1])};
  };
  auto& cells = Screen().Cells();
  for (int row = 1; row <= kPictureRows; ++row)
    for (int col = 1; col <= drivers::kScreenCols; ++col)
      cells[static_cast<size_t>((row - 1) * drivers::kScreenCols + (col - 1))] = cell(row, col);

  if (door_.Session().Graphics != GraphicsMode::kPlain && door_.Session().PortSpeed != 1) {
    // Cleared in white on black; each row then up to its last cell that
    // differs from a cleared one, a colour sequence where the colour changes.
    std::string out = Door::AnsiColor(7, 0) + "\f";
    for (int row = 1; row <= kPictureRows; ++row) {
      int last = drivers::kScreenCols;
      while (last > 0) {
        const drivers::Cell c = cell(row, last);
        if (!((c.ch == ' ' || c.ch == 0) && (c.attr & 0xF0) == 0)) break;
        --last;
      }
      if (last == 0) continue;
      out += std::string{kEsc, '['} + std::to_string(row) + ";1f";
      int attribute = -1;
      for (int col = 1; col <= last; ++col) {
        const drivers::Cell c = cell(row, col);
        if (c.attr != attribute) {
          attribute = c.attr;
          out += Door::AnsiColor(attribute & 0x0F, (attribute >> 4) & 0x07);
          if (attribute & 0x80) out += std::string{kEsc, '[', '5', 'm'};
        }
        out += static_cast<char>(c.ch == 0 ? ' ' : c.ch);
      }
    }
    out += std::string{kEsc, '['} + std::to_string(picture.row) + ";" +
           std::to_string(picture.col) + "f";
    door_.SendRemote(out);
  }
  int err = 0;
  door_.Session().LocalWindow = 1;
  Screen().WinSetCursor(1, picture.row, picture.col, err);
  door_.SendRemote(door_.SetColor(picture.foreground, picture.background));
  door_.StatusLine();
}

drivers::LocalScreen& SysopSide::Screen() const {
  return door_.Screen();
}

bool SysopSide::TakeChatAtOnce() {
  return std::exchange(chat_at_once_, false);
}

void SysopSide::SysopKey(const std::string& key, double& key_deadline) {
  if (key.size() != 2 || key[0] != '\0') return;
  DoorSession& s = door_.Session();
  auto toggle = [](float& flag) { flag = flag == -1 ? 0 : -1; };
  switch (static_cast<unsigned char>(key[1])) {
    case 61:  // F3
      toggle(s.PrinterOn);
      door_.StatusLine();
      break;
    case 62:  // F4: also the local beep
      toggle(s.PageBell);
      door_.StatusLine();
      break;
    case 63:  // F5: the shell sets the deadline anew when it has run
      DosShell(key_deadline);
      break;
    case 65:  // F7
      toggle(s.CallerAlarm);
      door_.StatusLine();
      break;
    case 66:  // F8: the field's wait ends the call
      door_.NewLines(3);
      door_.PrintColor("Sysop requested you return to " + s.BoardName + "...", 1, 1, 12);
      door_.SetEndReason("the sysop sent the caller back (F8)");
      door_.RecordEnd(Door::EndReason::kSysop);
      break;
    case 45:  // Alt-X
      toggle(s.SysopExit);
      s.SysopNext = 0;
      door_.StatusLine();
      break;
    case 49:  // Alt-N
      toggle(s.SysopNext);
      s.SysopExit = 0;
      door_.StatusLine();
      break;
    default:
      break;
  }
}

bool SysopSide::SysopKeyAtWait(const std::string& key, double& key_deadline) {
  if (key.size() != 2 || key[0] != '\0') return false;
  switch (static_cast<unsigned char>(key[1])) {
    case kScanF10: {
      const ScreenPicture picture = TakePicture();
      door_.ClearScreen();
      chat_at_once_ = true;
      door_.InputField("", 0, 0, 7);
      chat_at_once_ = false;
      RepaintFrom(picture);
      // The caller was busy chatting: the wait for a key starts again.
      key_deadline =
          std::floor(door_.Clock().SecondsSinceMidnight()) + door_.Session().InactivitySeconds;
      return true;
    }
    case 61:  // F3
    case 62:  // F4
    case 63:  // F5
    case 65:  // F7
    case 66:  // F8
    case 45:  // Alt-X
    case 49:  // Alt-N
      SysopKey(key, key_deadline);
      return true;
    default:
      return false;
  }
}

void SysopSide::StartChat(ChatState& chat) {
  door_.NewLines(3);
  door_.PrintColor("Sysop started chat at " + door_.Clock().TimeOfDay().substr(0, 5), 0, 1, 15);
  door_.NewLines(1);
  std::string greeting =
      "Hello, " + door_.Session().UserName + ". This is " + door_.Session().SysopName + ". ";
  door_.PrintColor(greeting, 0, 0, 10);
  chat.saved_line = door_.Session().LastInput;
  chat.saved_maximum = chat.field_maximum;
  door_.Session().LastInput = greeting;
  chat.field_maximum = 0;
  chat.active = true;
  ++chats_running_;
  // The inactivity deadline stays where it was.
  chat.start_mark = std::floor(door_.Clock().SecondsSinceMidnight());
}

void SysopSide::CreditChatTime(ChatState& chat) {
  if (!chat.active) return;
  const float minutes = MinutesSince(chat.start_mark, door_.Clock().SecondsSinceMidnight());
  if (minutes <= 0) return;
  door_.CreditElapsedTime(chat.start_mark);
  // The seconds of a minute begun stay with the chat, to be credited when
  // it is full.
  chat.start_mark = std::fmod(chat.start_mark + 60.0 * minutes, 86400.0);
}

void SysopSide::LeaveChat(ChatState& chat) {
  if (!chat.active) return;
  CreditChatTime(chat);
  chat.active = false;
  --chats_running_;
}

void SysopSide::EndChat(ChatState& chat) {
  LeaveChat(chat);
  door_.NewLines(3);
  door_.PrintColor("Sysop ended chat at " + door_.Clock().TimeOfDay().substr(0, 5), 0, 1, 15);
  door_.Session().LastInput.clear();
  door_.NewLines(2);
  chat.field_maximum = chat.saved_maximum;
  door_.Session().LastInput = chat.saved_line;
  chat.saved_line.clear();
}

void SysopSide::ChatWordWrap() {
  int err = 0, row = 1, col = 1;
  Screen().WinGetCursor(1, row, col, err);
  std::string& line = door_.Session().LastInput;
  // The screen row holds the last col - 1 characters of the chat line. They
  // are the whole line, unless the greeting of two long names ran past the
  // edge and the line went on on the next row.
  const size_t shown = col > 1 ? static_cast<size_t>(col - 1) : 0;
  if (line.size() > shown) line = line.substr(line.size() - shown);
  size_t space = line.rfind(' ');
  if (space == std::string::npos) {
    // No word to carry over: the line ends where it is and the chat goes on
    // on a new one.
    line.clear();
    door_.NewLines(1);
    return;
  }
  const int position = static_cast<int>(space) + 1;  // also its screen column
  door_.ErasePromptFrom(position);
  door_.NewLines(1);
  line = line.substr(space + 1);
  door_.PrintColor(line, 0, 0, -5);
}

void SysopSide::SaveScreen() {
  std::string bytes;
  bytes.reserve(kScreenFileHeader + kScreenBytes);
  bytes += static_cast<char>(kScreenFileMark);
  PutLittleEndian16(bytes, door_.Session().VideoSegment);
  PutLittleEndian16(bytes, 0);
  PutLittleEndian16(bytes, kScreenBytes);
  for (const drivers::Cell& cell : std::as_const(Screen()).Cells()) {
    bytes += static_cast<char>(cell.ch);
    bytes += static_cast<char>(cell.attr);
  }
  // A file that cannot be written changes nothing: the buffer in memory is
  // still the screen, and RestoreScreen keeps it.
  (void)drivers::ReplaceFileAtomically(drivers::ResolvePath(kScreenFile), bytes);
}

void SysopSide::RestoreScreen() {
  const std::string path = drivers::ResolvePath(kScreenFile);
  std::optional<std::string> bytes = drivers::ReadWholeFile(path);
  // Only a file in the layout SaveScreen writes, for this screen, is put
  // back; anything else leaves the screen in memory as it is.
  if (bytes && bytes->size() >= kScreenFileHeader + kScreenBytes &&
      static_cast<unsigned char>((*bytes)[0]) == kScreenFileMark &&
      GetLittleEndian16(*bytes, 1) == (door_.Session().VideoSegment & 0xFFFF) &&
      GetLittleEndian16(*bytes, 3) == 0 && GetLittleEndian16(*bytes, 5) == kScreenBytes) {
    auto& cells = Screen().Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      cells[i].ch = static_cast<unsigned char>((*bytes)[kScreenFileHeader + 2 * i]);
      cells[i].attr = static_cast<unsigned char>((*bytes)[kScreenFileHeader + 2 * i + 1]);
    }
  }
  drivers::RemoveFile(path);
}

void SysopSide::DosShell(double& key_deadline) {
  // The shell is the sysop's, switched on by the SHELL keyword: a BBS may
  // run a remote caller on what looks like the local keyboard, and no caller
  // may ever reach a shell.
  if (!door_.Options().shell) {
    LocalNotice(Screen(), door_.Session().LocalWindow,
                "Shell is off: start Cardix with the keyword SHELL to allow it.");
    return;
  }
  if (!door_.Console() || !door_.Console()->HasTerminal()) {
    LocalNotice(Screen(), door_.Session().LocalWindow, "No shell: there is no local terminal.");
    return;
  }

  // The screen file holds the caller's screen as it was before the shell's
  // message; what it holds when the shell ends is put back on both sides.
  const ScreenPicture before = TakePicture();
  SaveScreen();
  door_.NewLines(2);
  door_.PrintColor("Sysop has exited to DOS, please wait...", 0, 1, 11);
  // Let the message reach the caller before the line is parked; a caller
  // lost meanwhile ends the call in the field's wait instead.
  door_.DrainOutput();
  if (door_.PendingEnd() != Door::EndReason::kNone) {
    drivers::RemoveFile(drivers::ResolvePath(kScreenFile));
    return;
  }
  const bool line_open = door_.Line() && door_.Session().PortSpeed != 1;
  const int port = static_cast<int>(door_.Session().ComPort);
  int err = 0;
  if (line_open) door_.Line()->ComSuspend(port, err);
  door_.Console()->Suspend();
  const int status = drivers::RunShell();
  door_.Console()->Resume();
  if (line_open) door_.Line()->ComResume(port, err);
  // A file lost or spoiled meanwhile leaves the screen as it was before.
  auto& cells = Screen().Cells();
  for (size_t i = 0; i < before.cells.size() / 2; ++i)
    cells[i] = drivers::Cell{static_cast<unsigned char>(before.cells[2 * i]),
                             static_cast<unsigned char>(before.cells[2 * i + 1])};
  RestoreScreen();
  ScreenPicture picture = TakePicture();
  picture.row = before.row;
  picture.col = before.col;
  picture.foreground = before.foreground;
  picture.background = before.background;
  door_.NewLines(2);
  door_.PrintColor("Thank you for waiting!", 0, 1, 11);
  RepaintFrom(picture);
  if (status < 0)
    LocalNotice(Screen(), door_.Session().LocalWindow, "The shell could not be started.");
  key_deadline =
      std::floor(door_.Clock().SecondsSinceMidnight()) + door_.Session().InactivitySeconds;
}

}  // namespace door
