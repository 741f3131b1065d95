#include "platform/appkit/NSAlert.h"

#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSWindow.h"

namespace
{
objc_class g_alertClass{"NSAlert", NSObject::classObject()};
NSAlert::Responder& GetResponder()
{
    static auto* responder = new NSAlert::Responder();
    return *responder;
}
} // namespace

Class NSAlert::classObject()
{
    return &g_alertClass;
}

Class NSAlert::objectClass() const
{
    return classObject();
}

NSAlert* NSAlert::alloc()
{
    return new NSAlert();
}

NSAlert::~NSAlert()
{
    if (m_window != nullptr)
    {
        m_window->release();
    }
}

std::vector<std::string> NSAlert::buttonTitles() const
{
    return m_buttons.empty() ? std::vector<std::string>{"OK"} : m_buttons;
}

NSPanel* NSAlert::window()
{
    if (m_window == nullptr)
    {
        m_window = NSPanel::alloc();
        m_window->initWithContentRect(NSMakeRect(0, 0, 420, 120), NSTitledWindowMask, NSBackingStoreBuffered, true);
        m_window->setReleasedWhenClosed(false);
    }
    return m_window;
}

NSInteger NSAlert::runModal()
{
    if (GetResponder())
    {
        return GetResponder()(*this);
    }
    NSPanel* panel = window();
    panel->center();
    const NSInteger code = NSApp->runModalForWindow(panel);
    panel->orderOut();
    return code;
}

void NSAlert::standInSetResponder(Responder responder)
{
    GetResponder() = std::move(responder);
}
