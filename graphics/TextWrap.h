#pragma once

// Breaks a text into the lines a multi-line text box shows: at every line feed, and, with a width
// to wrap to, between words so that each line fits the width as measured. A word wider than a
// whole line (a plug-in's name of one word) is broken rather than left to be cut at the box's edge
// mid-letter: after its last hyphen that fits, else after its last character that fits (never
// inside a character, nor before a combining mark), its last part going on with the next words.
// Spaces at a break are dropped.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Velto::Graphics
{

// width <= 0: break at line feeds only. The measure gives a line's width in pixels. At most
// `maxLines` lines are made (a box that shows n lines asks for n + 1, to know that more follow).
std::vector<std::string> WrapTextLines(const char* text, int width, const std::function<int(const std::string&)>& measure,
                                       std::size_t maxLines = std::numeric_limits<std::size_t>::max());

} // namespace Velto::Graphics
