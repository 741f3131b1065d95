#pragma once

// The length in bytes of a string object's current text, as the owner of the ".length" property.
// The string is borrowed and must outlive this object.

#include "datamodel/CaptureObject.h"

#include <climits>
#include <cstring>

namespace Velto::AppEngine
{

class CStringLength
{
public:
    explicit CStringLength(const DataModel::IConstCaptureString& string) : m_string(&string) {}

    // 0 for a null text.
    int GetLength() const
    {
        const char* text = m_string->GetValue();
        if (text == nullptr)
            return 0;
        const std::size_t length = std::strlen(text);
        return length > INT_MAX ? INT_MAX : static_cast<int>(length);
    }

private:
    const DataModel::IConstCaptureString* m_string;
};

} // namespace Velto::AppEngine
