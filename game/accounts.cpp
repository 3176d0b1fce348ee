// The accounts file: names as CARDIX.DAT stores them, yescrypt hashes
// (platform/password_hash.h), enrolments under a lock and written whole.
#include "game/accounts.h"

#include "platform/new_files.h"
#include "platform/password_hash.h"
#include "text/text_helpers.h"

namespace game {

namespace {

// Far more than any board's players (about 100 bytes a line).
constexpr size_t kMaxFileBytes = size_t{64} << 20;

// The name of a line "NAME:HASH", or "" for a line that is no account.
std::string_view LineName(std::string_view line, std::string_view* hash = nullptr) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (hash) *hash = line.substr(colon + 1);
  return line.substr(0, colon);
}

// The hash of `name`'s line in `bytes`; false when there is none.
bool FindAccount(const std::string& bytes, const std::string& name, std::string* hash) {
  for (const std::string& line : platform::SplitTextLines(bytes)) {
    std::string_view h;
    if (LineName(line, &h) == name) {
      if (hash) *hash = std::string(h);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string AccountName(std::string_view typed) {
  std::string name;
  for (char c : typed) {
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  if (!name.empty() && name.back() == ' ') name.pop_back();
  return text::UpperCase(name);
}

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "A name cannot be empty.";
  if (name.size() > kAccountNameWidth)
    return "A name can have at most " + std::to_string(kAccountNameWidth) + " characters.";
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || b == 255) return "A name cannot hold control characters.";
    if (c == '[' || c == ']' || c == ':') return "A name cannot hold [, ] or :.";
  }
  if (text::UpperCase(name.substr(0, 6)) == "NO ONE") return "That name is not available.";
  return "";
}

std::string PasswordProblem(std::string_view password) {
  if (password.size() < kMinPasswordLength)
    return "A password needs at least " + std::to_string(kMinPasswordLength) + " characters.";
  if (password.size() > kMaxPasswordLength)
    return "A password can have at most " + std::to_string(kMaxPasswordLength) + " characters.";
  return "";
}

Accounts::Accounts(std::string path, platform::LockPause pause)
    : path_(std::move(path)), pause_(std::move(pause)) {}

bool Accounts::Read(std::string& bytes) const {
  std::string path = platform::ResolvePath(path_);
  if (auto read = platform::ReadWholeFile(path, kMaxFileBytes)) {
    bytes = std::move(*read);
    return true;
  }
  bytes.clear();
  return !platform::NameTaken(path);
}

Accounts::Check Accounts::Verify(const std::string& name, std::string_view password) const {
  std::string bytes, hash;
  if (!Read(bytes)) return Check::kFailed;
  if (!FindAccount(bytes, name, &hash)) return Check::kUnknown;
  return platform::PasswordMatches(password, hash) ? Check::kGood : Check::kWrong;
}

bool Accounts::Exists(const std::string& name) const {
  std::string bytes;
  return Read(bytes) && FindAccount(bytes, name, nullptr);
}

Accounts::Enrolment Accounts::Enrol(const std::string& name, std::string_view password) {
  if (!NameProblem(name).empty() || !PasswordProblem(password).empty()) return Enrolment::kFailed;
  // The hash is worked out before the lock is taken: it takes a while, and
  // other enrolments need not wait for it.
  std::string hash = platform::HashPassword(password);
  if (hash.empty()) return Enrolment::kFailed;
  platform::FileLock lock(platform::ResolvePath(path_) + ".LCK", pause_, path_);
  if (!lock.held()) return Enrolment::kFailed;
  std::string bytes;
  if (!Read(bytes)) return Enrolment::kFailed;
  if (FindAccount(bytes, name, nullptr)) return Enrolment::kTaken;
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  bytes += name + ":" + hash + "\n";
  // Readable by the door's user and group (the socket units' calls and the
  // SSH players' account share the game directory's group), by no one
  // else, unless the sysop has given the file another mode, which a
  // replacement keeps.
  if (!platform::ReplaceFileAtomically(path_, bytes, "", platform::Durability::kSynced, 0660))
    return Enrolment::kFailed;
  return Enrolment::kDone;
}

}  // namespace game
