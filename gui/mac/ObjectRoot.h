#pragma once

// What the widget root and the window root share: the state of a native object kept in the
// framework object (enabled, visible, position, size, opacity) with its change events, so that it
// can be set before the native object exists and read after it has gone, and the deleted event,
// told once. Each root reaches its own kind of native object. GUI thread only.

#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/WidgetInterfaces.h"

namespace Velto::GUI
{

class CObjectRoot : public virtual IObject
{
public:
    CObjectRoot() = default;
    ~CObjectRoot() override = default;
    CObjectRoot(const CObjectRoot&) = delete;
    CObjectRoot& operator=(const CObjectRoot&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider& GetEnabledChangedEvent() override { return m_enabledChanged; }
    // Stored before the native object follows (its notifications may ask for it), and applied
    // even when the flag already agrees: the native object may have been hidden behind our back.
    void SetVisible(bool visible) override;
    bool IsVisible() const override { return m_visible; }
    Core::IEventProvider& GetVisibilityChangedEvent() override { return m_visibilityChanged; }
    Core::IEventProvider& GetFocusChangedEvent() override { return m_focusChanged; }
    // Clamped to 0..1; NaN is ignored.
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_opacity; }
    Core::IEventProvider& GetOpacityChangedEvent() override { return m_opacityChanged; }
    Core::TArgEventProvider<const IEvent&>& GetNativeEventProvider() override { return m_nativeEvents; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    // Notified first thing when the object itself goes: holders of plain pointers let go.
    Core::IEventProvider& GetDeletedEvent() { return m_deleted; }

protected:
    // Once: the native part calls it before it lets go of the native object, the root's
    // destructor otherwise.
    void NotifyDeleted();
    // The native object, when there is one, shows or hides itself.
    virtual void ShowNative(bool visible) = 0;
    // The native object, when there is one, takes the stored opacity.
    virtual void ApplyOpacity() = 0;

    Core::CEventProvider m_deleted;
    Core::CEventProvider m_destroyed;
    Core::CEventProvider m_sizeChanged;
    Core::CEventProvider m_focusChanged;
    Core::TArgEventProvider<const IEvent&> m_nativeEvents;
    Core::CEventProvider m_opacityChanged;
    Core::CEventProvider m_enabledChanged;
    Core::CEventProvider m_visibilityChanged;
    Core::CEventProvider m_positionChanged;
    bool m_enabled = true;
    Core::C2DSize m_size;
    bool m_visible = true;
    Core::C2DPoint m_position;
    float m_opacity = 1.0f;

private:
    bool m_deletedNotified = false;
};

} // namespace Velto::GUI
