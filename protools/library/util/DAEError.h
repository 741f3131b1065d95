#pragma once

// The one exception of the Pro Tools layer: a host error code. Thrown by value, caught by
// reference; every exported function and host routine turns it back into its code.

#include <cstdint>

class CDAEError
{
public:
    CDAEError() = default; // the code is left unset
    explicit CDAEError(std::int32_t code) : m_code(code) {}
    virtual ~CDAEError() = default;

    std::int32_t GetCode() const { return m_code; }

private:
    std::int32_t m_code;
};

// Codes the layer throws or answers.
enum : std::int32_t
{
    kDAEErrNoProcessList = -7027,
    kDAEErrNullPointer = -7053,
    kDAEErrMissingDSPCode = -7061,
    kDAEErrNoDSPManager = -7080,
    kDAEErrInfoIndex = -7103,
    kDAEErrNoProcessType = -7125,
    kDAEErrNoInstance = -7126,
    kDAEErrNoHostCallback = -7175,
    kDAEErrNoHostMessageBlock = -7176,
    kDAEErrControlIndex = -7300,
    kDAEErrAssertion = -7400,
    kDAEErrUnexpected = -7401,
    kDAEErrNoGroup = -7003,
    kDAEErrOutOfMemory = -9006,
    kDAEErrUnsupportedSelector = -9007,
};

// Each throws a CDAEError with the code named.
void ThrowIfFalse(bool condition);                       // -7400
template <typename T> T* ThrowIfNull(T* pointer);        // -7053
template <typename T> T* ThrowIfNullPointer(T* pointer); // -7053
void ThrowIfNil(const void* pointer);                    // -7053, returns nothing
void ThrowIfError(std::int16_t status);
void ThrowIfLongError(std::int32_t status);
void ThrowIfResError(); // the Resource Manager's last error
void ThrowIfMemError(); // the Memory Manager's last error
// Status codes up to 99 are moved into the layer's range (s - 9200).
void ThrowIfStatusCode(std::int16_t status);

template <typename T> T* ThrowIfNull(T* pointer)
{
    ThrowIfNil(pointer);
    return pointer;
}

template <typename T> T* ThrowIfNullPointer(T* pointer)
{
    ThrowIfNil(pointer);
    return pointer;
}
