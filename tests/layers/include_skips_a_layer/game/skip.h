#pragma once
# include "door/door.h"
#include "platform/terminal.h"
#include   <drivers/serial_port.h>
