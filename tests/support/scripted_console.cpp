// (The scripted console is header-only; this file gives the support library a source.)
#include "tests/support/scripted_console.h"
