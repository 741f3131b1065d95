#include "appengine/parser/XMLNamedAttributes.h"

namespace Velto::AppEngine
{

void TranscodeToUtf8(const XMLChar* text, std::string& out)
{
    out.clear();
    if (text == nullptr)
        return;
    for (const XMLChar* p = text; *p != 0; ++p)
    {
        char32_t c = *p;
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

void CXMLNamedAttributes::SetValue(const XMLChar* name, const XMLChar* value)
{
    TranscodeToUtf8(name, m_name);
    TranscodeToUtf8(value, m_value);
    Containers::CNamedAttributes::SetValue(m_name.c_str(), m_value.c_str());
}

} // namespace Velto::AppEngine
