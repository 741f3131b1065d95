#pragma once

// The decimal text of an int, as every numbered key of a stored list is built ("m0", "c12"):
// a minus sign for negative values, no leading zeros, no grouping, ASCII digits whatever the
// process locale. Readers rebuild the same keys, so the text is part of the stored formats.

namespace Velto::Core
{
class CCharString;
}

namespace Velto::Audio::PluginHost
{

// Replaces the text of `text`; allowShrink is passed on to CCharString::Assign. `length` is kept
// for the callers' sake and not used.
void IntToString(const int& value, Core::CCharString& text, bool allowShrink = false, int length = 256);

} // namespace Velto::Audio::PluginHost
