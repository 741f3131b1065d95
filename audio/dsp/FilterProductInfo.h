#pragma once

// The product information of a DSP filter: a product information with a category code. Codes 0 to
// 14 name a category (0 analyzer, 1 dynamics, 2 effect, 3 equaliser, 4 filter, 5 distortion,
// 6 delay, 7 reverb, 8 modulation, 10 instrument, 11 generator, 12 MIDI processor, 13
// unclassified, 14 other); 9 and codes outside 0..14 stand for no category.
//
// Every text is held as a string: null given anywhere is stored as "". Setters notify only on a
// change; an assignment notifies once more at its end, unconditionally.
//
// Threads: a value object; listeners run on the thread that made the change.

#include "audio/dsp/ProductInfo.h"

namespace Velto::Audio::DSP
{

enum EFilterCategory : int
{
    kCategoryAnalyzer = 0,
    kCategoryDynamics = 1,
    kCategoryEffect = 2,
    kCategoryEqualiser = 3,
    kCategoryFilter = 4,
    kCategoryDistortion = 5,
    kCategoryDelay = 6,
    kCategoryReverb = 7,
    kCategoryModulation = 8,
    kCategoryInstrument = 10,
    kCategoryGenerator = 11,
    kCategoryMIDIProcessor = 12,
    kCategoryUnclassified = 13,
    kCategoryOther = 14,
};

class IConstFilterProductInfo : public virtual Velto::DataModel::Objects::IConstProductInfo
{
public:
    virtual int GetCategory() const = 0;
};

class CFilterProductInfo : public virtual IConstFilterProductInfo
{
public:
    // Note the order: the short name comes last, after the category.
    CFilterProductInfo(const char* vendor = nullptr, const char* name = nullptr,
                       const char* version = nullptr, const char* copyright = nullptr,
                       const char* comment = nullptr, int category = kCategoryUnclassified,
                       const char* shortName = nullptr);
    explicit CFilterProductInfo(const IConstFilterProductInfo& other);
    CFilterProductInfo(const CFilterProductInfo& other);
    CFilterProductInfo& operator=(const IConstFilterProductInfo& other);
    CFilterProductInfo& operator=(const CFilterProductInfo& other);
    ~CFilterProductInfo() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    Velto::Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    const char* GetVendor() const override { return m_vendor.GetString(); }
    const char* GetShortName() const override
    {
        return m_shortName.IsEmpty() ? m_name.GetString() : m_shortName.GetString();
    }
    const char* GetVersion() const override { return m_version.GetString(); }
    const char* GetCopyright() const override { return m_copyright.GetString(); }
    int GetCategory() const override { return m_category; }

    void SetVendor(const char* vendor);
    void SetName(const char* name);
    void SetShortName(const char* shortName);
    void SetVersion(const char* version);
    void SetComment(const char* comment);
    void SetCopyright(const char* copyright);
    void SetCategory(int category);

private:
    void Assign(const IConstFilterProductInfo& other);
    void SetText(Velto::Core::CCharString& field, const char* text);

    Velto::Core::CCharString m_vendor;
    Velto::Core::CCharString m_name;
    Velto::Core::CCharString m_shortName;
    Velto::Core::CCharString m_version;
    Velto::Core::CCharString m_copyright;
    Velto::Core::CCharString m_comment;
    int m_category;
    mutable Velto::Core::CEventProvider m_changed;
};

} // namespace Velto::Audio::DSP
