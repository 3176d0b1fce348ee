// The door's edge to platform/ names each header; a new one is not in it.
#include "door/door.h"
#include "platform/log_file.h"
#include "platform/listener.h"
