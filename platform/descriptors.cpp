// Descriptors: questions ask with fstat only, so asking never disturbs the
// line; whole writes loop over write(2).
#include "platform/descriptors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool IsOpenSocket(int fd) {
  if (fd < 0) return false;
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
