// Compiles with the core's include directories: the control of the layering check.
#include "core/fatal.hpp"
#include "files/files.hpp"
#include "platform/platform.hpp"
