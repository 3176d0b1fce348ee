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
  if (session_.Line == LineMode::kRemote) caller_.append(bytes);
}

void Output::Local(std::string_view bytes) {
  screen_.WinWrite(kMainWindow, bytes);
}

void Output::LocalColour(int foreground, int background) {
  screen_.WinSetAttribute(kMainWindow, drivers::ColorAttribute(foreground, background));
}

}  // namespace door
