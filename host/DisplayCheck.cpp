/*
 * Finds out whether an X server answers by opening a connection to it, and gives the reason in
 * `why` on failure.
 */
#include "host/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace Velto::OfflineHost
{

bool CheckDisplay(const char* name, std::string& why)
{
    const char* display = name != nullptr && *name != '\0' ? name : std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        why = "$DISPLAY names no display";
        return false;
    }
    Display* connection = XOpenDisplay(display);
    if (connection == nullptr)
    {
        why = std::string("cannot open the display \"") + display +
              "\": no X server answers there, or it refused the connection";
        return false;
    }
    // Only the answer matters, so the connection is closed at once rather than left open.
    XCloseDisplay(connection);
    return true;
}

} // namespace Velto::OfflineHost
