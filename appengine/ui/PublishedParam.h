#pragma once

// An element attribute published as a parameter of the skin model: a description made from a
// row of the shared property tables (name, type, range, value texts; DataModel::DescribeParam) and
// a getter, an optional setter and an optional change event over the element's object. Written
// values are converted as the description's type asks (booleans: any value but 0; integers:
// clamped to the range, then truncated; NaN writes the default), so the owner never sees a value
// the description does not allow; the row's `clampWrites` is therefore not consulted.
//
// A wrapper with a setter is registered writable, one without it read-only.
//
// Threads: GUI thread, like the element's object.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <functional>

namespace Velto::AppEngine
{

class ISkinModel;

class CPublishedParam : public virtual DataModel::TICaptureObjectWrapper<double, DataModel::Objects::IConstParamInfo>
{
public:
    using Getter = std::function<double()>;
    using Setter = std::function<void(double)>;

    // Described as the row says, named after the published name when the row gives no name; the
    // default is the getter's value now unless the row fixes one. The event is borrowed (null:
    // none; the wrapper then notifies after each write itself).
    CPublishedParam(const DataModel::SPropertyDescription& row, const char* publishedName, Getter getter,
                    Setter setter, Core::IEventProvider* changed);
    ~CPublishedParam() override;

    CPublishedParam(const CPublishedParam&) = delete;
    CPublishedParam& operator=(const CPublishedParam&) = delete;

    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    double GetValue() const override;
    void SetValue(double value) override;
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }
    void StartCapture() override;
    void StopCapture() override;
    void Disconnect() override;

    bool IsWritable() const { return static_cast<bool>(m_setter); }
    DataModel::Objects::CParamInfo& GetDescription() { return m_info; }

    // The value the owner receives for a written model value.
    static double Convert(const DataModel::Objects::IConstParamInfo& info, double value);

private:
    void OnOwnerChanged() { m_valueChanged.Notify(); }

    DataModel::Objects::CParamInfo m_info;
    Getter m_getter;
    Setter m_setter;
    Core::IEventProvider* m_ownerChanged;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    Core::TCommand<CPublishedParam> m_relay{this, &CPublishedParam::OnOwnerChanged};
    bool m_capturing = false;
};

// Publishes under id + "." + the row's property when that name is referenced by the skin; answers
// true when nothing was to be published, else the model's answer (false for a name already taken).
bool PublishParam(ISkinModel& model, const char* id, const DataModel::SPropertyDescription& row,
                  CPublishedParam::Getter getter, CPublishedParam::Setter setter, Core::IEventProvider* changed);

} // namespace Velto::AppEngine
