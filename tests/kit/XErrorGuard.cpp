// Test binaries are not JUCE applications, so JUCE installs no X error
// handler of its own, and Xlib's default one ends the process on the first
// harmless error a bare X server without a window manager reports (an atom
// that only a window manager defines, for instance). Hosts do the same.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

const bool xPrepared = []
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    return true;
}();
} // namespace
