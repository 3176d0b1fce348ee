// The pipe caller and the probes for the drivers.
#include "tests/support/caller_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/door_parts.h"

namespace testing_support {

namespace {
// Resetting to -1 makes a repeat close harmless, as when the destructor runs after HangUp().
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}
}  // namespace

// If the second pipe fails, the first stays open until the destructor closes it; the caller's read
// end is made non-blocking so that ReadAvailable() can drain it without waiting.
PipeCaller::PipeCaller() {
  if (::pipe(to_door_) != 0 || ::pipe(from_door_) != 0) return;
  ::fcntl(from_door_[0], F_SETFL, ::fcntl(from_door_[0], F_GETFL) | O_NONBLOCK);
}

PipeCaller::~PipeCaller() {
  for (int* fd : {&to_door_[0], &to_door_[1], &from_door_[0], &from_door_[1]}) CloseFd(*fd);
}

void PipeCaller::Attach(testing_support::TestDoor& door, platform::Clock& clock,
                        int stall_seconds) {
  drivers::LineOptions options;
  options.kind = drivers::LineOptions::Kind::kStdio;
  options.stdin_fd = to_door_[0];
  options.stdout_fd = from_door_[1];
  options.stall_seconds = stall_seconds;
  auto line = std::make_unique<drivers::SerialDriver>(options, clock);
  int err = 0;
  line->ComOpen(1, 2400, 0, 1, 8, err);
  door.AttachLine(std::move(line));
}

// Reads until the pipe is empty, at end of file or in error; an interrupted read is tried again.
std::string PipeCaller::ReadAvailable() {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(from_door_[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return out;
  }
}

// Pumping alternates with reading because a full pipe would otherwise keep the driver's queue from
// emptying. The pass limit ends the loop if the queue never drains; without a line, one pass is
// enough.
std::string PipeCaller::Received(testing_support::TestDoor& door) {
  door.Link().Flush();
  std::string out;
  drivers::SerialDriver* line = door.Link().Line();
  for (int pass = 0; pass < 10000; ++pass) {
    if (line) line->Pump();
    out += ReadAvailable();
    int sent = 0, queued = 0, err = 0;
    if (line) line->ComTxStatus(1, sent, queued, err);
    if (!line || err != 0 || queued == 0) break;
  }
  return out + ReadAvailable();
}

void PipeCaller::Type(const std::string& bytes) {
  (void)!::write(to_door_[1], bytes.data(), bytes.size());
}

// Closes only the typing end, so output from the door can still be read afterwards.
void PipeCaller::HangUp() {
  CloseFd(to_door_[1]);
}

}  // namespace testing_support
