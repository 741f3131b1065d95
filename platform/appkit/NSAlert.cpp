#include "platform/appkit/NSAlert.h"

#include <algorithm>
#include <cmath>

#include "platform/appkit/ControlLook.h"
#include "platform/appkit/DrawnViewClass.h"
#include "platform/appkit/NSApplication.h"
#include "platform/appkit/NSButton.h"
#include "platform/appkit/NSScrollView.h"
#include "platform/appkit/NSView.h"
#include "platform/appkit/NSWindow.h"

using namespace AppKitStandIn;

namespace
{
objc_class g_alertClass{"NSAlert", NSObject::classObject()};
objc_class g_alertViewClass{"NSAlertView", nullptr}; // superclass set on first use

NSAlert::Responder& GetResponder()
{
    static auto* responder = new NSAlert::Responder();
    return *responder;
}

// The alert's face: the message in bold above the informative text, the buttons in a row at the
// bottom right, the first (the default, which Return clicks) rightmost.
constexpr double kWidth = 420;
constexpr double kMargin = 20;
constexpr double kGap = 10;
constexpr double kButtonHeight = 24;
constexpr double kButtonWidth = 80;
constexpr double kButtonGap = 8;
// What the alert keeps free of the screen's visible height, above and below its frame.
constexpr double kScreenGap = 20;

// The alert's face, and the informative text alone, inside a scroll view, when it is too tall for
// the screen.
class NSAlertView : public NSView
{
public:
    static Class classObject() { return DrawnViewClass<NSAlertView>(g_alertViewClass, true); }
    Class objectClass() const override { return classObject(); }

    std::string message;
    std::string informative;
    double margin = kMargin;
    double textWidth = kWidth - 2 * kMargin;

    double TextHeight() const
    {
        const double first = WrappedTextHeight(message, textWidth, true);
        const double second = WrappedTextHeight(informative, textWidth, false);
        return first + (first > 0 && second > 0 ? kGap : 0) + second;
    }

    // Called by the class's drawRect:.
    void Draw()
    {
        CControlPainter painter(this);
        cairo_t* cr = painter.Get();
        if (cr == nullptr)
            return;
        cairo_set_source_rgb(cr, Look::kFace.r, Look::kFace.g, Look::kFace.b);
        cairo_paint(cr);
        DrawWrappedText(cr, message, margin, margin, textWidth, true, Look::kText);
        const double first = WrappedTextHeight(message, textWidth, true);
        DrawWrappedText(cr, informative, margin, margin + first + (first > 0 ? kGap : 0), textWidth, false, Look::kText);
    }
};

void ButtonClicked(id self, SEL, id sender)
{
    static_cast<NSAlert*>(self)->standInButtonClicked(static_cast<NSButton*>(sender));
}

// The alert's panel: Escape, when no button takes it ("Cancel" does), ends the alert as its close
// box does, without a button's answer; an alert of one button is dismissed so too.
Class AlertPanelClass()
{
    static Class cls = []
    {
        Class made = objc_allocateClassPair(NSPanel::classObject(), "NSAlertPanel", 0);
        class_addMethod(made, sel_registerName("cancelOperation:"),
                        objc_imp(+[](id self, SEL, id)
                                 {
                                     if (NSApp->modalWindow() == self)
                                         NSApp->abortModal();
                                 }),
                        "v@:@");
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

} // namespace

Class NSAlert::classObject()
{
    static const bool registered = []
    {
        objc_registerBuiltInClass(&g_alertClass, nullptr);
        class_addMethod(&g_alertClass, sel_registerName("standInButtonClicked:"), objc_imp(&ButtonClicked), "v@:@");
        return true;
    }();
    (void)registered;
    return &g_alertClass;
}

Class NSAlert::objectClass() const
{
    return classObject();
}

NSAlert* NSAlert::alloc()
{
    classObject();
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
        m_window->initWithContentRect(NSMakeRect(0, 0, kWidth, 120), NSTitledWindowMask, NSBackingStoreBuffered, true);
        m_window->setReleasedWhenClosed(false);
        object_setClass(m_window, AlertPanelClass());
    }
    return m_window;
}

void NSAlert::standInButtonClicked(NSButton* button)
{
    const auto it = std::find(m_buttonViews.begin(), m_buttonViews.end(), button);
    if (it != m_buttonViews.end())
    {
        NSApp->stopModalWithCode(NSAlertFirstButtonReturn + (it - m_buttonViews.begin()));
    }
}

void NSAlert::layOut()
{
    NSPanel* panel = window();
    NSAlertView::classObject();
    auto* content = new NSAlertView();
    content->message = m_message;
    content->informative = m_informative;
    const std::vector<std::string> titles = buttonTitles();
    double height = std::ceil(kMargin + content->TextHeight() + 2 * kGap + kButtonHeight + kMargin);
    // As AppKit's, the alert stays on the screen with its buttons: an informative text too tall
    // for it (a long list of errors) scrolls between the message and the buttons.
    const double tallest = std::floor(NSScreen::mainScreen()->visibleFrame().size.height - NSWindow::kTitleBarHeight -
                                      2 * kScreenGap);
    NSScrollView* scroll = nullptr;
    if (height > tallest && !m_informative.empty())
    {
        height = std::max(tallest, kMargin + 2 * kGap + kButtonHeight + kMargin);
        const double textWidth = kWidth - 2 * kMargin;
        const double first = WrappedTextHeight(m_message, textWidth, true);
        const double top = kMargin + first + (first > 0 ? kGap : 0);
        const double shown = std::max(0.0, height - top - 2 * kGap - kButtonHeight - kMargin);
        content->informative.clear();
        scroll = static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(NSMakeRect(kMargin, top, textWidth, shown)));
        scroll->setHasVerticalScroller(true);
        scroll->setVerticalLineScroll(WrappedTextHeight("X", textWidth, false));
        auto* text = new NSAlertView();
        text->informative = m_informative;
        text->margin = 0;
        text->textWidth = textWidth - NSScrollView::kScrollerWidth;
        text->initWithFrame(NSMakeRect(0, 0, text->textWidth, std::ceil(text->TextHeight())));
        scroll->setDocumentView(text);
        text->release();
    }
    content->initWithFrame(NSMakeRect(0, 0, kWidth, height));
    if (scroll != nullptr)
    {
        content->addSubview(scroll);
        scroll->tile();
        scroll->release();
    }
    m_buttonViews.clear();
    double right = kWidth - kMargin;
    for (const std::string& title : titles)
    {
        const double width = std::max(kButtonWidth, std::ceil(MeasureText(title, nullptr)) + 24);
        // The content view is flipped: buttons sit at the bottom, measured from the top.
        auto* button = static_cast<NSButton*>(
            NSButton::alloc()->initWithFrame(NSMakeRect(right - width, height - kMargin - kButtonHeight, width, kButtonHeight)));
        button->setTitle(title.c_str());
        // As AppKit's: a button titled "Cancel" answers Escape.
        if (title == "Cancel")
            button->setKeyEquivalent("\x1b");
        button->setTarget(this);
        button->setAction(sel_registerName("standInButtonClicked:"));
        content->addSubview(button);
        m_buttonViews.push_back(button);
        button->release();
        right -= width + kButtonGap;
    }
    panel->setTitle(m_message.c_str());
    panel->setContentView(content);
    panel->setContentSize(NSMakeSize(kWidth, height));
    panel->setDefaultButtonCell(m_buttonViews.front()->cell());
    content->release();
}

NSInteger NSAlert::runModal()
{
    if (GetResponder())
    {
        return GetResponder()(*this);
    }
    layOut();
    NSPanel* panel = window();
    // Over the window the user was in, where the eye is.
    NSWindow* key = NSApp->keyWindow();
    panel->standInCenterOver(key != nullptr ? key->standInShownFor() : nullptr);
    const NSInteger code = NSApp->runModalForWindow(panel);
    panel->orderOut();
    return code;
}

void NSAlert::standInSetResponder(Responder responder)
{
    GetResponder() = std::move(responder);
}
