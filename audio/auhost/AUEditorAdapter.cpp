/*
 * Shows an Audio Unit's editor in a host view and keeps track of its size. Open closes the present
 * editor, then OpenEditor tries the Cocoa view and, failing that, the Carbon control in a child
 * window. Both routes report their size through ApplySize, which alone changes m_size and fires
 * the event; UpdateBounds feeds it later changes. Close undoes either route, and so also cleans up
 * after a Carbon attempt that stopped halfway.
 */
#include "audio/auhost/AUEditorAdapter.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/AutoreleasePool.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetInterfaces.h"
#include "platform/appkit/NSBundle.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"
#include "platform/audiounit/AudioUnitProperties.h"
#include "platform/audiounit/Components.h"
#include "platform/corefoundation/CFURL.h"

namespace Velto::Audio::AUHost
{

namespace
{

// Both names are looked up in the Objective-C runtime as text. A wrong spelling still compiles,
// but ViewFactoryClass would then reject every class.
constexpr const char* kCocoaViewProtocol = "AUCocoaUIBase";
constexpr const char* kMakeViewSelector = "uiViewForAudioUnit:withSize:";

// The size of a global property; 0 when the unit does not have it.
UInt32 PropertySize(AudioUnit unit, AudioUnitPropertyID id)
{
    UInt32 size = 0;
    Boolean writable = false;
    if (AudioUnitGetPropertyInfo(unit, id, kAudioUnitScope_Global, 0, &size, &writable) != noErr)
        return 0;
    return size;
}

// Asks for the size first, then for the data. The buffer keeps the announced size and starts
// zeroed, so reference slots the unit leaves unwritten read as null, which the callers skip.
bool ReadProperty(AudioUnit unit, AudioUnitPropertyID id, std::vector<unsigned char>& data)
{
    const UInt32 size = PropertySize(unit, id);
    if (size == 0)
        return false;
    data.assign(size, 0);
    UInt32 read = size;
    return AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, data.data(), &read) == noErr;
}

// The folder of a bundle location: the URL's path with its percent escapes decoded.
std::string BundleFolder(CFURLRef location)
{
    // Stays empty when the path can't be copied, decoded or converted. The three strings made
    // below are ours to release, the decoded path only if there is one.
    std::string folder;
    CFStringRef escaped = CFURLCopyPath(location);
    if (escaped == nullptr)
        return folder;
    CFStringRef none = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
    CFStringRef path = CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped, none);
    if (path != nullptr)
    {
        Core::CCharString text;
        if (GUI::CFStringToCharString(path, text))
            folder = text.GetString();
        CFRelease(path);
    }
    CFRelease(none);
    CFRelease(escaped);
    return folder;
}

// The factory class of that name in the bundle, when it is a usable Cocoa view factory.
Class ViewFactoryClass(const std::string& folder, CFStringRef className)
{
    Core::CCharString name;
    NSBundle* bundle = NSBundle::bundleWithPath(folder.c_str());
    if (bundle == nullptr || !GUI::CFStringToCharString(className, name))
        return nullptr;
    // This loads the bundle's code if it is not loaded yet, so the unit's view code enters the
    // process here.
    Class cls = bundle->classNamed(name.GetString());
    // Conforming to a protocol is only a declaration. The two selectors are tested as well, since
    // sending one that the class lacks would raise an exception.
    if (cls == nullptr || !class_conformsToProtocol(cls, objc_getProtocol(kCocoaViewProtocol)) ||
        !class_respondsToSelector(cls, sel_registerName("interfaceVersion")) ||
        !class_respondsToSelector(cls, sel_registerName(kMakeViewSelector)))
        return nullptr;
    return cls;
}

} // namespace

bool CAUEditorAdapter::HasView(AudioUnit unit)
{
    std::vector<unsigned char> data;
    if (ReadProperty(unit, kAudioUnitProperty_CocoaUI, data))
    {
        // The description hands out references: give them back.
        CFURLRef location = nullptr;
        std::memcpy(&location, data.data(), sizeof location);
        if (location != nullptr)
            CFRelease(location);
        for (std::size_t at = sizeof(CFURLRef); at + sizeof(CFStringRef) <= data.size();
             at += sizeof(CFStringRef))
        {
            CFStringRef name = nullptr;
            std::memcpy(&name, data.data() + at, sizeof name);
            if (name != nullptr)
                CFRelease(name);
        }
        // A Cocoa description is enough: no bundle is loaded and no class is checked, so Open can
        // still fail after a true here.
        return true;
    }
    // The component list holds plain descriptions, not references, so there is nothing to release.
    return ReadProperty(unit, kAudioUnitProperty_GetUIComponentList, data);
}

CAUEditorAdapter::CAUEditorAdapter(AudioUnit unit) : m_unit(unit)
{
    m_notifier.GetEventProvider().AddListener(&m_showHideCommand);
}

CAUEditorAdapter::~CAUEditorAdapter()
{
    // Detached before Close, so that clearing the notifier's window can't call OnShowHide during
    // teardown. The command is also declared after the notifier and is destroyed before it.
    m_notifier.GetEventProvider().DetachListener(&m_showHideCommand);
    Close();
}

bool CAUEditorAdapter::Open(GUI::IWidget* hostWidget)
{
    GUI::CAutoreleasePool pool;
    Close();
    NSView* hostView = hostWidget != nullptr ? hostWidget->GetNativeHandle() : nullptr;
    if (hostView == nullptr)
        return false;
    return OpenEditor(hostView);
}

bool CAUEditorAdapter::OpenEditor(NSView* hostView)
{
    // Set before either route runs: ApplySize needs it to fit the Carbon window.
    m_hostView = hostView;
    m_cocoaView = MakeCocoaView();
    if (m_cocoaView != nullptr)
    {
        // Size listeners run before the view is inserted, so the host can make room first. A 480 x
        // 300 view takes the size from 0 x 0 to 480 x 300 with one event.
        ApplySize(GUI::GetWidgetSize(m_cocoaView));
        hostView->addSubview(m_cocoaView);
        return true;
    }
    if (OpenCarbonView(hostView))
        return true;
    // Nothing to show: what was made for the Carbon view goes at once.
    Close();
    return false;
}

// Returns a view with one reference that Close gives back, or null. The first factory that yields
// a view wins.
NSView* CAUEditorAdapter::MakeCocoaView()
{
    std::vector<unsigned char> data;
    if (!ReadProperty(m_unit, kAudioUnitProperty_CocoaUI, data) || data.size() < sizeof(CFURLRef))
        return nullptr;
    CFURLRef location = nullptr;
    std::memcpy(&location, data.data(), sizeof location);
    // The data is one URL followed by class names. With 8-byte pointers, 24 bytes give (24 - 8) /
    // 8 = 2 names.
    std::vector<CFStringRef> classNames((data.size() - sizeof(CFURLRef)) / sizeof(CFStringRef));
    for (std::size_t i = 0; i < classNames.size(); ++i)
        std::memcpy(&classNames[i], data.data() + sizeof(CFURLRef) + i * sizeof(CFStringRef),
                    sizeof(CFStringRef));

    NSView* view = nullptr;
    const std::string folder = location != nullptr ? BundleFolder(location) : std::string();
    for (CFStringRef className : classNames)
    {
        // Skips the remaining names once there is a view. Their references are released in the
        // loop further down.
        if (view != nullptr || className == nullptr)
            continue;
        if (Class cls = ViewFactoryClass(folder, className))
        {
            id factory = class_createInstance(cls, 0);
            if (factory == nullptr)
                continue;
            // class_createInstance only allocates, so init has to be sent separately.
            if (class_respondsToSelector(cls, sel_registerName("init")))
                objc_send<id>(factory, "init");
            // Open has just closed the editor, so this is 0 x 0 and the view's own size counts
            // afterwards.
            const NSSize preferred{static_cast<CGFloat>(m_size.GetWidth()),
                                   static_cast<CGFloat>(m_size.GetHeight())};
            view = objc_send<NSView*, AudioUnit, NSSize>(factory, kMakeViewSelector, m_unit, preferred);
            // Our own reference must be taken before the factory goes and before the pool in Open
            // drains, as either could free the view.
            if (view != nullptr)
                view->retain();
            factory->release();
        }
    }
    for (CFStringRef className : classNames)
    {
        if (className != nullptr)
            CFRelease(className);
    }
    if (location != nullptr)
        CFRelease(location);
    return view;
}

// An early return can leave the component or the window in its member. OpenEditor relies on Close
// to release them.
bool CAUEditorAdapter::OpenCarbonView(NSView* hostView)
{
    std::vector<unsigned char> data;
    if (!ReadProperty(m_unit, kAudioUnitProperty_GetUIComponentList, data) ||
        data.size() < sizeof(ComponentDescription))
        return false;
    // Only the first listed component is tried.
    ComponentDescription description{};
    std::memcpy(&description, data.data(), sizeof description);
    m_carbonViewComponent = OpenComponent(FindNextComponent(nullptr, &description));
    if (m_carbonViewComponent == nullptr)
        return false;

    m_editorWindow = GUI::CreateCarbonChildWindow(hostView, m_size);
    if (m_editorWindow == nullptr)
        return false;
    GUI::FitCarbonWindowToWidget(m_editorWindow, hostView);
    // From here on, showing or hiding the host window reaches OnShowHide.
    m_notifier.SetWindow(GUI::GetWidgetWindow(hostView));

    WindowRef carbon = GUI::GetCarbonWindowRef(m_editorWindow);
    const Float32Point location{0, 0};
    const Float32Point size{kCarbonViewWidth, kCarbonViewHeight};
    HIViewRef control = nullptr;
    // Success is judged by the control alone: it starts null, and a null control makes this
    // function return false.
    AudioUnitCarbonViewCreate(m_carbonViewComponent, m_unit, carbon, HIViewGetRoot(carbon), &location, &size,
                              &control);
    m_carbonControl = control;
    if (control != nullptr)
    {
        // The control may not take the 320 x 200 it was offered, so its real frame sets the size.
        // ApplySize then fits the child window again.
        HIRect frame{};
        HIViewGetFrame(control, &frame);
        ApplySize(Core::C2DSize(static_cast<std::int32_t>(frame.size.width),
                                static_cast<std::int32_t>(frame.size.height)));
        HIViewSetVisible(control, true);
    }
    GUI::ShowCarbonChildWithParent(m_editorWindow);
    return control != nullptr;
}

void CAUEditorAdapter::Close()
{
    GUI::CAutoreleasePool pool;
    // Cleared first, so that the ApplySize at the end has no host to fit a window to.
    m_hostView = nullptr;
    if (m_cocoaView != nullptr)
    {
        m_cocoaView->removeFromSuperview();
        m_cocoaView->release();
        m_cocoaView = nullptr;
    }
    // The component is closed while the window that holds its control still exists.
    if (m_carbonViewComponent != nullptr)
    {
        CloseComponent(m_carbonViewComponent);
        m_carbonViewComponent = nullptr;
    }
    m_carbonControl = nullptr;
    m_notifier.SetWindow(nullptr);
    if (m_editorWindow != nullptr)
    {
        GUI::DestroyWindow(m_editorWindow);
        m_editorWindow = nullptr;
    }
    // Fires the size event only if something had a size, so closing twice is silent.
    ApplySize(Core::C2DSize(0, 0));
}

void CAUEditorAdapter::UpdateBounds()
{
    if (!m_pollSize)
        return;
    if (m_cocoaView != nullptr)
    {
        // Turned off before the size is reported: a listener may resize the host in answer, and
        // autoresizing would then stretch the view and feed a new size into the next poll.
        if (m_hostView != nullptr)
            m_hostView->setAutoresizesSubviews(false);
        ApplySize(GUI::GetWidgetSize(m_cocoaView));
    }
    else if (m_carbonControl != nullptr)
    {
        // Both dimensions follow the control: a view that grows in height only is seen too.
        HIRect frame{};
        HIViewGetFrame(m_carbonControl, &frame);
        // Fractions are cut off: a frame 320.9 wide counts as 320, so a change below one unit may
        // fire no event.
        ApplySize(Core::C2DSize(static_cast<std::int32_t>(frame.size.width),
                                static_cast<std::int32_t>(frame.size.height)));
    }
}

void CAUEditorAdapter::ApplySize(const Core::C2DSize& size)
{
    if (size == m_size)
        return;
    // Stored before Notify, so listeners that call GetSize see the new size. The window is fitted
    // afterwards, once they may have resized the host.
    m_size = size;
    m_sizeChanged.Notify();
    if (m_editorWindow != nullptr && m_hostView != nullptr)
        GUI::FitCarbonWindowToWidget(m_editorWindow, m_hostView);
}

void CAUEditorAdapter::OnShowHide()
{
    // Only the Carbon route has a window. A Cocoa view is a subview and follows its host by
    // itself.
    if (m_editorWindow != nullptr)
        GUI::ShowCarbonChildWithParent(m_editorWindow);
}

} // namespace Velto::Audio::AUHost
