#pragma once

// Keys of stored lists: the list's item prefix followed by "Count", and the prefix followed by an
// element's index in decimal ("m0", "c12").

#include "audio/pluginhost/IntToString.h"
#include "core/CharString.h"

namespace Velto::Audio::PluginHost::Detail
{

inline Core::CCharString MakeCountKey(const char* prefix)
{
    Core::CCharString key(prefix);
    key.Append("Count");
    return key;
}

inline Core::CCharString MakeItemKey(const char* prefix, int index)
{
    Core::CCharString number;
    IntToString(index, number);
    Core::CCharString key(prefix);
    key.AppendString(number);
    return key;
}

} // namespace Velto::Audio::PluginHost::Detail
