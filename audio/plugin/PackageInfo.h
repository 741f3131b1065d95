#pragma once

// Who makes the plug-in and which package it belongs to: the vendor (maker) names the per-user
// folders, the package names the user's data folder, and a variant tells apart plug-ins that share
// a package but keep separate global settings.
//
// Threads: immutable once built; any thread may read it.

#include "core/CharString.h"

namespace Velto::Audio::Plugin
{

// The maker used for the per-user folders when no package information names one.
inline constexpr const char* kDefaultVendorName = "Tarnwick Audio";

class IPackageInfo
{
public:
    // Texts owned by the object; never null.
    virtual const char* GetVendorName() const = 0;
    virtual const char* GetPackageName() const = 0;
    virtual const char* GetVariantName() const = 0;
    virtual ~IPackageInfo() = default;
};

class CPackageInfo : public virtual IPackageInfo
{
public:
    // Null texts read as "".
    CPackageInfo(const char* vendorName = nullptr, const char* packageName = nullptr,
                 const char* variantName = nullptr);
    CPackageInfo(const CPackageInfo& other);
    CPackageInfo& operator=(const CPackageInfo& other);
    ~CPackageInfo() override = default;

    const char* GetVendorName() const override { return m_vendorName.GetString(); }
    const char* GetPackageName() const override { return m_packageName.GetString(); }
    const char* GetVariantName() const override { return m_variantName.GetString(); }

    void Assign(const IPackageInfo& other);

private:
    Core::CCharString m_vendorName;
    Core::CCharString m_packageName;
    Core::CCharString m_variantName;
};

} // namespace Velto::Audio::Plugin
