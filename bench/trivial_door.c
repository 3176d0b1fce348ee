/* The reference door of bench/report.sh: the least a door can do. It greets,
 * waits for a byte in poll(), answers each byte with one fixed 79-byte write
 * and ends at end of file or hang-up. A terminal on its line is put in raw
 * mode, as every door does. Its figures are the floor Cardix's
 * start-up, memory, idle and key costs are held against.
 *
 *   trivial_door [FD]   the caller's line is FD (a socket), else fds 0 and 1
 */
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static const char kGreeting[] = "Trivial door: press keys.\r\n";
static const char kAnswer[] =
    "\r\x1b[22;1H\x1b[1;33mThe key is answered by one write of this line: 79 bytes in all..";

int main(int argc, char** argv) {
  int in = argc > 1 ? atoi(argv[1]) : 0;
  int out = argc > 1 ? in : 1;
  _Static_assert(sizeof kAnswer - 1 == 79, "the answer is 79 bytes");
  struct termios mode;
  if (tcgetattr(in, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(in, TCSANOW, &mode);
  }
  if (write(out, kGreeting, sizeof kGreeting - 1) < 0) return 0;
  for (;;) {
    struct pollfd p = {in, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    char key;
    if (read(in, &key, 1) != 1) return 0;
    if (write(out, kAnswer, sizeof kAnswer - 1) < 0) return 0;
  }
}
