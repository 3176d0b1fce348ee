#pragma once
# include "door/door.h"
#include "platform/files.h"
#include   <drivers/serial_port.h>
