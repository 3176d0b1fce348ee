// Inherited descriptors: fstat only, so asking never disturbs the line.
#include "platform/descriptors.h"

#include <sys/stat.h>

namespace platform {

bool IsOpenSocket(int fd) {
  if (fd < 0) return false;
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace platform
