// Gives the program it is linked into the lock faults its environment names
// (LockFaults::kEnvironment) for as long as it runs.
#include "LockFaults.h"

namespace {

const testsupport::LockFaults g_faults(testsupport::LockFaults::fromEnvironment());

} // namespace
