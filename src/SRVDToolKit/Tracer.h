#pragma once

namespace SRVD {

// The call tracer, for builds instrumented at function entry and exit: each
// entry prints the function, its caller and the call depth on standard output.
void traceFunctionEnter(void* function, void* callSite);
void traceFunctionExit(void* function, void* callSite);

} // namespace SRVD
