#pragma once

// The editor of a hosted VST 2 effect that has one. The effect draws either into a borderless
// Carbon child window that floats exactly over the host widget (kept in place, in size and in the
// host window's visibility), or, when it says it takes a Cocoa view ("hasCockosViewAsConfig"
// answered with 0xBEEF0000), straight into the host view. On this system the Carbon window's
// parent handle is its X11 window under a display.
//
// The size is 0 x 0 while closed and the size-changed event fires only on a real change. Effects
// that report their own size changes (audioMasterSizeWindow, or asking for "sizeWindow") are no
// longer polled for their rectangle.
//
// Threads: the GUI thread only, including the host callback's calls made from the editor.

#include "audio/plugin/PluginEditor.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "gui/mac/CarbonHosting.h"
#include "platform/vst2/VST2.h"

class NSView;
class NSWindow;

namespace Velto::Audio::VSTHost
{

class CVSTEditorAdapter : public virtual Plugin::IPluginEditor
{
public:
    // The effect is borrowed; the adapter must go before the effect is closed.
    explicit CVSTEditorAdapter(AEffect* effect);
    CVSTEditorAdapter(const CVSTEditorAdapter&) = delete;
    CVSTEditorAdapter& operator=(const CVSTEditorAdapter&) = delete;
    // Closes an open editor.
    ~CVSTEditorAdapter() override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    // False without a display, without a host widget (or one not in a window, in the Carbon
    // path): the effect is then asked nothing about its editor. Without a display a real effect
    // would be handed a window that is not one, and its editor would crash the host.
    bool Open(GUI::IWidget* hostWidget) override;
    void Close() override;
    void UpdateBounds() override;

    // The effect's own size report (audioMasterSizeWindow).
    void SetSize(std::int32_t width, std::int32_t height);
    // True once the effect tells its size changes itself: the rectangle is no longer polled.
    void SetHostResizes(bool hostResizes) { m_pollSize = m_pollSize && !hostResizes; }

    // Test side.
    bool IsPollingSize() const { return m_pollSize; }
    NSWindow* GetEditorWindow() const { return m_editorWindow; }

    static constexpr VstIntPtr kCocoaViewAnswer = static_cast<VstIntPtr>(0xBEEF0000u);

private:
    bool OpenEditor(NSView* hostView);
    void ApplySize(const Core::C2DSize& size);
    // Asks effEditGetRect and applies the size when the effect gives a rectangle.
    void ReadEffectSize();
    void OnShowHide();

    bool m_pollSize = true;
    AEffect* m_effect;
    Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    NSView* m_hostView = nullptr;
    GUI::CShowHideNotifier m_notifier;
    NSWindow* m_editorWindow = nullptr;
    Core::TCommand<CVSTEditorAdapter> m_showHideCommand{this, &CVSTEditorAdapter::OnShowHide};
};

} // namespace Velto::Audio::VSTHost
