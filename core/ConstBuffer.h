#pragma once

// A read-only block of bytes handed to a caller, who deletes it.

namespace Velto::Core
{

class IConstBuffer
{
public:
    // Null (with a size of 0) when the buffer holds nothing.
    virtual const void* GetData() const = 0;
    virtual int GetSize() const = 0;
    virtual ~IConstBuffer() = default;
};

} // namespace Velto::Core
