#pragma once

// A description of a piece of audio software: vendor, name, short name, version, copyright line
// and a free comment (its description). The about dialog copies a plug-in's product information
// into a CProductInfo and publishes it to its skin.
//
// Every text getter answers a text, never null: an absent text reads as "". The short name reads
// as the name while it is empty. Name, version, copyright and comment notify on every set, vendor
// and short name only on a change.
//
// Threads: a value object; listeners run on the thread that made the change.

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/ObjectInfo.h"

#include <memory>

namespace Velto::DataModel::Objects
{

class IConstProductInfo : public virtual IConstObjectInfo
{
public:
    virtual const char* GetVendor() const = 0;
    // The short name, or the name when the short name is empty.
    virtual const char* GetShortName() const = 0;
    virtual const char* GetVersion() const = 0;
    virtual const char* GetCopyright() const = 0;
};

class CProductInfo : public virtual IConstProductInfo
{
public:
    CProductInfo(const char* vendor = nullptr, const char* name = nullptr, const char* version = nullptr,
                 const char* copyright = nullptr, const char* comment = nullptr);
    explicit CProductInfo(const IConstProductInfo& other);
    CProductInfo(const CProductInfo& other);
    CProductInfo& operator=(const IConstProductInfo& other);
    CProductInfo& operator=(const CProductInfo& other);
    ~CProductInfo() override = default;

    const char* GetName() const override { return Text(m_name); }
    const char* GetComment() const override { return Text(m_comment); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    const char* GetVendor() const override { return m_vendor.GetString(); }
    const char* GetShortName() const override;
    const char* GetVersion() const override { return Text(m_version); }
    const char* GetCopyright() const override { return Text(m_copyright); }

    // Notify only on a change.
    void SetVendor(const char* vendor);
    void SetShortName(const char* shortName);
    // Notify on every call.
    void SetName(const char* name);
    void SetVersion(const char* version);
    void SetComment(const char* comment);
    void SetCopyright(const char* copyright);

private:
    using Text_t = std::unique_ptr<char[]>;
    static const char* Text(const Text_t& text) { return text ? text.get() : ""; }
    static Text_t Copy(const char* text);
    void Assign(const IConstProductInfo& other);

    Core::CCharString m_vendor;
    Text_t m_name;
    Text_t m_version;
    Text_t m_copyright;
    Text_t m_comment;
    Core::CCharString m_shortName;
    mutable Core::CEventProvider m_changed;
};

} // namespace Velto::DataModel::Objects
