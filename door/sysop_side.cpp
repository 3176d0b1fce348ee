// The sysop's side (door/sysop_side.h): sysop keys, the shell (F5) with
// GL40.BSV, and the screen picture.
#include "door/sysop_side.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "door/caller_link.h"
#include "door/texts.h"
#include "door/writer.h"
#include "drivers/com_port.h"
#include "drivers/local_console.h"
#include "drivers/local_screen.h"
#include "drivers/serial.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "text/text_helpers.h"

namespace door {

using text::WholeWithin;

namespace {

constexpr char kScreenFile[] = "GL40.BSV";
constexpr unsigned char kScreenFileMark = 0xFD;
constexpr int kScreenBytes = 4000;
constexpr size_t kScreenFileHeader = 7;
constexpr char kEsc = 27;
constexpr int kScanF10 = 68;
// Where GL40.BSV says the screen came from: the colour text screen's segment.
constexpr int kVideoSegment = 0xB800;
// The main window, rows 1 to 23: the caller's screen.
constexpr int kMainWindow = 1;

// A note for the sysop alone: written over the last status row, which the
// next status line redraws, so that the caller's picture on the local
// screen stays as the caller has it.
void LocalNotice(drivers::LocalScreen& screen, const std::string& text) {
  int row = 1, col = 1;
  screen.WinGetCursor(kMainWindow, row, col);
  unsigned char attribute = screen.WinGetAttribute(2);
  screen.WinSetAttribute(2, drivers::ColorAttribute(14, 4));
  screen.WinSetCursor(2, 25, 1);
  // Column 80 is left alone: a character there would scroll the window.
  std::string line = " " + text;
  line.resize(drivers::kScreenCols - 1, ' ');
  screen.WinWrite(2, line);
  screen.WinSetAttribute(2, attribute);
  screen.WinSetCursor(kMainWindow, row, col);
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
  const auto& cells = std::as_const(screen_).Cells();
  picture.cells.reserve(2 * kPictureRows * drivers::kScreenCols);
  for (int i = 0; i < kPictureRows * drivers::kScreenCols; ++i) {
    picture.cells += static_cast<char>(cells[static_cast<size_t>(i)].ch);
    picture.cells += static_cast<char>(cells[static_cast<size_t>(i)].attr);
  }
  screen_.WinGetCursor(1, picture.row, picture.col);
  picture.foreground = parts_.writer.Foreground();
  picture.background = parts_.writer.Background();
  return picture;
}

void SysopSide::RepaintFrom(const ScreenPicture& picture) {
  if (ending_.Muted() || picture.cells.size() != 2u * kPictureRows * drivers::kScreenCols) return;
  auto cell = [&](int row, int col) {
    const size_t at = 2 * static_cast<size_t>((row - 1) * drivers::kScreenCols + (col - 1));
    return drivers::Cell{static_cast<unsigned char>(picture.cells[at]),
                         static_cast<unsigned char>(picture.cells[at + 1])};
  };
  auto& cells = screen_.Cells();
  for (int row = 1; row <= kPictureRows; ++row)
    for (int col = 1; col <= drivers::kScreenCols; ++col)
      cells[static_cast<size_t>((row - 1) * drivers::kScreenCols + (col - 1))] = cell(row, col);

  if (session_.Graphics != GraphicsMode::kPlain && session_.Line == LineMode::kRemote) {
    // Cleared in white on black; each row then up to its last cell that
    // differs from a cleared one, a colour sequence where the colour changes.
    std::string out = Writer::AnsiColor(7, 0) + "\f";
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
          out += Writer::AnsiColor(attribute & 0x0F, (attribute >> 4) & 0x07);
          if (attribute & 0x80) out += std::string{kEsc, '[', '5', 'm'};
        }
        out += static_cast<char>(c.ch == 0 ? ' ' : c.ch);
      }
    }
    out += std::string{kEsc, '['} + std::to_string(picture.row) + ";" +
           std::to_string(picture.col) + "f";
    parts_.writer.SendRemote(out);
  }
  screen_.WinSetCursor(1, picture.row, picture.col);
  parts_.writer.SendRemote(parts_.writer.SetColor(picture.foreground, picture.background));
  parts_.writer.StatusLine();
}

SysopAct SysopSide::SysopKey(const std::string& key, double& key_deadline) {
  if (key.size() != 2 || key[0] != '\0') return SysopAct::kNone;
  DoorSession& s = session_;
  auto toggle = [](bool& flag) { flag = !flag; };
  switch (static_cast<unsigned char>(key[1])) {
    case 61:  // F3
      toggle(s.PrinterOn);
      parts_.writer.StatusLine();
      break;
    case 62:  // F4: also the local beep
      toggle(s.PageBell);
      parts_.writer.StatusLine();
      break;
    case 63:  // F5: the shell sets the deadline anew when it has run
      DosShell(key_deadline);
      break;
    case 65:  // F7
      toggle(s.CallerAlarm);
      parts_.writer.StatusLine();
      break;
    case 66:  // F8: the field tells the caller and its wait ends the call
      return SysopAct::kSendBack;
    case 45:  // Alt-X
      toggle(s.SysopExit);
      s.SysopNext = false;
      parts_.writer.StatusLine();
      break;
    case 49:  // Alt-N
      toggle(s.SysopNext);
      s.SysopExit = false;
      parts_.writer.StatusLine();
      break;
    default:
      return SysopAct::kNone;
  }
  return SysopAct::kDone;
}

SysopAct SysopSide::SysopKeyAtWait(const std::string& key, double& key_deadline) {
  if (key.size() != 2 || key[0] != '\0') return SysopAct::kNone;
  switch (static_cast<unsigned char>(key[1])) {
    case kScanF10:
      return SysopAct::kChat;
    case 61:  // F3
    case 62:  // F4
    case 63:  // F5
    case 65:  // F7
    case 66:  // F8
    case 45:  // Alt-X
    case 49:  // Alt-N
      return SysopKey(key, key_deadline);
    default:
      return SysopAct::kNone;
  }
}

void SysopSide::SaveScreen() {
  std::string bytes;
  bytes.reserve(kScreenFileHeader + kScreenBytes);
  bytes += static_cast<char>(kScreenFileMark);
  PutLittleEndian16(bytes, kVideoSegment);
  PutLittleEndian16(bytes, 0);
  PutLittleEndian16(bytes, kScreenBytes);
  for (const drivers::Cell& cell : std::as_const(screen_).Cells()) {
    bytes += static_cast<char>(cell.ch);
    bytes += static_cast<char>(cell.attr);
  }
  // A file that cannot be written changes nothing: the buffer in memory is
  // still the screen, and RestoreScreen keeps it.
  (void)platform::ReplaceFileAtomically(platform::ResolvePath(kScreenFile), bytes);
}

void SysopSide::RestoreScreen() {
  const std::string path = platform::ResolvePath(kScreenFile);
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  // Only a file in the layout SaveScreen writes, for this screen, is put
  // back; anything else leaves the screen in memory as it is.
  if (bytes && bytes->size() >= kScreenFileHeader + kScreenBytes &&
      static_cast<unsigned char>((*bytes)[0]) == kScreenFileMark &&
      GetLittleEndian16(*bytes, 1) == kVideoSegment && GetLittleEndian16(*bytes, 3) == 0 &&
      GetLittleEndian16(*bytes, 5) == kScreenBytes) {
    auto& cells = screen_.Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      cells[i].ch = static_cast<unsigned char>((*bytes)[kScreenFileHeader + 2 * i]);
      cells[i].attr = static_cast<unsigned char>((*bytes)[kScreenFileHeader + 2 * i + 1]);
    }
  }
  platform::RemoveFile(path);
}

void SysopSide::DosShell(double& key_deadline) {
  // The shell is the sysop's, switched on by the SHELL keyword: a BBS may
  // run a remote caller on what looks like the local keyboard, and no caller
  // may ever reach a shell.
  if (!options_.shell) {
    LocalNotice(screen_, "Shell is off: start Cardix with the keyword SHELL to allow it.");
    return;
  }
  if (!parts_.link.LocalTerminal()) {
    LocalNotice(screen_, "No shell: there is no local terminal.");
    return;
  }

  // The screen file holds the caller's screen as it was before the shell's
  // message; what it holds when the shell ends is put back on both sides.
  const ScreenPicture before = TakePicture();
  SaveScreen();
  parts_.writer.NewLines(2);
  parts_.texts.PrintColor("Sysop has exited to DOS, please wait...", 0, 1, 11);
  // Let the message reach the caller before the line is parked; a caller
  // lost meanwhile ends the call in the field's wait instead.
  parts_.link.Drain();
  if (ending_.Pending() != EndReason::kNone) {
    platform::RemoveFile(platform::ResolvePath(kScreenFile));
    return;
  }
  const bool line_open = parts_.link.Line() && session_.Line == LineMode::kRemote;
  const int port = WholeWithin<int>(session_.ComPort);
  if (line_open) drivers::ComPort(*parts_.link.Line(), port).Suspend();
  parts_.link.Console()->Suspend();
  const int status = platform::RunShell();
  parts_.link.Console()->Resume();
  if (line_open) drivers::ComPort(*parts_.link.Line(), port).Resume();
  // A file lost or spoiled meanwhile leaves the screen as it was before.
  auto& cells = screen_.Cells();
  for (size_t i = 0; i < before.cells.size() / 2; ++i)
    cells[i] = drivers::Cell{static_cast<unsigned char>(before.cells[2 * i]),
                             static_cast<unsigned char>(before.cells[2 * i + 1])};
  RestoreScreen();
  ScreenPicture picture = TakePicture();
  picture.row = before.row;
  picture.col = before.col;
  picture.foreground = before.foreground;
  picture.background = before.background;
  parts_.writer.NewLines(2);
  parts_.texts.PrintColor("Thank you for waiting!", 0, 1, 11);
  RepaintFrom(picture);
  if (status < 0) LocalNotice(screen_, "The shell could not be started.");
  key_deadline = std::floor(clock_.SecondsSinceMidnight()) + session_.InactivitySeconds;
}

}  // namespace door
