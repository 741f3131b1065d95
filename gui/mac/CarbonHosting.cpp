/*
 * The visibility watcher hangs a small Objective-C object on a window's update and close
 * notifications, with a raw pointer back to its CShowHideNotifier; an update compares the
 * visibility with the last known one and notifies on a difference. Closing the window, another
 * SetWindow or the destructor ends the watch through StopWatching, which cuts that pointer. Apart
 * from this, CreateCarbonChildWindow makes a hidden child window and FitCarbonWindowToWidget lines
 * such a window up with a view. The rest are small process, version and string services.
 */
#include "gui/mac/CarbonHosting.h"

#include <cmath>
#include <vector>

#include "gui/mac/OSXGUIUtils.h"
#include "gui/mac/RuntimeClassRegistry.h"
#include "gui/mac/Window.h"
#include "platform/appkit/AppKit.h"
#include "platform/carbon/CarbonProcesses.h"
#include "platform/corefoundation/CFNumber.h"

namespace Velto::GUI
{

namespace
{

constexpr const char* kShowHideTrackerBaseName = "CShowHideNotifier_ObjCShowHideTrackerClass";
constexpr const char* kNotifierIvar = "m_CShowHideNotifier_notifier";

// Null once StopWatching has cleared the variable, so a notification that still arrives is
// ignored.
CShowHideNotifier* NotifierOf(id tracker)
{
    void* notifier = nullptr;
    object_getInstanceVariable(tracker, kNotifierIvar, &notifier);
    return static_cast<CShowHideNotifier*>(notifier);
}

void OnUpdateNotification(id self, SEL, id)
{
    if (CShowHideNotifier* notifier = NotifierOf(self))
    {
        notifier->Update();
    }
}

void OnWindowWillClose(id self, SEL, id)
{
    if (CShowHideNotifier* notifier = NotifierOf(self))
    {
        // This releases the tracker, which is self here, so nothing may read self afterwards.
        notifier->StopWatching();
    }
}

objc_class* ShowHideTrackerClass()
{
    CRuntimeClassRegistry& registry = CRuntimeClassRegistry::Instance();
    const std::string name = registry.GetUniqueClassName(kShowHideTrackerBaseName);
    if (objc_class* existing = FindClass(name.c_str()))
    {
        return existing;
    }
    objc_class* cls = objc_allocateClassPair(NSObject::classObject(), name.c_str(), 0);
    // The type string reads: void result, self, selector, and one object, the notification.
    class_addMethod(cls, sel_registerName("CShowHideNotifier_OnUpdateNotification:"), objc_imp(&OnUpdateNotification),
                    "v@:@");
    class_addMethod(cls, sel_registerName("CShowHideNotifier_OnWindowWillClose:"), objc_imp(&OnWindowWillClose),
                    "v@:@");
    // The alignment is passed as a power of two: 3 for 8-byte pointers, 2 for 4-byte ones.
    // Instance variables can only be added before the class is registered.
    class_addIvar(cls, kNotifierIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^v");
    registry.RegisterClass(cls);
    return cls;
}

bool IsWindowShown(NSWindow* window)
{
    // A framework window answers for itself; the native check is for windows that have no
    // CWindowBase.
    if (CWindowBase* framework = CWindowBase::GetWindowFromHandle(window))
    {
        return framework->IsVisible();
    }
    return OSXGUIUtils::IsWindowVisible(window);
}

} // namespace

CShowHideNotifier::~CShowHideNotifier()
{
    StopWatching();
}

void CShowHideNotifier::SetWindow(NSWindow* window)
{
    StopWatching();
    m_window = OSXGUIUtils::AsWindow(window);
    // The starting state is recorded without an event, so the first event marks a change from it.
    m_lastVisible = m_window != nullptr && IsWindowShown(m_window);
    if (m_window == nullptr)
    {
        return;
    }
    m_tracker = class_createInstance(ShowHideTrackerClass(), 0);
    object_setInstanceVariable(m_tracker, kNotifierIvar, this);
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    center.addObserver(m_tracker, sel_registerName("CShowHideNotifier_OnUpdateNotification:"),
                       NSWindowDidUpdateNotification, m_window);
    center.addObserver(m_tracker, sel_registerName("CShowHideNotifier_OnWindowWillClose:"),
                       NSWindowWillCloseNotification, m_window);
}

void CShowHideNotifier::Update()
{
    if (m_window == nullptr)
    {
        return;
    }
    const bool visible = IsWindowShown(m_window);
    if (visible != m_lastVisible)
    {
        // Stored before notifying, so a listener that calls Update again finds no difference and
        // does not cause a second event.
        m_lastVisible = visible;
        m_event.Notify();
    }
}

void CShowHideNotifier::StopWatching()
{
    if (m_tracker != nullptr)
    {
        if (m_window != nullptr)
        {
            NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
            center.removeObserver(m_tracker, NSWindowDidUpdateNotification, m_window);
            center.removeObserver(m_tracker, NSWindowWillCloseNotification, m_window);
        }
        // The pointer is cleared before the release because something else may still hold the
        // tracker.
        object_setInstanceVariable(m_tracker, kNotifierIvar, nullptr);
        m_tracker->release();
        m_tracker = nullptr;
    }
    m_window = nullptr;
    m_lastVisible = false;
}

WindowRef GetCarbonWindowRef(NSWindow* window)
{
    NSWindow* checked = OSXGUIUtils::AsWindow(window);
    return checked != nullptr ? checked->windowRef() : nullptr;
}

NSWindow* CreateCarbonChildWindow(NSView* view, const Core::C2DSize& size)
{
    NSView* checked = OSXGUIUtils::AsView(view);
    if (checked == nullptr || checked->window() == nullptr)
    {
        return nullptr;
    }
    NSWindow* parent = checked->window();
    WindowClass windowClass = kDocumentWindowClass;
    GetWindowClass(parent->windowRef(), &windowClass);
    // The order is top, left, bottom, right: a size 300 wide and 200 high gives {0, 0, 200, 300}.
    const CarbonWindowBounds bounds{0, 0, static_cast<SInt16>(size.GetHeight()), static_cast<SInt16>(size.GetWidth())};
    WindowRef carbon = nullptr;
    // No title bar, compositing, no shadow, standard handler.
    constexpr WindowAttributes kChildAttributes = 0x2280200;
    if (CreateNewWindow(windowClass, kChildAttributes, &bounds, &carbon) != 0)
    {
        return nullptr;
    }
    NSWindow* child = NSWindow::alloc()->initWithWindowRef(carbon);
    parent->addChildWindow(child, NSWindowAbove);
    // Attaching orders the child in above its parent, so the hiding has to come after it.
    HideWindow(carbon);
    return child;
}

void FitCarbonWindowToWidget(NSWindow* window, NSView* widgetView)
{
    NSWindow* checked = OSXGUIUtils::AsWindow(window);
    NSView* view = OSXGUIUtils::AsView(widgetView);
    if (checked == nullptr || view == nullptr || view->window() == nullptr)
    {
        return;
    }
    WindowRef carbon = checked->windowRef();
    const Core::C2DSize size = OSXGUIUtils::GetViewSize(view);
    SizeWindow(carbon, static_cast<SInt16>(size.GetWidth()), static_cast<SInt16>(size.GetHeight()), false);
    // The view's top-left corner on the screen, measured from the top of the main screen.
    const NSPoint inBase = view->convertPointToView(OSXGUIUtils::PointToView(view, Core::C2DPoint(0, 0)), nullptr);
    const NSPoint onScreen = view->window()->convertBaseToScreen(inBase);
    // Cocoa's screen y grows upwards and Carbon's downwards: on a main screen 900 high, a corner
    // at y 700 becomes 200.
    const Core::C2DPoint topLeft = OSXGUIUtils::PointFromFrame(OSXGUIUtils::GetMainScreen(), onScreen);
    MoveWindow(carbon, static_cast<SInt16>(topLeft.GetX()), static_cast<SInt16>(topLeft.GetY()), true);
}

bool LoadCocoa()
{
    return NSApplicationLoad();
}

NSApplication* GetApplication()
{
    return NSApplication::sharedApplication();
}

bool CFStringToCharString(CFStringRef string, Core::CCharString& text)
{
    if (string == nullptr)
    {
        return false;
    }
    // The extra byte is for the terminating zero. A maximum that cannot be represented comes back
    // as -1 and gives size 0, which the next line raises to 1.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(std::max<CFIndex>(size, 1)));
    if (!CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
    {
        text = "";
        return false;
    }
    text = buffer.data();
    return true;
}

// Counts the thresholds at or below the version: 1138.5 reaches 824, 949, 1038 and 1138 and gives
// 4, while anything under 824 gives 0.
int GetAppKitGenerationOf(double version)
{
    const double thresholds[] = {824, 949, 1038, 1138, 1187, 1265, 1343, 1389};
    const double floored = std::floor(version);
    int reached = 0;
    for (double threshold : thresholds)
    {
        reached += floored >= threshold ? 1 : 0;
    }
    return reached;
}

int GetAppKitGeneration()
{
    return GetAppKitGenerationOf(NSAppKitVersionNumber);
}

int GetHostProcessKind()
{
    // The initializer runs once, and its result is kept even when it is 0 because the information
    // could not be read.
    static const int kind = []
    {
        ProcessSerialNumber process{};
        GetCurrentProcess(&process);
        CFDictionaryRef info = ProcessInformationCopyDictionary(&process, kProcessDictionaryIncludeAllInformationMask);
        if (info == nullptr)
        {
            return 0;
        }
        CFStringRef key = CFStringCreateWithCString(nullptr, "Flavor", kCFStringEncodingUTF8);
        // Borrowed from the dictionary, so it is read before info is released and is not released
        // itself.
        const auto* number = static_cast<CFNumberRef>(CFDictionaryGetValue(info, key));
        SInt32 flavor = 0;
        if (number != nullptr)
        {
            CFNumberGetValue(number, kCFNumberSInt32Type, &flavor);
        }
        CFRelease(key);
        CFRelease(info);
        return flavor == 2 ? 1 : flavor == 3 ? 2 : 0;
    }();
    return kind;
}

} // namespace Velto::GUI
