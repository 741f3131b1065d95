/*
 * Copies package information through one routine, Assign, which the copy constructor and the
 * assignment operator share and which reads any IPackageInfo through its getters.
 */
#include "audio/plugin/PackageInfo.h"

namespace Velto::Audio::Plugin
{

CPackageInfo::CPackageInfo(const char* vendorName, const char* packageName, const char* variantName)
    : m_vendorName(vendorName), m_packageName(packageName), m_variantName(variantName)
{
}

// The interface base holds no data, so it is default-constructed.
CPackageInfo::CPackageInfo(const CPackageInfo& other) : IPackageInfo()
{
    Assign(other);
}

CPackageInfo& CPackageInfo::operator=(const CPackageInfo& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void CPackageInfo::Assign(const IPackageInfo& other)
{
    m_vendorName = other.GetVendorName();
    m_packageName = other.GetPackageName();
    m_variantName = other.GetVariantName();
}

} // namespace Velto::Audio::Plugin
