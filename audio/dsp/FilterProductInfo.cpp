/*
 * Stores the texts and the category that describe a filter and tells listeners when one of them
 * changes. The setters compare before they write. Copying and assigning both go through Assign,
 * which reads the source by its interface, so another implementation can be the source too.
 * Listeners stay with their object and are not copied.
 */
#include "audio/dsp/FilterProductInfo.h"

namespace Velto::Audio::DSP
{

CFilterProductInfo::CFilterProductInfo(const char* vendor, const char* name, const char* version,
                                       const char* copyright, const char* comment, int category,
                                       const char* shortName)
    : m_vendor(vendor), m_name(name), m_shortName(shortName), m_version(version), m_copyright(copyright),
      m_comment(comment), m_category(category)
{
}

// The category needs a value before Assign runs, because SetCategory compares it with the new one.
CFilterProductInfo::CFilterProductInfo(const IConstFilterProductInfo& other)
    : m_category(kCategoryUnclassified)
{
    Assign(other);
}

CFilterProductInfo::CFilterProductInfo(const CFilterProductInfo& other)
    : CFilterProductInfo(static_cast<const IConstFilterProductInfo&>(other))
{
}

CFilterProductInfo& CFilterProductInfo::operator=(const IConstFilterProductInfo& other)
{
    // Assigning an object to itself does nothing, without even the closing notification of Assign.
    if (this != &other)
        Assign(other);
    return *this;
}

CFilterProductInfo& CFilterProductInfo::operator=(const CFilterProductInfo& other)
{
    return operator=(static_cast<const IConstFilterProductInfo&>(other));
}

void CFilterProductInfo::SetText(Velto::Core::CCharString& field, const char* text)
{
    if (field == text)
        return;
    field = text;
    m_changed.Notify();
}

void CFilterProductInfo::SetVendor(const char* vendor)
{
    SetText(m_vendor, vendor);
}

void CFilterProductInfo::SetName(const char* name)
{
    SetText(m_name, name);
}

void CFilterProductInfo::SetShortName(const char* shortName)
{
    SetText(m_shortName, shortName);
}

void CFilterProductInfo::SetVersion(const char* version)
{
    SetText(m_version, version);
}

void CFilterProductInfo::SetComment(const char* comment)
{
    SetText(m_comment, comment);
}

void CFilterProductInfo::SetCopyright(const char* copyright)
{
    SetText(m_copyright, copyright);
}

void CFilterProductInfo::SetCategory(int category)
{
    if (m_category == category)
        return;
    m_category = category;
    m_changed.Notify();
}

// Two differing fields give three notifications, and the first reaches listeners while the other
// field is still old. A CFilterProductInfo without a short name hands over its name instead, since
// GetShortName answers that.
void CFilterProductInfo::Assign(const IConstFilterProductInfo& other)
{
    SetComment(other.GetComment());
    SetCopyright(other.GetCopyright());
    SetVendor(other.GetVendor());
    SetName(other.GetName());
    SetShortName(other.GetShortName());
    SetVersion(other.GetVersion());
    SetCategory(other.GetCategory());
    m_changed.Notify();
}

} // namespace Velto::Audio::DSP
