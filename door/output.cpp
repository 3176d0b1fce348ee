// The two sides of an answer: the caller's gathered bytes and the local window.
#include "door/output.h"

#include "drivers/local_screen.h"

namespace door {

namespace {
constexpr int kMainWindow = 1;  // rows 1 to 23: what the caller's screen shows
}  // namespace

void Output::Both(std::string_view bytes) {
  Caller(bytes);
  Local(bytes);
}

void Output::Caller(std::string_view bytes) {
  if (session_.PortSpeed != 1) caller_.append(bytes);
}

void Output::Local(std::string_view bytes) {
  int err = 0;
  screen_.WinWrite(kMainWindow, bytes, err);
}

void Output::LocalColour(int foreground, int background) {
  int err = 0;
  screen_.WinSetAttribute(kMainWindow, drivers::ColorAttribute(foreground, background), err);
}

}  // namespace door
