#pragma once

#include <string>

namespace Velto::Audio::Plugin
{

// Model strings and native texts may answer null for "no text".
inline std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace Velto::Audio::Plugin
