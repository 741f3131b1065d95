#pragma once

// Breaks a text into the lines a multi-line text box shows: at every line feed, and, with a width
// to wrap to, between words so that each line fits the width as measured. A word wider than the
// width stays whole on a line of its own (never cut inside). Spaces at a break are dropped.

#include <functional>
#include <string>
#include <vector>

namespace Velto::Graphics
{

// width <= 0: break at line feeds only. The measure gives a line's width in pixels.
std::vector<std::string> WrapTextLines(const char* text, int width, const std::function<int(const std::string&)>& measure);

} // namespace Velto::Graphics
