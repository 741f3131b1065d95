#pragma once

// Multi-thread proxies: the copy, on a skin model's thread, of a capture object that lives on
// another thread (a global model of the plug-in). The proxy reads its source once, synchronously,
// through the source's thread invoker when it is made; afterwards the source's changes and
// gestures come over through the target's invoker, and a writable proxy's own writes and gestures
// go back through the source's invoker. Values travel as copies (a clone for curves, surfaces and
// custom properties), so neither thread reads the other's object.
//
// A change still queued when the proxy goes is dropped. The source must outlive the proxy; the
// description is copied once, when the proxy is made.
//
// Threads: the proxy is used on the target thread; its source listeners run on the source thread
// and only queue work.

#include "appengine/model/SkinModel.h"
#include "core/Command.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/DynamicPropertyValue.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/FunctionInterfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace Velto::AppEngine
{

namespace ProxyDetail
{

class CFunctionCommand : public Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> run) : m_run(std::move(run)) {}
    void Execute() override { m_run(); }

private:
    std::function<void()> m_run;
};

// Runs now on the invoker's thread (inline without an invoker).
inline void RunSync(System::IThreadInvoker* invoker, std::function<void()> run)
{
    if (invoker == nullptr)
        run();
    else
        invoker->InvokeSync(new CFunctionCommand(std::move(run)), true);
}

inline void RunAsync(System::IThreadInvoker* invoker, std::function<void()> run)
{
    if (invoker == nullptr)
        run();
    else
        invoker->InvokeAsync(new CFunctionCommand(std::move(run)), true);
}

// How a value is carried between threads.
template <class V> struct TCarried
{
    using Stored = V;
    static Stored Take(V value) { return value; }
    static V Give(const Stored& stored) { return stored; }
};

template <> struct TCarried<const char*>
{
    using Stored = std::string;
    static Stored Take(const char* value) { return value != nullptr ? value : ""; }
    static const char* Give(const Stored& stored) { return stored.c_str(); }
};

template <class T> struct TCarried<const T&>
{
    using Stored = std::shared_ptr<const T>;
    static Stored Take(const T& value) { return Stored(value.Clone()); }
    static const T& Give(const Stored& stored) { return *stored; }
};

template <class IConstInfo> struct TInfoCopy;
template <> struct TInfoCopy<DataModel::Objects::IConstParamInfo>
{
    using Type = DataModel::Objects::CParamInfo;
};
template <> struct TInfoCopy<DataModel::Objects::IConstStringInfo>
{
    using Type = DataModel::Objects::CStringInfo;
};
template <> struct TInfoCopy<DataModel::Objects::IConstCurveInfo>
{
    using Type = DataModel::Objects::CCurveInfo;
};
template <> struct TInfoCopy<DataModel::Objects::IConstSurfaceInfo>
{
    using Type = DataModel::Objects::CSurfaceInfo;
};
template <> struct TInfoCopy<DataModel::Objects::IConstCustomPropertyInfo>
{
    using Type = DataModel::Objects::CCustomPropertyInfo;
};

} // namespace ProxyDetail

template <class IConstK, class Interface = DataModel::TIConstCaptureObjectProxy<IConstK>>
class TConstMTCaptureProxy : public virtual Interface
{
public:
    using Value = typename IConstK::ValueType;
    using Info = typename IConstK::InfoType;
    using Carried = ProxyDetail::TCarried<Value>;

    TConstMTCaptureProxy(const IConstK& source, System::IThreadInvoker* targetInvoker,
                         System::IThreadInvoker* sourceInvoker)
        : m_source(source), m_targetInvoker(targetInvoker), m_sourceInvoker(sourceInvoker),
          m_token(std::make_shared<CToken>(CToken{this}))
    {
        ProxyDetail::RunSync(m_sourceInvoker,
                             [this]
                             {
                                 m_info = std::make_unique<InfoCopy>(m_source.GetInfo());
                                 m_value = Carried::Take(m_source.GetValue());
                                 m_capturing = m_source.IsCapturing();
                                 m_source.GetValueChangedEvent().AddListener(m_changedListener);
                                 m_source.GetCaptureStartedEvent().AddListener(m_startedListener);
                                 m_source.GetCaptureEndedEvent().AddListener(m_endedListener);
                             });
    }

    ~TConstMTCaptureProxy() override
    {
        m_token->proxy = nullptr;
        ProxyDetail::RunSync(m_sourceInvoker,
                             [this]
                             {
                                 m_source.GetValueChangedEvent().DetachListener(&m_changedListener);
                                 m_source.GetCaptureStartedEvent().DetachListener(&m_startedListener);
                                 m_source.GetCaptureEndedEvent().DetachListener(&m_endedListener);
                             });
    }

    TConstMTCaptureProxy(const TConstMTCaptureProxy&) = delete;
    TConstMTCaptureProxy& operator=(const TConstMTCaptureProxy&) = delete;

    Value GetValue() const override { return Carried::Give(m_value); }
    const Info& GetInfo() const override { return *m_info; }
    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }
    bool IsCapturing() const override { return m_capturing; }

    void UpdateValue() override
    {
        typename Carried::Stored snapshot{};
        ProxyDetail::RunSync(m_sourceInvoker, [&] { snapshot = Carried::Take(m_source.GetValue()); });
        Publish(snapshot);
    }
    void EnableUpdates(bool enable) override { m_updates = enable; }

protected:
    using InfoCopy = typename ProxyDetail::TInfoCopy<Info>::Type;

    void Publish(const typename Carried::Stored& snapshot)
    {
        m_value = snapshot;
        if (m_updates)
            m_valueChanged.Notify();
    }

    void SetCapturing(bool capturing)
    {
        if (capturing == m_capturing)
            return;
        m_capturing = capturing;
        (capturing ? m_captureStarted : m_captureEnded).Notify();
    }

    typename Carried::Stored m_value{};

private:
    struct CToken
    {
        TConstMTCaptureProxy* proxy; // null once the proxy is gone; read and written on the target thread
    };

    // Source thread: take a copy and hand it over.
    void OnSourceChanged()
    {
        auto snapshot = Carried::Take(m_source.GetValue());
        ProxyDetail::RunAsync(m_targetInvoker,
                              [token = m_token, snapshot]
                              {
                                  if (token->proxy != nullptr)
                                      token->proxy->Publish(snapshot);
                              });
    }
    void OnSourceCapture(bool capturing)
    {
        ProxyDetail::RunAsync(m_targetInvoker,
                              [token = m_token, capturing]
                              {
                                  if (token->proxy != nullptr)
                                      token->proxy->SetCapturing(capturing);
                              });
    }
    void OnSourceStarted() { OnSourceCapture(true); }
    void OnSourceEnded() { OnSourceCapture(false); }

    const IConstK& m_source;
    System::IThreadInvoker* m_targetInvoker;
    System::IThreadInvoker* m_sourceInvoker;
    std::unique_ptr<InfoCopy> m_info;
    bool m_capturing = false;
    bool m_updates = true;
    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    std::shared_ptr<CToken> m_token;
    Core::TCommand<TConstMTCaptureProxy> m_changedListener{this, &TConstMTCaptureProxy::OnSourceChanged};
    Core::TCommand<TConstMTCaptureProxy> m_startedListener{this, &TConstMTCaptureProxy::OnSourceStarted};
    Core::TCommand<TConstMTCaptureProxy> m_endedListener{this, &TConstMTCaptureProxy::OnSourceEnded};
};

template <class IConstK, class IK>
class TMTCaptureProxy : public TConstMTCaptureProxy<IConstK, DataModel::TICaptureObjectProxy<IConstK, IK>>
{
    using Base = TConstMTCaptureProxy<IConstK, DataModel::TICaptureObjectProxy<IConstK, IK>>;

public:
    using typename Base::Carried;
    using typename Base::Value;

    TMTCaptureProxy(IK& source, System::IThreadInvoker* targetInvoker, System::IThreadInvoker* sourceInvoker)
        : Base(source, targetInvoker, sourceInvoker), m_writable(source), m_sourceInvoker(sourceInvoker)
    {
    }

    void SetValue(Value value) override
    {
        auto stored = Carried::Take(value);
        this->Publish(stored);
        ProxyDetail::RunAsync(m_sourceInvoker,
                              [target = &m_writable, stored] { target->SetValue(Carried::Give(stored)); });
    }
    void StartCapture() override
    {
        this->SetCapturing(true);
        ProxyDetail::RunAsync(m_sourceInvoker, [target = &m_writable] { target->StartCapture(); });
    }
    void StopCapture() override
    {
        this->SetCapturing(false);
        ProxyDetail::RunAsync(m_sourceInvoker, [target = &m_writable] { target->StopCapture(); });
    }

private:
    IK& m_writable;
    System::IThreadInvoker* m_sourceInvoker;
};

// Wraps the object of a model entry in the proxy of the first shareable kind it offers (writable
// before read-only) and adds it to the target under the name. Answers 1 when added, 0 when the
// target refused it, -1 when the object is of no shareable kind.
int AddProxyOf(Runtime::IDynamicObject& entry, const char* name, ISkinModel& target, ISkinModel& source,
               const ISkinModelExposure* filter);

} // namespace Velto::AppEngine
