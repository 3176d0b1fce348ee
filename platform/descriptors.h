// Questions about descriptors the door inherited from the BBS.
#pragma once

namespace platform {

// True when `fd` is an open descriptor of a socket (a BBS hands a Telnet
// connection to the door this way). Only looks; never changes the descriptor.
bool IsOpenSocket(int fd);

}  // namespace platform
