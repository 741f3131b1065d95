#pragma once

// What the curve and surface value parameters share: a read-only parameter whose value is a
// function object (a curve or a surface) evaluated at the values of position parameters, one per
// variable of the function. Its description follows the function description's value axis. It
// notifies value-changed when the function object or a position reports a change, and is
// capturing while any of them is: the first start fires capture-started, the last end
// capture-ended. Detaching an object that is capturing ends its part of the gesture, so that
// nobody is left capturing.
//
// Threads: no lock; one thread (the model's). The observed objects are borrowed and must outlive
// it or be detached first.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/SurfaceInfo.h"

#include <array>
#include <cstddef>
#include <utility>

namespace Velto::DataModel::Objects
{

// The axis that describes a function's value: Y of a curve, Z of a surface.
inline const IConstParamInfo& GetValueAxis(const IConstCurveInfo& info)
{
    return info.GetYInfo();
}
inline const IConstParamInfo& GetValueAxis(const IConstSurfaceInfo& info)
{
    return info.GetZInfo();
}

// TIConstCaptureFunction: the observed function object's interface; TPositionsCount: how many
// variables the function has.
template <class TIConstCaptureFunction, std::size_t TPositionsCount>
class TFunctionValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>
{
public:
    using Positions = std::array<const IConstCaptureParam*, TPositionsCount>;

    TFunctionValueParam(const TFunctionValueParam&) = delete;
    TFunctionValueParam& operator=(const TFunctionValueParam&) = delete;
    ~TFunctionValueParam() override { Disconnect(); }

    // Detaches the function object, then the positions in order.
    void Disconnect() override
    {
        SetFunctionObject(nullptr);
        for (std::size_t i = 0; i < TPositionsCount; ++i)
            SetPositionParam(i, nullptr);
    }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    // The function at the positions' values, not clamped; the description's default without a
    // function object. Needs every position parameter whenever a function object is attached.
    double GetValue() const override
    {
        if (!m_function)
            return m_info.GetDefault();
        return Evaluate(std::make_index_sequence<TPositionsCount>{});
    }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override
    {
        for (const CObserved& position : m_observedPositions)
        {
            if (position.capturing)
                return true;
        }
        return m_observedFunction.capturing;
    }

protected:
    // Attaches the function object, then the positions in order. Creators pass objects that are
    // not null (placeholders until the real ones are found).
    TFunctionValueParam(const TIConstCaptureFunction* function, const Positions& positions)
    {
        SetFunctionObject(function);
        for (std::size_t i = 0; i < TPositionsCount; ++i)
            SetPositionParam(i, positions[i]);
    }

    // Either may be null.
    void SetFunctionObject(const TIConstCaptureFunction* function)
    {
        if (m_function)
        {
            m_function->GetInfo().GetEventProvider().DetachListener(&m_functionInfoCommand);
            m_observedFunction.Detach(*m_function, m_function->GetValueChangedEvent());
        }
        m_function = function;
        if (!m_function)
            return;
        m_info.Set(GetValueAxis(m_function->GetInfo()));
        m_observedFunction.Attach(*this, *m_function, m_function->GetValueChangedEvent());
        m_function->GetInfo().GetEventProvider().AddListener(&m_functionInfoCommand);
    }
    void SetPositionParam(std::size_t index, const IConstCaptureParam* param)
    {
        const IConstCaptureParam*& slot = m_positions[index];
        if (slot)
            m_observedPositions[index].Detach(*slot, slot->GetValueChangedEvent());
        slot = param;
        if (slot)
            m_observedPositions[index].Attach(*this, *slot, slot->GetValueChangedEvent());
    }
    const TIConstCaptureFunction* GetFunctionObject() const { return m_function; }
    const IConstCaptureParam* GetPositionParam(std::size_t index) const { return m_positions[index]; }

private:
    // The listeners of one observed object and its capturing flag.
    class CObserved
    {
    public:
        CObserved() = default;
        CObserved(const CObserved&) = delete;
        CObserved& operator=(const CObserved&) = delete;

        void Attach(TFunctionValueParam& owner, const Core::IConstCapture& capture,
                    Core::IEventProvider& valueChanged)
        {
            m_owner = &owner;
            valueChanged.AddListener(&m_changed);
            capture.GetCaptureStartedEvent().AddListener(&m_started);
            capture.GetCaptureEndedEvent().AddListener(&m_ended);
        }
        void Detach(const Core::IConstCapture& capture, Core::IEventProvider& valueChanged)
        {
            valueChanged.DetachListener(&m_changed);
            capture.GetCaptureStartedEvent().DetachListener(&m_started);
            capture.GetCaptureEndedEvent().DetachListener(&m_ended);
            // Its gesture can no longer end here.
            m_owner->CaptureEnded(capturing);
        }

        bool capturing = false;

    private:
        void OnChanged() { m_owner->m_valueChanged.Notify(); }
        void OnStarted() { m_owner->CaptureStarted(capturing); }
        void OnEnded() { m_owner->CaptureEnded(capturing); }

        TFunctionValueParam* m_owner = nullptr; // set by Attach, before any event can come
        Core::TCommand<CObserved> m_changed{this, &CObserved::OnChanged};
        Core::TCommand<CObserved> m_started{this, &CObserved::OnStarted};
        Core::TCommand<CObserved> m_ended{this, &CObserved::OnEnded};
    };

    template <std::size_t... TIndices> double Evaluate(std::index_sequence<TIndices...>) const
    {
        return m_function->GetValue().GetValue(PositionValue(TIndices)...);
    }
    double PositionValue(std::size_t index) const
    {
        return m_positions[index] ? m_positions[index]->GetValue() : 0.0;
    }
    void OnFunctionInfoChanged()
    {
        if (m_function)
            m_info.Set(GetValueAxis(m_function->GetInfo()));
    }
    void CaptureStarted(bool& flag)
    {
        const bool wasCapturing = IsCapturing();
        flag = true;
        if (!wasCapturing)
            m_captureStarted.Notify();
    }
    void CaptureEnded(bool& flag)
    {
        const bool wasCapturing = IsCapturing();
        flag = false;
        if (wasCapturing && !IsCapturing())
            m_captureEnded.Notify();
    }

    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    const TIConstCaptureFunction* m_function = nullptr; // borrowed
    Positions m_positions{};                            // borrowed
    CParamInfo m_info;
    CObserved m_observedFunction;
    std::array<CObserved, TPositionsCount> m_observedPositions;
    Core::TCommand<TFunctionValueParam> m_functionInfoCommand{this,
                                                              &TFunctionValueParam::OnFunctionInfoChanged};
};

} // namespace Velto::DataModel::Objects
