// Must not compile with the core's include directories: a backend's header
// is out of the core's reach.
#include "backends/shared/crash_recovery.hpp"
