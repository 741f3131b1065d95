#include "serialization/StorableText.h"

#include <string>

namespace Velto::Serialization
{

Core::CCharString StorableText(const char* text)
{
    if (text == nullptr)
        return Core::CCharString("");
    std::string result;
    for (const char* p = text; *p != '\0'; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            result += "\xEF\xBF\xBD";
        else
            result += *p;
    }
    return Core::CCharString(result.c_str());
}

} // namespace Velto::Serialization
