// The game's door: each procedure handed to the part that does it.
#include "door/door.h"

#include <utility>

#include "door/door_parts.h"
#include "door/door_startup.h"

namespace door {

// Forwards each call the game makes to the part in DoorParts that carries it out. The Door holds
// no state beyond the reference to those parts, so what one call changes there is seen by the
// next. Text goes through the writer or the input part, bytes and idling through the link, and the
// reason to end is kept in the ending part until a wait acts on it.
void Door::ShowLiteral(std::string_view text) {
  parts_.writer.ShowLiteral(text);
}

// Goes to the input part, as the two coloured forms do, while ShowLiteral and NewLines go to the
// writer.
void Door::PrintLine(const std::string& text, int line_ends) {
  parts_.input.PrintLine(text, line_ends);
}

void Door::PrintColor(const std::string& text, int beep, int line_ends, int foreground) {
  parts_.input.PrintColor(text, beep, line_ends, foreground);
}

void Door::PrintMulticolor(const std::string& text, int beep, int line_ends, int start_colour) {
  parts_.input.PrintMulticolor(text, beep, line_ends, start_colour);
}

void Door::NewLines(int n) {
  parts_.writer.NewLines(n);
}

void Door::ClearScreen() {
  parts_.writer.ClearScreen();
}

void Door::MoveCursor(int& row, int& col) {
  parts_.writer.MoveCursor(row, col);
}

// Takes copies, so constants can be passed and the caller's own variables stay as they were,
// unlike MoveCursor with its references.
void Door::MoveCursorTo(int row, int col) {
  parts_.writer.MoveCursor(row, col);
}

void Door::Beep() {
  parts_.writer.Beep();
}

void Door::PrintLocal(const std::string& text, int line_end) {
  parts_.writer.PrintLocal(text, line_end);
}

void Door::SetLocalColor(int foreground, int background) {
  parts_.writer.SetLocalColor(foreground, background);
}

void Door::Flush() {
  parts_.link.Flush();
}

std::string Door::InputField(const std::string& prompt, int lines, int maximum, int colour) {
  return parts_.input.InputField(prompt, lines, maximum, colour);
}

std::string Door::WaitForKey(bool discard_waiting, bool arrows) {
  return parts_.input.WaitForKey(discard_waiting, arrows);
}

void Door::WaitSeconds(double n) {
  parts_.input.WaitSeconds(n);
}

// Goes straight to the link, not through the input part as WaitSeconds does.
void Door::Idle(double max_seconds, bool for_key, int wake_fd) {
  parts_.link.Idle(max_seconds, for_key, wake_fd);
}

void Door::FlushBeforeFileWork() {
  // Must come first: it leaves by an exception when the visit is to end, and then the release
  // below is not reached from here.
  parts_.input.AtWait();
  parts_.log.Release();
}

void Door::AtWait() {
  parts_.input.AtWait();
}

std::string Door::RemoteKey() {
  return parts_.link.RemoteKey();
}

void Door::OfferTelnetOptions() {
  parts_.link.OfferTelnetOptions();
}

void Door::SetLineUtf8(bool on) {
  parts_.link.SetLineUtf8(on);
}

std::string Door::MorePrompt(const std::string& op, const std::string& in) {
  return parts_.prompts.MorePrompt(op, in);
}

float Door::ComputeMinutesLeft() {
  return parts_.time.MinutesLeft();
}

void Door::TimeWarnings(float minutes) {
  parts_.texts.TimeWarnings(minutes);
}

// Declared [[noreturn]], so Run has to leave by throwing; returning from here would be undefined
// behaviour.
void Door::CloseDoor() {
  parts_.close.Run();
}

// Uses a temporary Startup over the same parts, and like CloseDoor it must not return.
void Door::RefuseCall(const std::string& to_caller, const std::string& why, double delay) {
  Startup(parts_).RefuseCall(to_caller, why, delay);
}

void Door::SetBeforeClose(std::function<void()> task) {
  parts_.close.SetBeforeClose(std::move(task));
}

void Door::SetEndReason(const std::string& why) {
  parts_.ending.SetWhy(why);
}

bool Door::Terminating() const {
  return parts_.ending.Terminating();
}

bool Door::Closing() const {
  return parts_.ending.Closing();
}

EndReason Door::PendingEnd() const {
  return parts_.ending.Pending();
}

DoorSession& Door::Session() {
  return parts_.session;
}

platform::Clock& Door::Clock() {
  return parts_.clock;
}

const CommandLine& Door::Options() const {
  return parts_.options;
}

ConfigLines& Door::Config() {
  return parts_.config;
}

// Empties the lines without destroying the object, so a reference from Config() stays valid and
// its Next() then gives nothing.
void Door::CloseConfig() {
  parts_.config.Clear();
}

SysopLog& Door::Log() {
  return parts_.log;
}

}  // namespace door
