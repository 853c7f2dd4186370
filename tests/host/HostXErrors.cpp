// The host's X error handler, kept apart from the test sources (Xlib's macros clash with
// GoogleTest's names).

#include <X11/Xlib.h>

void InstallHostXErrorHandler()
{
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}
