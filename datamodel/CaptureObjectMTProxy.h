#pragma once

// Multi-thread proxies: a capture object of one model's thread used from another thread as a
// capture object of its own kind. The proxy calls its source only on the source's thread (through
// the source-side invoker), keeps its own copy of the value and gesture state, and raises its own
// events on its side:
//
//   push mode (a proxy-side invoker): source changes are posted to the proxy's thread, which
//             takes them over and notifies there;
//   pull mode (no proxy-side invoker): nothing is posted; reading the value or the gesture state
//             takes over what the source last did and notifies on the reading thread. Such reads
//             never wait for a lock and never allocate: a value the source's thread is writing
//             at that moment is taken at the next read.
//
//     CConstStringMTProxy proxy(&modelText, guiLoop, modelLoop);   // push
//     CCaptureParamMTProxy gain(&modelGain, nullptr, modelLoop);  // pull
//
// Everything the source's thread touches lives in a link shared with the commands posted for the
// proxy, so a proxy destroyed with posts still queued leaves them nothing to reach. At most one
// update and one gesture post per proxy wait in the proxy's queue, and at most one post of writes
// in the source's, however fast the source changes or the proxy is written.
//
// Writes and gestures of the writable proxies are handed to the source's thread without waiting,
// through a queue of fixed room that the source's thread applies in order (start, 3, 4, stop reach
// the source as such; see TMTProxyWriteQueue for what a source's thread that falls far behind
// gets); the proxy reports the written value at once, and the source's own value (a clamped
// parameter, say) once its change comes back. Construction and destruction wait
// for the source's thread to attach or detach the listeners (or do it in place when that thread's
// loop is not running): make and destroy proxies off the audio thread.
//
// Threads: the source and both invokers must outlive the proxy. Public operations run on the
// proxy's side (push: the proxy-side invoker's thread; pull: one reading thread at a time).

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/Lock.h"
#include "core/ThreadInvoker.h"
#include "datamodel/CaptureObjectProxy.h"
#include "datamodel/MTProxyValueHolders.h"

#include <atomic>
#include <memory>

namespace Velto::DataModel
{

template <class C, class Holder> class TConstMTProxy : public virtual TIConstCaptureObjectProxy<C>
{
public:
    using Value = typename C::ValueType;
    using Info = typename C::InfoType;

    TConstMTProxy(const C* source, System::IThreadInvoker* proxyInvoker,
                  System::IThreadInvoker* sourceInvoker)
        : m_proxyInvoker(proxyInvoker), m_sourceInvoker(sourceInvoker),
          m_link(std::make_shared<CLink>(source, proxyInvoker))
    {
        m_link->proxy.store(this, std::memory_order_release);
        RunOnSource(&CLink::Connect);
        if (m_link->capturing.load(std::memory_order_acquire))
            m_captureStarted.Notify();
    }

    TConstMTProxy(const TConstMTProxy&) = delete;
    TConstMTProxy& operator=(const TConstMTProxy&) = delete;

    ~TConstMTProxy() override
    {
        m_link->proxy.store(nullptr, std::memory_order_release);
        RunOnSource(&CLink::Disconnect);
    }

    Core::IEventProvider& GetValueChangedEvent() const override { return m_valueChanged; }

    Value GetValue() const override
    {
        if (m_proxyInvoker == nullptr)
            const_cast<TConstMTProxy*>(this)->UpdateValue();
        return m_link->holder.Get();
    }

    const Info& GetInfo() const override { return m_link->source->GetInfo(); }
    Core::IEventProvider& GetCaptureStartedEvent() const override { return m_captureStarted; }
    Core::IEventProvider& GetCaptureEndedEvent() const override { return m_captureEnded; }

    bool IsCapturing() const override
    {
        if (m_proxyInvoker == nullptr)
            const_cast<TConstMTProxy*>(this)->SyncCaptureState();
        return m_link->capturing.load(std::memory_order_acquire);
    }

    // Takes over a pending source value and notifies when it changed the proxy's value. In pull
    // mode it does not wait for the locks.
    void UpdateValue() override
    {
        const bool pull = m_proxyInvoker == nullptr;
        Objects::MTProxyDetail::CMaybeLock lock(m_updateLock, pull);
        if (!lock.IsLocked() || !m_updateEnabled.load(std::memory_order_acquire))
            return;
        if (m_link->holder.TakePending(pull))
            m_valueChanged.Notify();
    }

    void EnableUpdates(bool enable) override
    {
        Core::CAutoLock lock(m_updateLock);
        m_updateEnabled.store(enable, std::memory_order_release);
    }

    // Publishes the source's last gesture state when it differs from the reported one.
    void SyncCaptureState()
    {
        const bool pending = m_link->pendingCapturing.load(std::memory_order_acquire);
        if (m_link->capturing.load(std::memory_order_relaxed) == pending)
            return;
        m_link->capturing.store(pending, std::memory_order_release);
        (pending ? m_captureStarted : m_captureEnded).Notify();
    }

protected:
    // The state shared by the proxy, its source listeners and its posted commands.
    struct CLink : std::enable_shared_from_this<CLink>
    {
        CLink(const C* sourceObject, System::IThreadInvoker* invoker)
            : source(sourceObject), proxyInvoker(invoker)
        {
        }

        // Source's thread.
        void Connect()
        {
            source->GetCaptureStartedEvent().AddListener(&captureStartedListener);
            source->GetCaptureEndedEvent().AddListener(&captureEndedListener);
            source->GetValueChangedEvent().AddListener(&valueListener);
            holder.Connect(source->GetValue());
            capturing.store(source->IsCapturing(), std::memory_order_release);
            pendingCapturing.store(source->IsCapturing(), std::memory_order_release);
            connected = true;
        }

        // Source's thread: what the proxy still wanted written goes first.
        void Disconnect()
        {
            if (!connected)
                return;
            ApplyWrites();
            source->GetCaptureStartedEvent().DetachListener(&captureStartedListener);
            source->GetCaptureEndedEvent().DetachListener(&captureEndedListener);
            source->GetValueChangedEvent().DetachListener(&valueListener);
            connected = false;
        }

        void OnSourceValueChanged()
        {
            if (holder.StorePending(source->GetValue()))
                Post(updatePosted, &CLink::RunUpdate);
        }
        // Either gesture event takes the source's state rather than its own meaning: a start that
        // another thread delivers late (it held the event) may reach us after the end.
        void OnSourceCaptureChanged()
        {
            const bool now = source->IsCapturing();
            pendingCapturing.store(now, std::memory_order_release);
            if (capturing.load(std::memory_order_acquire) != now)
                Post(capturePosted, &CLink::RunCaptureSync);
        }

        // Coalesced: nothing is posted while a post of the same kind waits.
        void Post(std::atomic<bool>& posted, void (CLink::*run)())
        {
            if (proxyInvoker == nullptr || posted.exchange(true, std::memory_order_acq_rel))
                return;
            proxyInvoker->InvokeAsync(new CPosted(this, run), true);
        }

        // Proxy's thread.
        void RunUpdate()
        {
            updatePosted.store(false, std::memory_order_release);
            // Not dispatched: the proxy may still be under construction on its creating thread.
            if (TConstMTProxy* owner = proxy.load(std::memory_order_acquire))
                owner->TConstMTProxy::UpdateValue();
        }
        void RunCaptureSync()
        {
            capturePosted.store(false, std::memory_order_release);
            if (TConstMTProxy* owner = proxy.load(std::memory_order_acquire))
                owner->SyncCaptureState();
        }

        // Source's thread: the writable proxy's writes and gesture requests, in order. Every
        // request is passed on, also one like the last: the source's gesture may have been ended
        // or started on this thread by someone else since (the source ignores a repeated one).
        void ApplyWrites()
        {
            writePosted.store(false, std::memory_order_release);
            if (writable == nullptr || writes == nullptr || !connected)
                return;
            writes->Apply(*writable);
        }

        // A posted command keeps the link alive until it ran or its queue dropped it.
        class CPosted : public Core::ICommand
        {
        public:
            CPosted(CLink* link, void (CLink::*run)()) : m_link(link->shared_from_this()), m_run(run) {}
            void Execute() override { ((*m_link).*m_run)(); }

        private:
            std::shared_ptr<CLink> m_link;
            void (CLink::*m_run)();
        };

        const C* source;
        System::IThreadInvoker* proxyInvoker;
        TICaptureObject<Value, Info>* writable = nullptr; // writable proxies only
        Holder holder;
        // Writable proxies only: made with the proxy, before its first write.
        std::unique_ptr<Objects::TMTProxyWriteQueue<Holder>> writes;
        std::atomic<TConstMTProxy*> proxy{nullptr};
        std::atomic<bool> capturing{false};        // reported state: proxy side writes
        std::atomic<bool> pendingCapturing{false}; // source's thread writes
        std::atomic<bool> updatePosted{false};
        std::atomic<bool> capturePosted{false};
        std::atomic<bool> writePosted{false};
        bool connected = false; // source's thread
        Core::TCommand<CLink> valueListener{this, &CLink::OnSourceValueChanged};
        Core::TCommand<CLink> captureStartedListener{this, &CLink::OnSourceCaptureChanged};
        Core::TCommand<CLink> captureEndedListener{this, &CLink::OnSourceCaptureChanged};
    };

    // Waits for the source's thread; runs in place when its loop would not run the command (or
    // the source has no thread of its own).
    void RunOnSource(void (CLink::*run)())
    {
        if (m_sourceInvoker == nullptr ||
            !m_sourceInvoker->InvokeSync(new Core::TCommand<CLink>(m_link.get(), run), true))
            ((*m_link).*run)();
    }

    // Has the source's thread apply the writable proxy's queued requests: one post while one waits.
    void PostWrite()
    {
        if (m_sourceInvoker == nullptr)
        {
            m_link->ApplyWrites();
            return;
        }
        if (!m_link->writePosted.exchange(true, std::memory_order_acq_rel))
            m_sourceInvoker->InvokeAsync(new typename CLink::CPosted(m_link.get(), &CLink::ApplyWrites),
                                         true);
    }

    mutable Core::CEventProvider m_valueChanged;
    mutable Core::CEventProvider m_captureStarted;
    mutable Core::CEventProvider m_captureEnded;
    System::IThreadInvoker* m_proxyInvoker;  // borrowed; null: pull mode
    System::IThreadInvoker* m_sourceInvoker; // borrowed
    std::shared_ptr<CLink> m_link;
    System::CCriticalSection m_updateLock;
    std::atomic<bool> m_updateEnabled{true};
};

template <class W, class C, class Holder>
class TMTProxy : public TConstMTProxy<C, Holder>, public virtual TICaptureObjectProxy<C, W>
{
    using Base = TConstMTProxy<C, Holder>;

public:
    using typename Base::Value;

    TMTProxy(W* source, System::IThreadInvoker* proxyInvoker, System::IThreadInvoker* sourceInvoker)
        : Base(source, proxyInvoker, sourceInvoker)
    {
        // The requests start from the gesture state the source had when the proxy connected.
        auto writes = std::make_unique<Objects::TMTProxyWriteQueue<Holder>>();
        writes->SetGestureState(this->m_link->capturing.load(std::memory_order_acquire));
        this->m_link->writes = std::move(writes);
        this->m_link->writable = source;
    }

    // Reports the value at once when it differs (objects: when the source's change comes back)
    // and queues it for the source's thread.
    void SetValue(Value value) override
    {
        const bool changed = this->m_link->holder.SetCurrent(value);
        this->m_link->writes->PushValue(value);
        this->PostWrite();
        if (changed)
            this->m_valueChanged.Notify();
    }

    void StartCapture() override { RequestGesture(true); }
    void StopCapture() override { RequestGesture(false); }

private:
    void RequestGesture(bool start)
    {
        const bool previous = this->m_link->capturing.exchange(start, std::memory_order_acq_rel);
        this->m_link->writes->PushGesture(start);
        this->PostWrite();
        if (previous != start)
            (start ? this->m_captureStarted : this->m_captureEnded).Notify();
    }
};

// The instances: value proxies of texts and parameters, object proxies of custom property values,
// curves and surfaces.
template <class C, class Info, class Value, class Holder>
using TConstCaptureValueMTProxy = TConstMTProxy<C, Holder>;
template <class W, class C, class Info, class Value, class Holder>
using TCaptureValueMTProxy = TMTProxy<W, C, Holder>;
template <class C, class Info, class Object>
using TConstObjectMTProxy = TConstMTProxy<C, Objects::TObjectValueHolder<Object>>;
template <class W, class C, class Info, class Object>
using TObjectMTProxy = TMTProxy<W, C, Objects::TObjectValueHolder<Object>>;

using CConstStringMTProxy = TConstMTProxy<IConstCaptureString, Objects::CStringValueHolder>;
using CStringMTProxy = TMTProxy<ICaptureString, IConstCaptureString, Objects::CStringValueHolder>;
using CConstParamMTProxy = TConstMTProxy<IConstCaptureParam, Objects::CParamFloatValueHolder>;
using CParamMTProxy = TMTProxy<ICaptureParam, IConstCaptureParam, Objects::CParamFloatValueHolder>;
using CConstCurveMTProxy = TConstMTProxy<IConstCaptureCurve, Objects::TObjectValueHolder<Math::IFunction>>;
using CCurveMTProxy =
    TMTProxy<ICaptureCurve, IConstCaptureCurve, Objects::TObjectValueHolder<Math::IFunction>>;
using CConstSurfaceMTProxy =
    TConstMTProxy<IConstCaptureSurface, Objects::TObjectValueHolder<Math::IBinaryFunction>>;
using CSurfaceMTProxy =
    TMTProxy<ICaptureSurface, IConstCaptureSurface, Objects::TObjectValueHolder<Math::IBinaryFunction>>;
using CConstCustomPropertyMTProxy =
    TConstMTProxy<IConstCaptureCustomProperty, Objects::TObjectValueHolder<Objects::IDynamicPropertyValue>>;
using CCustomPropertyMTProxy = TMTProxy<ICaptureCustomProperty, IConstCaptureCustomProperty,
                                        Objects::TObjectValueHolder<Objects::IDynamicPropertyValue>>;

} // namespace Velto::DataModel
