#pragma once

// The parameter description: kind (type code), name, unit, comment, range, default value, the
// converter that turns a value into display text and back, and the position mapper that turns a
// value into a normalised knob position and back. It is owned by whatever holds the parameter's
// value and read by everything that shows or edits the parameter.
//
// No invariant ties the numbers together: min may exceed max and the default may lie outside the
// range; nothing here clamps (the parameter capture object does). The numeric setters notify only
// on a change and never store NaN; the text and converter setters notify on every call.
//
// Converters and mappers are installed with an owned flag: an owned one belongs to the description
// from then on (nobody changes it any more) and is deleted when the description and every copy
// sharing it have let it go; a borrowed one must outlive its use here.
//
// Copies share what does not change: the texts, an owned converter or mapper, and one clone of
// the built-in mapper as it stands (made for the first copy); a borrowed converter or mapper is
// cloned for a copy, since its owner may still change it. A setter gives the description a part of
// its own, so that changing one copy never shows in another: a description of a hundred
// parameters copied four times keeps its texts and converters once.
//
// Threads: not locked; a description is written on one thread at a time, while nobody reads it.
// Copies of one description may be used and destroyed on different threads; reading (and copying)
// one description on several threads at once is safe.

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/ObjectInfo.h"
#include "core/Ownership.h"
#include "core/TypeInfo.h"
#include "datamodel/ParamPositionMapper.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/SharedParts.h"

#include <atomic>
#include <cstdint>

namespace Velto::DataModel::Objects
{

class IConstParamInfo : public virtual IConstObjectInfo
{
public:
    virtual std::int32_t GetType() const = 0;
    // Never null: "" when empty.
    virtual const char* GetUnit() const = 0;
    // Never absent: a description always has a converter and a mapper installed.
    virtual const IParamValueToText& GetValueToText() const = 0;
    virtual const IParamPositionMapper& GetPositionMapper() const = 0;
    virtual double GetMin() const = 0;
    virtual double GetDefault() const = 0;
    virtual double GetMax() const = 0;
};

class IParamInfo : public virtual IConstParamInfo, public virtual IObjectInfo
{
public:
    // Type, min, default and max notify only when the value changes; NaN is never stored.
    virtual void SetType(std::int32_t type) = 0;
    virtual void SetUnit(const char* unit) = 0;
    virtual void SetMin(double min) = 0;
    virtual void SetDefault(double value) = 0;
    virtual void SetMax(double max) = 0;
    // Lets go of the old converter (deleted when it was owned, is not the new one and no copy shares
    // it); notifies always.
    virtual void SetValueToText(IParamValueToText* converter, bool owned) = 0;
    // Copies every field of the other description (owned copies of its converter and mapper) and
    // notifies once.
    virtual void Set(const IConstParamInfo& other) = 0;
};

class CParamInfo : public virtual IParamInfo
{
public:
    // A null converter gives an owned CParamValueToText ("%.0f" for types 0, 1 and 3, "%.2f"
    // otherwise, content "{value}"); a null mapper gives the built-in linear mapper, borrowed.
    // Given objects are taken as owned.
    CParamInfo(std::int32_t type = kParamTypeReal, double min = 0.0, double max = 0.0,
               double defaultValue = 0.0, const char* name = "", const char* unit = "",
               const char* comment = "", IParamValueToText* valueToText = nullptr,
               IParamPositionMapper* positionMapper = nullptr);
    // The converter and the mapper become owned copies of the other's current ones (shared where
    // the other owns them), even where the other uses its built-in mapper; listeners are not copied.
    CParamInfo(const CParamInfo& other);
    explicit CParamInfo(const IConstParamInfo& other);
    CParamInfo& operator=(const CParamInfo& other);
    CParamInfo& operator=(const IConstParamInfo& other);
    ~CParamInfo() override;

    void Assign(const IConstParamInfo& other) { Set(other); }

    const char* GetName() const override { return m_name.GetString(); }
    const char* GetComment() const override { return m_comment.GetString(); }
    Core::IEventProvider& GetEventProvider() const override { return m_changed; }
    std::int32_t GetType() const override { return m_type; }
    const char* GetUnit() const override { return m_unit.GetString(); }
    const IParamValueToText& GetValueToText() const override { return *m_valueToText.Get(); }
    const IParamPositionMapper& GetPositionMapper() const override { return *m_positionMapper.Get(); }
    double GetMin() const override { return m_min; }
    double GetDefault() const override { return m_default; }
    double GetMax() const override { return m_max; }

    void SetType(std::int32_t type) override;
    void SetName(const char* name) override;
    void SetUnit(const char* unit) override;
    void SetComment(const char* comment) override;
    void SetMin(double min) override;
    void SetDefault(double value) override;
    void SetMax(double max) override;
    void SetValueToText(IParamValueToText* converter, bool owned) override;
    void Set(const IConstParamInfo& other) override;

    // The same rule as SetValueToText; a null mapper installs the built-in one.
    virtual void SetPositionMapper(IParamPositionMapper* mapper, bool owned);
    void UseBuiltInPositionMapper();

    // The linear mapper kept in step with the type, min and max fields.
    const CLinearPositionMapper& GetBuiltInPositionMapper() const { return m_builtInMapper; }
    bool IsValueToTextOwned() const { return m_valueToText.IsOwned(); }
    bool IsPositionMapperOwned() const { return m_positionMapper.IsOwned(); }

private:
    using CMapperShare = TSharedObject<IParamPositionMapper>::CShare;

    void NotifyChanged() const { m_changed.Notify(); }
    // Takes the other's fields; its parts shared where it owns them.
    void CopyFrom(const CParamInfo& other);
    bool UsesBuiltInMapper() const { return m_positionMapper.Get() == &m_builtInMapper; }
    // The clone of the built-in mapper that copies share, made on first use.
    const CMapperShare& GetBuiltInCopy() const;
    // The built-in mapper changed: later copies need a new clone.
    void DropBuiltInCopy();

    std::int32_t m_type;
    CSharedText m_name;
    CSharedText m_unit;
    CSharedText m_comment;
    double m_min;
    double m_max;
    double m_default;
    CLinearPositionMapper m_builtInMapper;
    TSharedObject<IParamValueToText> m_valueToText;
    TSharedObject<IParamPositionMapper> m_positionMapper;
    mutable std::atomic<const CMapperShare*> m_builtInCopy{nullptr};
    mutable Core::CEventProvider m_changed;
};

} // namespace Velto::DataModel::Objects

VELTO_TYPE_INFO(Velto::DataModel::Objects::IConstParamInfo, "IConstParamInfo",
                "{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}")
