// Password hashes through libxcrypt (crypt_gensalt_rn and crypt_rn with
// their own data blocks: nothing static is shared), and a password read
// without echo.
#include "platform/password_hash.h"

#include <crypt.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

std::string HashPassword(std::string_view password) {
  std::string secret(password);
  // crypt_rn takes a C string and would hash only the part before a zero byte, so longer passwords
  // sharing that part would all match.
  if (secret.find('\0') != std::string::npos) return "";
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Count 0 asks for the method's default cost, and null random bytes make libxcrypt fetch the
  // salt from the system.
  if (!::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting)) return "";
  auto data = std::make_unique<struct crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* hash = ::crypt_rn(secret.c_str(), setting, data.get(), sizeof *data);
  // A failure can come back as a string starting with '*' instead of null. The hash lies inside
  // `data`, so it is copied out before the block is zeroed.
  std::string result = hash && hash[0] != '*' ? hash : "";
  std::memset(data.get(), 0, sizeof *data);
  std::fill(secret.begin(), secret.end(), '\0');
  return result;
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] == '*' || password.find('\0') != std::string_view::npos) return false;
  std::string secret(password);
  auto data = std::make_unique<struct crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  // The stored hash doubles as the setting: its beginning names the method, cost and salt to hash
  // with again.
  const char* made = ::crypt_rn(secret.c_str(), hash.c_str(), data.get(), sizeof *data);
  bool same = false;
  if (made && made[0] != '*' && std::strlen(made) == hash.size()) {
    // Differences are gathered over the whole length, so the time taken doesn't tell where the
    // first one is.
    unsigned char differ = 0;
    for (size_t i = 0; i < hash.size(); ++i)
      differ |= static_cast<unsigned char>(made[i] ^ hash[i]);
    same = differ == 0;
  }
  std::memset(data.get(), 0, sizeof *data);
  std::fill(secret.begin(), secret.end(), '\0');
  return same;
}

bool ReadSecretLine(std::string& line) {
  line.clear();
  struct termios before;
  const bool terminal = ::tcgetattr(0, &before) == 0;
  if (terminal) {
    struct termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The Enter key's line feed is still echoed, so later output starts on a new line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(0, TCSAFLUSH, &quiet);
  }
  bool got = false;
  for (;;) {
    char c;
    // One byte at a time, so that input after the line feed stays unread for whoever reads
    // descriptor 0 next.
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (terminal) ::tcsetattr(0, TCSAFLUSH, &before);
  return got;
}

}  // namespace platform
