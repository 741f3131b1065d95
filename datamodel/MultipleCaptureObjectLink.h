#pragma once

// Multiple links keep any number of target capture objects following a combination of any number
// of source capture objects of one kind (the many-to-many sibling of datamodel/CaptureObjectLink.h).
// The link listens to every source's value and gesture events; a value change runs Update with
// that source, a refresh runs it with null. The combination is the derived link's business.
//
// States as for one-to-one links: disabled (after construction), enabled, paused. Enabling
// refreshes the targets (unless triggerOnModify) and starts a gesture on every idle target when a
// source is capturing. A gesture started on a source starts one on every idle target but that
// source; ending it ends the gesture on every capturing target but that source. Disabling,
// removing the sources, disconnecting or destroying the link ends the gestures it started, so that
// no target is left capturing with nobody to release it. Resuming an enabled link disables and
// re-enables it (two enabled-changed notifications).
//
// updating and the two gesture guards stop re-entrance on the link's own thread: a target that is
// also a source does not make the link update again from inside an update.
//
// Sources and targets are borrowed; they must outlive the link or be dropped first (Disconnect).
//
// Threads: the thread on which the sources notify (the GUI thread for skin objects); no locks.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/ControlInterfaces.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Velto::DataModel
{

template <class TSource, class TTarget>
class TMultipleCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    using Source = TSource;
    using Target = TTarget;

    TMultipleCaptureObjectLink() = default;
    TMultipleCaptureObjectLink(const TMultipleCaptureObjectLink&) = delete;
    TMultipleCaptureObjectLink& operator=(const TMultipleCaptureObjectLink&) = delete;

    ~TMultipleCaptureObjectLink() override
    {
        SetEnabled(false);
        RemoveAllSources();
        m_targets.clear();
    }

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }

    void SetEnabled(bool enabled) override
    {
        const bool previous = m_enabled;
        if (!previous && enabled)
        {
            m_enabled = true;
            if (!m_paused && IsAnySourceCapturing() && !m_captureStartGuard)
            {
                m_captureStartGuard = true;
                for (std::size_t i = 0; i < m_targets.size(); ++i)
                    StartTargetCapture(i);
                m_captureStartGuard = false;
            }
            if (!m_triggerOnModify && !m_paused && !m_updating && m_enabled)
                GuardedUpdate(nullptr);
        }
        if (!enabled)
        {
            m_enabled = false;
            EndForwardedCaptures();
        }
        m_enabled = enabled;
        if (previous != enabled)
            m_enabledChanged.Notify();
    }

    void Pause(bool pause) override
    {
        if (pause == m_paused)
            return;
        m_paused = pause;
        if (!pause && m_enabled)
        {
            SetEnabled(false);
            SetEnabled(true);
        }
    }

    bool IsPaused() const { return m_paused; }

    // Drops every target (untouched but for the gestures the link started) and every source.
    void Disconnect() override
    {
        EndForwardedCaptures();
        m_targets.clear();
        RemoveAllSources();
    }

    // A null source is ignored. The new source is combined at once when the link is enabled,
    // not paused and not triggerOnModify.
    void AddSource(TSource* source)
    {
        if (source == nullptr)
            return;
        m_sources.push_back(std::make_unique<CSourceEntry>(this, source));
        CSourceEntry& entry = *m_sources.back();
        source->GetCaptureStartedEvent().AddListener(&entry.started);
        source->GetCaptureEndedEvent().AddListener(&entry.ended);
        source->GetValueChangedEvent().AddListener(&entry.changed);
        OnSourceAdded();
        if (m_enabled && !m_triggerOnModify && !m_paused && !m_updating)
            GuardedUpdate(source);
    }

    // A null target is ignored. The targets are refreshed at once when the link is enabled, not
    // paused and not triggerOnModify.
    void AddTarget(TTarget* target)
    {
        if (target == nullptr)
            return;
        m_targets.push_back(CTargetEntry{target, false});
        if (m_enabled && !m_triggerOnModify && !m_paused && !m_updating)
            GuardedUpdate(nullptr);
    }

    // Detaches from every entry of the source and drops them, as if it had never been added; the
    // targets keep their values until the next update. A gesture the link started for it ends.
    void RemoveSource(TSource* source)
    {
        bool removed = false;
        for (std::size_t i = 0; i < m_sources.size();)
        {
            CSourceEntry& entry = *m_sources[i];
            if (entry.source != source)
            {
                ++i;
                continue;
            }
            if (source->IsCapturing())
                OnSourceCaptureEnded(source);
            source->GetCaptureStartedEvent().DetachListener(&entry.started);
            source->GetCaptureEndedEvent().DetachListener(&entry.ended);
            source->GetValueChangedEvent().DetachListener(&entry.changed);
            m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
        if (removed)
            OnSourcesRemoved();
    }

    // Drops every entry of the target; a gesture the link started on it ends.
    void RemoveTarget(TTarget* target)
    {
        for (std::size_t i = 0; i < m_targets.size();)
        {
            if (m_targets[i].target != target)
            {
                ++i;
                continue;
            }
            const bool forwarded = m_targets[i].forwarded;
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(i));
            if (forwarded && target->IsCapturing())
                target->StopCapture();
        }
    }

    // Detaches from every source and drops them; gestures the link started end.
    void RemoveAllSources()
    {
        EndForwardedCaptures();
        std::vector<std::unique_ptr<CSourceEntry>> sources;
        sources.swap(m_sources);
        for (auto& entry : sources)
        {
            entry->source->GetCaptureStartedEvent().DetachListener(&entry->started);
            entry->source->GetCaptureEndedEvent().DetachListener(&entry->ended);
            entry->source->GetValueChangedEvent().DetachListener(&entry->changed);
        }
        sources.clear();
        OnSourcesRemoved();
    }

    // Set before enabling: only source value changes (and gestures) then reach the targets.
    void SetTriggerOnModify(bool triggerOnModify) { m_triggerOnModify = triggerOnModify; }
    bool IsTriggerOnModify() const { return m_triggerOnModify; }

    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    TSource* GetSource(int index) const { return m_sources[static_cast<std::size_t>(index)]->source; }
    int GetTargetCount() const { return static_cast<int>(m_targets.size()); }
    TTarget* GetTarget(int index) const { return m_targets[static_cast<std::size_t>(index)].target; }

protected:
    // Combines the sources into the targets; changed is the source whose value changed, or null
    // for a full refresh.
    virtual void Update(TSource* changed) = 0;
    virtual void OnSourceAdded() {}
    virtual void OnSourcesRemoved() {}

    void OnSourceValueChanged(TSource* source)
    {
        if (!m_paused && m_enabled && !m_updating)
            GuardedUpdate(source);
    }

    void OnSourceCaptureStarted(TSource* source)
    {
        if (m_paused || !m_enabled || m_captureStartGuard)
            return;
        m_captureStartGuard = true;
        for (std::size_t i = 0; i < m_targets.size(); ++i)
        {
            if (!IsSame(m_targets[i].target, source))
                StartTargetCapture(i);
        }
        m_captureStartGuard = false;
    }

    void OnSourceCaptureEnded(TSource* source)
    {
        if (m_paused || !m_enabled || m_captureEndGuard)
            return;
        m_captureEndGuard = true;
        for (std::size_t i = 0; i < m_targets.size(); ++i)
        {
            TTarget* target = m_targets[i].target;
            if (IsSame(target, source) || !target->IsCapturing())
                continue;
            m_targets[i].forwarded = false;
            target->StopCapture();
        }
        m_captureEndGuard = false;
    }

    // Refreshes the targets under the updating guard when the condition holds.
    void RefreshIf(bool condition)
    {
        if (condition && !m_updating)
            GuardedUpdate(nullptr);
    }

    static bool IsSame(const TTarget* target, const TSource* source)
    {
        return static_cast<const TSource*>(target) == source;
    }

    // The condition of most configuration refreshes.
    bool IsRefreshDue() const { return m_enabled && !m_triggerOnModify; }

    struct CTargetEntry
    {
        TTarget* target;
        bool forwarded; // the link started the gesture the target is in
    };

    // A source with its three listeners; held by pointer so the listeners never move.
    class CSourceEntry
    {
    public:
        CSourceEntry(TMultipleCaptureObjectLink* link, TSource* source) : source(source), m_link(link) {}

        TSource* source;
        Core::TCommand<CSourceEntry> started{this, &CSourceEntry::OnStarted};
        Core::TCommand<CSourceEntry> ended{this, &CSourceEntry::OnEnded};
        Core::TCommand<CSourceEntry> changed{this, &CSourceEntry::OnChanged};

    private:
        void OnStarted() { m_link->OnSourceCaptureStarted(source); }
        void OnEnded() { m_link->OnSourceCaptureEnded(source); }
        void OnChanged() { m_link->OnSourceValueChanged(source); }

        TMultipleCaptureObjectLink* m_link;
    };

    // Loops over these go by index and re-check the size: a target's listener may change them.
    std::vector<std::unique_ptr<CSourceEntry>> m_sources;
    std::vector<CTargetEntry> m_targets;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_triggerOnModify = false;
    bool m_updating = false;
    bool m_captureStartGuard = false;
    bool m_captureEndGuard = false;

private:
    void GuardedUpdate(TSource* changed)
    {
        m_updating = true;
        Update(changed);
        m_updating = false;
    }

    bool IsAnySourceCapturing() const
    {
        for (const auto& entry : m_sources)
        {
            if (entry->source->IsCapturing())
                return true;
        }
        return false;
    }

    void StartTargetCapture(std::size_t index)
    {
        TTarget* target = m_targets[index].target;
        if (target == nullptr || target->IsCapturing())
            return;
        m_targets[index].forwarded = true;
        target->StartCapture();
    }

    void EndForwardedCaptures()
    {
        for (std::size_t i = 0; i < m_targets.size(); ++i)
        {
            if (!m_targets[i].forwarded)
                continue;
            m_targets[i].forwarded = false;
            if (m_targets[i].target->IsCapturing())
                m_targets[i].target->StopCapture();
        }
    }

    Core::CEventProvider m_enabledChanged;
};

} // namespace Velto::DataModel
