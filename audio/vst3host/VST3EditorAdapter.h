#pragma once

// The editor of a hosted VST 3 plug-in: wraps the plug-in's view and is at the same time the
// view's frame, through which the view asks for a new size. The view lives straight in the host
// view. On this system views embed into an X11 window ("X11EmbedWindowID"): under a display the
// adapter gives the view a window of its own over the host view, kept at the editor's size;
// headless the host view itself stands in for it.
//
// The size is 0 x 0 while closed and the size-changed event fires only on a real change. A size
// the view asks for is applied, then the view is told (onSize).
//
// Views on this system run their X11 connection and timers from the host's loop: the frame also
// answers as that run loop, and UpdateBounds (every 50 ms from the editor window) runs the timers
// due and the handlers of descriptors that have input.
//
// Reference counted (atomically): the plug-in adapter holds the first reference and lets it go
// after ReleaseView; the view may hold more through its frame.
//
// Threads: open, close, resize and release on the GUI thread; references from any thread.

#include "audio/plugin/PluginEditor.h"
#include "core/EventProvider.h"
#include "core/Geometry.h"
#include "platform/vst3/FObject.h"
#include "platform/vst3/IPlugView.h"

#include <vector>

class NSView;

namespace Velto::Audio::VST3Host
{

class CVST3EditorAdapter : public Steinberg::IPlugFrame,
                           public Steinberg::Linux::IRunLoop,
                           public virtual Plugin::IPluginEditor
{
public:
    // The platform type views are attached with on this system.
    static constexpr Steinberg::FIDString kPlatformType = Steinberg::kPlatformTypeX11EmbedWindowID;

    // True for a view that can be attached on this system.
    static bool IsViewSupported(Steinberg::IPlugView* view);

    // Takes its own reference on the view and becomes its frame. Reference count 1.
    explicit CVST3EditorAdapter(Steinberg::IPlugView* view);
    CVST3EditorAdapter(const CVST3EditorAdapter&) = delete;
    CVST3EditorAdapter& operator=(const CVST3EditorAdapter&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    // Deletes the adapter at 0.
    Steinberg::uint32 PLUGIN_API release() override;
    // kInvalidArgument for another view or no rectangle; else the size is applied, the view told.
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override;

    // The run loop: handlers are held (one reference each) until unregistered or the view goes.
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return m_sizeChanged; }
    // Whether the view accepted the parent; false without a view, a host widget in a window or a
    // display.
    bool Open(GUI::IWidget* hostWidget) override;
    void Close() override;
    // Views tell their size changes through the frame; this runs their loop (see above).
    void UpdateBounds() override;

    // Ends the view for good (the plug-in is being unloaded): later opens answer false.
    void ReleaseView();

    // Test side.
    Steinberg::int32 GetRefCount() const { return m_refCount.get(); }
    unsigned long GetEmbedWindow() const { return m_embedWindow; }

private:
    // Deleted through release only.
    ~CVST3EditorAdapter();

    void ApplySize(const Core::C2DSize& size);
    void Detach();
    void PlaceEmbedWindow();
    void ReleaseHandlers();

    struct SEventHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    struct STimer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval interval;
        Steinberg::Linux::TimerInterval elapsed;
    };

    Steinberg::FRefCount m_refCount;
    Steinberg::IPlugView* m_view;
    Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    NSView* m_parent = nullptr;
    // The X11 window the view is embedded into, under a display.
    unsigned long m_embedWindow = 0;
    // A view that asks for a size again from inside onSize is not told again.
    bool m_tellingView = false;
    std::vector<SEventHandler> m_eventHandlers;
    std::vector<STimer> m_timers;
};

} // namespace Velto::Audio::VST3Host
