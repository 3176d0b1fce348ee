/*
 * Drivers code reaching down into platform through an alias, a using-directive and a fully
 * qualified call.
 */
#include <drivers/serial_port.h>
#include <platform/files.h>
#include <sys/stat.h>
namespace drivers {
namespace sys = platform;
using namespace platform;
int Open() { return sys::Open() + ::platform::Open(); }
}
