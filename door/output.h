// The answer being written, to both sides at once: the bytes for the caller
// are gathered here until the door flushes them to the line, and the same
// bytes go into the local window through the local screen's ANSI parser, so
// that what the caller's terminal and the sysop's screen are sent cannot
// differ. Colours are the one thing each side gets in its own form: the
// caller an SGR sequence (none at all for a plain-text caller), the local
// window the PC attribute itself (the sysop sees colour even beside a
// plain-text caller, and a blinking colour on a bright background, which
// SGR cannot say, shows as it is).
//
// Whether a byte may be written at all (a door that is ending drops its
// output) is the Writer's decision (door/writer.h); this part writes what it
// is given.
#pragma once

#include <string>
#include <string_view>

#include "door/door_session.h"

namespace drivers {
class LocalScreen;
}

namespace door {

class Output {
 public:
  // `screen` and `session` must outlive the output. The session tells
  // local mode (LineMode::kLocal: nothing is gathered for a line). The local
  // side is the main window (window 1), the model of the caller's screen.
  Output(drivers::LocalScreen& screen, const DoorSession& session)
      : screen_(screen), session_(session) {
    // Room for a whole screen of colour text at once: it is gathered a
    // character at a time.
    caller_.reserve(4096);
  }

  // The same bytes to the caller and to the local window.
  void Both(std::string_view bytes);
  // Bytes for the caller only (colour sequences, the caller's bell).
  void Caller(std::string_view bytes);
  // Bytes for the local window only (the sysop's notes, the local bell).
  void Local(std::string_view bytes);
  // The local window's attribute for a PC foreground and background.
  void LocalColour(int foreground, int background);

  // What has been gathered for the caller since the last Clear.
  std::string_view Gathered() const { return caller_; }
  void Clear() { caller_.clear(); }

 private:
  drivers::LocalScreen& screen_;
  const DoorSession& session_;
  std::string caller_;
};

}  // namespace door
