#pragma once

// The COM-style base of the objects the host reaches through interfaces: a plain reference count
// (one thread at a time), the answer to the root interface query, and aggregation (the delegating
// interfaces of an object forward to its outer object, which is the object itself when none was
// given).

#include <cstdint>

#include "platform/protools/FicTypes.h"

namespace DOA
{

// The root interface as the host sees it: query, add-reference, release.
using IUnknown = IACFUnknown;

// 00000000-0000-0000-C000-000000000046 in stored order.
inline constexpr FicInterfaceID kIID_IUnknown = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr std::int32_t kE_NOINTERFACE = static_cast<std::int32_t>(0x80004002u);

class INondelegatingUnknown
{
public:
    virtual std::int32_t NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object) = 0;
    virtual std::int32_t NonDelegatingAddRef() = 0;
    virtual std::int32_t NonDelegatingRelease() = 0;

protected:
    ~INondelegatingUnknown() = default;
};

class CUnknown : public INondelegatingUnknown
{
public:
    CUnknown();
    // A null outer makes the object its own outer.
    explicit CUnknown(CUnknown* outer);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    std::int32_t NonDelegatingQueryInterface(const FicInterfaceID& iid, void** object) override;
    std::int32_t NonDelegatingAddRef() override;
    // The release that takes the count from 1 deletes the object and answers 0.
    std::int32_t NonDelegatingRelease() override;
    virtual ~CUnknown();

    CUnknown* GetOuter() const { return m_outer; }
    std::int32_t GetReferenceCount() const { return m_count; }
    // Objects alive in the process.
    static std::int32_t GetLiveObjectCount();

private:
    std::int32_t m_count = 1;
    CUnknown* m_outer;
};

// Hands out an interface: stores it and adds a reference through it. The object is not read.
std::int32_t GetInterface(void* object, IUnknown* interface, void** out);

} // namespace DOA
