// Descriptors: questions about those the door inherited from the BBS, and
// writing a whole buffer to one.
#pragma once

#include <string_view>

namespace platform {

// True when `fd` is an open descriptor of a socket (a BBS hands a Telnet
// connection to the door this way). Only looks; never changes the descriptor.
bool IsOpenSocket(int fd);

// Writes every byte of `bytes` to `fd`, again after a signal or a short
// write. False on an error or a write that takes nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
