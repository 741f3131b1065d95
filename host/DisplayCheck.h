#pragma once

// Whether the X display a live window would show on answers, asked before anything is rendered,
// so that a run asked to show a window says at once why it cannot.

#include <string>

namespace Velto::OfflineHost
{

// Opens and closes the display named (null or "": $DISPLAY); false with why not.
bool CheckDisplay(const char* name, std::string& why);

} // namespace Velto::OfflineHost
