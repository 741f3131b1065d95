/*
 * Keeps a product description as privately owned texts, filled from raw strings or from another
 * description, and tells listeners when it is set. Construction copies without notifying;
 * assignment goes through Assign, which reuses the setters, so listeners hear of it. An absent
 * text is stored as a null pointer, and the header's getters turn that into "".
 */
#include "audio/dsp/ProductInfo.h"

#include <cstring>

namespace Velto::DataModel::Objects
{

CProductInfo::CProductInfo(const char* vendor, const char* name, const char* version, const char* copyright,
                           const char* comment)
    : m_vendor(vendor), m_name(Copy(name)), m_version(Copy(version)), m_copyright(Copy(copyright)),
      m_comment(Copy(comment))
{
}

CProductInfo::CProductInfo(const IConstProductInfo& other)
    : m_vendor(other.GetVendor()), m_name(Copy(other.GetName())), m_version(Copy(other.GetVersion())),
      m_copyright(Copy(other.GetCopyright())), m_comment(Copy(other.GetComment())),
      m_shortName(other.GetShortName())
{
}

// Goes through the interface constructor because the unique_ptr texts can't be copied member by
// member. The new object starts with its own event provider, so listeners stay with the source.
CProductInfo::CProductInfo(const CProductInfo& other)
    : CProductInfo(static_cast<const IConstProductInfo&>(other))
{
}

CProductInfo& CProductInfo::operator=(const IConstProductInfo& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

// Without this overload the implicit copy assignment, deleted because of the unique_ptr members,
// would be chosen over the interface one.
CProductInfo& CProductInfo::operator=(const CProductInfo& other)
{
    return operator=(static_cast<const IConstProductInfo&>(other));
}

const char* CProductInfo::GetShortName() const
{
    return m_shortName.IsEmpty() ? GetName() : m_shortName.GetString();
}

CProductInfo::Text_t CProductInfo::Copy(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    // One extra char holds the terminator: "EQ" has length 2 and takes 3 bytes.
    Text_t copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

void CProductInfo::SetVendor(const char* vendor)
{
    if (m_vendor == vendor)
        return;
    m_vendor = vendor;
    m_changed.Notify();
}

void CProductInfo::SetShortName(const char* shortName)
{
    if (m_shortName == shortName)
        return;
    m_shortName = shortName;
    m_changed.Notify();
}

void CProductInfo::SetName(const char* name)
{
    // Copy runs before the old text is freed, so a pointer obtained from GetName may be passed in.
    m_name = Copy(name);
    m_changed.Notify();
}

void CProductInfo::SetVersion(const char* version)
{
    m_version = Copy(version);
    m_changed.Notify();
}

void CProductInfo::SetComment(const char* comment)
{
    m_comment = Copy(comment);
    m_changed.Notify();
}

void CProductInfo::SetCopyright(const char* copyright)
{
    m_copyright = Copy(copyright);
    m_changed.Notify();
}

void CProductInfo::Assign(const IConstProductInfo& other)
{
    // Copies first: the source may be a view of this object's own texts.
    Text_t comment = Copy(other.GetComment());
    Text_t copyright = Copy(other.GetCopyright());
    Text_t name = Copy(other.GetName());
    const Core::CCharString shortName(other.GetShortName());
    Text_t version = Copy(other.GetVersion());
    const Core::CCharString vendor(other.GetVendor());
    SetComment(comment.get());
    SetCopyright(copyright.get());
    SetName(name.get());
    SetShortName(shortName.GetString());
    SetVersion(version.get());
    SetVendor(vendor.GetString());
    // Four setters notify every time and two only on a change, so listeners are called five to
    // seven times, and the earlier calls can see a mix of old and new texts. This last call comes
    // when every field is in place.
    m_changed.Notify();
}

} // namespace Velto::DataModel::Objects
