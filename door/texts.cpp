// The texts the caller is shown (door/texts.h): the reading of colour codes
// and macros, and the time told before a colour text.
#include "door/texts.h"

#include "door/caller_time.h"
#include "door/colour_codes.h"
#include "door/writer.h"

namespace door {

namespace {

// The colour after c in the bright cycle 9 -> 11 -> 10 -> 14 -> 12 -> 13 -> 9;
// the other colours stay as they are.
int ColorCycle(int c) {
  static constexpr char kCycle[] = "ABCDEFGHILOKNJMP";
  return c >= 0 && c <= 15 ? kCycle[c] - 'A' : c;
}

}  // namespace

// What each piece of a text does.
struct Texts::Reader {
  Texts& texts;
  PagePrompts* pages;

  void Text(std::string_view run) { texts.writer_.SendBoth(run); }
  void Colour(int background, int foreground) {
    texts.writer_.SendRemote(texts.writer_.SetColor(foreground, background));
  }
  void Blink() { texts.writer_.Blink(); }
  void Inverse() { texts.writer_.Inverse(); }
  void Normal() { texts.writer_.Normal(); }
  void Macro(std::string_view macro) {
    Writer& out = texts.writer_;
    std::string value;
    if (macro == "@BEEP@") {
      out.Beep();
    } else if (macro == "@CLS@") {
      out.ClearScreen();
    } else if (macro == "@MORE@") {
      if (pages) pages->AskMore();
    } else if (macro == "@WAIT@") {
      if (pages) pages->AskWait();
    } else {
      value = texts.MacroValue(macro);
    }
    // Every macro ends with its value written ("" for one that acts), which
    // puts the local cursor back where the text goes on.
    out.SendBoth(value);
  }
};

void Texts::ShowText(const std::string& text, PagePrompts* pages) {
  if (writer_.Muted()) return;
  writer_.StatusLine();
  Reader reader{*this, pages};
  ReadColourCodes(text, reader);
}

void Texts::PrintLine(const std::string& text, int line_ends, PagePrompts* pages) {
  ShowText(text, pages);
  if (line_ends > 0) writer_.NewLines(line_ends);
}

void Texts::PrintColor(const std::string& text, int beep, int line_ends,
                       std::optional<int> foreground, PagePrompts* pages) {
  if (writer_.Muted()) return;
  if (foreground) writer_.SendRemote(writer_.SetColor(*foreground, writer_.Background()));
  CheckTime();
  ShowText(text, pages);
  if (beep == 1) writer_.Beep();
  if (line_ends > 0) writer_.NewLines(line_ends);
}

void Texts::PrintColorUnchecked(const std::string& text, int beep, int line_ends, int foreground) {
  if (writer_.Muted()) return;
  writer_.SendRemote(writer_.SetColor(foreground, writer_.Background()));
  ShowText(text);
  if (beep == 1) writer_.Beep();
  if (line_ends > 0) writer_.NewLines(line_ends);
}

void Texts::PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour,
                            PagePrompts* pages) {
  int c = start_colour;
  for (char ch : text) {
    c = ColorCycle(c);
    PrintColor(std::string(1, ch), 0, 0, c, pages);
  }
  if (line_ends > 0) writer_.NewLines(line_ends);
  if (beep == 1) writer_.Beep();
}

void Texts::CheckTime() {
  Tell(time_.Check());
}

void Texts::TimeWarnings(float minutes) {
  Tell(time_.NoticeAt(minutes));
}

void Texts::Tell(TimeNotice notice) {
  const char* warning = notice == TimeNotice::kFiveMinutes    ? "You have 5 minutes remaining."
                        : notice == TimeNotice::kThreeMinutes ? "You have 3 minutes remaining."
                        : notice == TimeNotice::kOneMinute    ? "You have 1 minute remaining."
                                                              : nullptr;
  if (warning) {
    writer_.NewLines(1);
    PrintColorUnchecked(warning, 1, 1, 12);
  } else if (notice == TimeNotice::kTimeUp) {
    writer_.NewLines(2);
    PrintColorUnchecked("Sorry, but your time is up!", 1, 1, 12);
    ending_.TimeUp();  // after the text: the time up mutes what follows
  }
}

}  // namespace door
