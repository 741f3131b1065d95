#pragma once

// The editor of a hosted Audio Unit: the unit's Cocoa view (made by a view factory class of its
// view bundle) as a subview of the host view, or else its Carbon view component's control inside
// a borderless Carbon child window that floats over the host widget (kept in place, in size and
// in the host window's visibility).
//
// The size is 0 x 0 while closed and the size-changed event fires only on a real change. The
// view's size is polled from UpdateBounds (both dimensions for a Carbon control). An Open that
// shows nothing leaves nothing behind: no component, no window.
//
// Threads: the GUI thread only.

#include "audio/plugin/PluginEditor.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/mac/CarbonHosting.h"
#include "platform/audiounit/AUCarbonView.h"

class NSView;
class NSWindow;

namespace Velto::Audio::AUHost
{

class CAUEditorAdapter : public virtual Plugin::IPluginEditor
{
public:
    // True when the unit describes a Cocoa view or lists a Carbon view component.
    static bool HasView(AudioUnit unit);

    // The unit is borrowed and must outlive the adapter.
    explicit CAUEditorAdapter(AudioUnit unit);
    CAUEditorAdapter(const CAUEditorAdapter&) = delete;
    CAUEditorAdapter& operator=(const CAUEditorAdapter&) = delete;
    // Closes an open editor.
    ~CAUEditorAdapter() override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    // Whether a view is shown; false without a host widget.
    bool Open(GUI::IWidget* hostWidget) override;
    void Close() override;
    void UpdateBounds() override;

    // Test side.
    NSView* GetCocoaView() const { return m_cocoaView; }
    NSWindow* GetEditorWindow() const { return m_editorWindow; }
    HIViewRef GetCarbonControl() const { return m_carbonControl; }

    // The size a Carbon view component is asked for.
    static constexpr float kCarbonViewWidth = 320;
    static constexpr float kCarbonViewHeight = 200;

private:
    bool OpenEditor(NSView* hostView);
    NSView* MakeCocoaView();
    bool OpenCarbonView(NSView* hostView);
    void ApplySize(const Core::C2DSize& size);
    void OnShowHide();

    bool m_pollSize = true;
    AudioUnit m_unit;
    Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    NSView* m_cocoaView = nullptr; // retained while open
    NSView* m_hostView = nullptr;
    NSWindow* m_editorWindow = nullptr;
    ComponentInstance m_carbonViewComponent = nullptr;
    HIViewRef m_carbonControl = nullptr;
    GUI::CShowHideNotifier m_notifier;
    Core::TCommand<CAUEditorAdapter> m_showHideCommand{this, &CAUEditorAdapter::OnShowHide};
};

} // namespace Velto::Audio::AUHost
