/*
 * Formats an int in a local buffer and assigns the result to the caller's string.
 */
#include "audio/pluginhost/IntToString.h"

#include "core/CharString.h"

#include <charconv>

namespace Velto::Audio::PluginHost
{

void IntToString(const int& value, Core::CCharString& text, bool allowShrink, int /*length*/)
{
    // "-2147483648" and the terminator fit.
    char digits[16];
    // One byte is held back because to_chars writes no terminator; on an error the caller's text
    // stays unchanged.
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof(digits) - 1, value);
    if (result.ec != std::errc())
        return;
    *result.ptr = '\0';
    text.Assign(digits, allowShrink);
}

} // namespace Velto::Audio::PluginHost
