/*
 * Platform code whose one function gets its result from text.
 */
#include "platform/files.h"
#include <sys/types.h>
#include "text/helpers.h"
namespace platform {
std::string Name() { return text::NumberText(1); }
}
