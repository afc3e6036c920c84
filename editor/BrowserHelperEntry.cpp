// The entry of the browser's helper process on Linux. JUCE's WebKit backend
// runs the browser in a process of its own, started by a small launcher that
// loads this module and calls juce_gtkWebkitMain. When the editor closes,
// JUCE asks the helper to quit, gives it a second and a half, then sends it
// SIGTERM and waits until it has *exited*: a helper that died of the signal
// instead (one the scheduler had not run in time, on a loaded machine) left
// the host's message thread spinning in that wait for good. The build renames
// JUCE's entry to juceGtkWebkitMain (see plugin/CMakeLists.txt); this one
// makes SIGTERM an exit first, and gives the helper a fixed program name: the
// launcher's file name is random, and WebKit names its cache and data folders
// after the program, so each editor opened left a pair of new folders behind.

#if defined(__linux__)

#include "platform/ProgramName.h"
#include "platform/TerminationRequest.h"

extern "C" int juceGtkWebkitMain(int argc, const char* const* argv);

namespace
{
constexpr auto browserProgramName = "kelto-comp";
} // namespace

extern "C" __attribute__((visibility("default"))) int juce_gtkWebkitMain(int argc, const char* const* argv)
{
    platform::exitOnTerminationRequest();
    platform::setProgramName(browserProgramName);
    return juceGtkWebkitMain(argc, argv);
}

#endif
