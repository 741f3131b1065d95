/*
 * Routes painting, hit tests, sizing, mouse, key and focus events from a skin's light widget to
 * the custom widget it hosts. The graphics, mouse and keyboard helpers share one widget pointer
 * with the wrapper and ask the widget for its part at each call, so a null widget or a missing
 * part falls back case by case. The wrapper alone deletes the widget; the helpers borrow it.
 */
#include "appengine/ui/CustomWidgetWrapper.h"

#include "graphics/DrawSurface.h"

#include <algorithm>

namespace Velto::AppEngine
{

void CCustomWidgetGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion*)
{
    // The region is not passed on: the widget gets only the surface's native context.
    if (ICustomWidgetGraphics* graphics = GetWidgetGraphics())
        graphics->Draw(surface.GetNativeContext());
}

bool CCustomWidgetGraphics::HitTest(const Core::C2DPoint& point)
{
    ICustomWidgetGraphics* graphics = GetWidgetGraphics();
    return graphics != nullptr && graphics->HitTest(point.GetX(), point.GetY());
}

bool CCustomWidgetGraphics::UsesAlpha() const
{
    ICustomWidgetGraphics* graphics = GetWidgetGraphics();
    // Without graphics the answer is true: nothing is drawn, so the area must not count as opaque.
    return graphics == nullptr || graphics->UsesAlpha();
}

void CCustomWidgetGraphics::SetSize(const Core::C2DSize& size)
{
    if (ICustomWidgetGraphics* graphics = GetWidgetGraphics())
    {
        // The widget gets clamped values while the base gets the size unchanged: -5 x 20 reaches
        // the widget as 0 x 20.
        graphics->SetWidth(std::max(size.GetWidth(), 0));
        graphics->SetHeight(std::max(size.GetHeight(), 0));
    }
    C2DGraphicsBase::SetSize(size);
}

// Each mouse event goes to the widget's handler first; what it leaves reaches the delegate.
#define VELTO_CUSTOM_MOUSE_EVENT(Operation, Event)                                                           \
    void CCustomWidgetMouseHandler::Operation(const Event& event)                                            \
    {                                                                                                        \
        ICustomWidgetMouseHandler* handler = GetHandler();                                                   \
        if (handler == nullptr || !handler->Operation(event))                                                \
            m_delegate.Operation(event);                                                                     \
    }

// Operation names the method here, in the widget's handler and in the delegate, so all three must
// share it. True from the handler ends the event.
VELTO_CUSTOM_MOUSE_EVENT(OnLeftButtonDown, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnLeftButtonUp, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnLeftClick, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnLeftDoubleClick, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnRightButtonDown, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnRightButtonUp, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnRightClick, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnRightDoubleClick, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnMouseDrag, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnMouseWheel, GUI::IMouseWheelEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnMouseEnter, GUI::IEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnMouseMove, GUI::IMouseEvent)
VELTO_CUSTOM_MOUSE_EVENT(OnMouseLeave, GUI::IEvent)

#undef VELTO_CUSTOM_MOUSE_EVENT

bool CCustomWidgetKeyboardHandler::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    ICustomWidgetKeyboardHandler* handler = GetHandler();
    // The widget's answer replaces the delegate's: a no from its handler is final, unlike the key
    // events below, which move on when unhandled.
    return handler != nullptr ? handler->AcceptsKey(event) : m_delegate.AcceptsKeyEvent(event);
}

void CCustomWidgetKeyboardHandler::OnKeyDown(const GUI::IKeyEvent& event)
{
    ICustomWidgetKeyboardHandler* handler = GetHandler();
    if (handler == nullptr || !handler->OnKeyDown(event))
        m_delegate.OnKeyDown(event);
}

void CCustomWidgetKeyboardHandler::OnKeyUp(const GUI::IKeyEvent& event)
{
    ICustomWidgetKeyboardHandler* handler = GetHandler();
    // Decided apart from the key down, so the delegate can see a release whose press the widget
    // kept.
    if (handler == nullptr || !handler->OnKeyUp(event))
        m_delegate.OnKeyUp(event);
}

// Focus changes are news for both: the widget hears first, the light widget's state always.
void CCustomWidgetKeyboardHandler::OnFocusGained(const GUI::IEvent& event)
{
    if (ICustomWidgetKeyboardHandler* handler = GetHandler())
        handler->OnFocusGained(event);
    m_delegate.OnFocusGained(event);
}

void CCustomWidgetKeyboardHandler::OnFocusLost(const GUI::IEvent& event)
{
    if (ICustomWidgetKeyboardHandler* handler = GetHandler())
        handler->OnFocusLost(event);
    m_delegate.OnFocusLost(event);
}

// The base's targets are fetched with qualified calls because this class overrides both getters to
// return m_mouse and m_keyboard; a plain call would make each handler its own delegate and recurse
// without end.
CCustomWidgetWrapper::CCustomWidgetWrapper(ICustomWidget* widget)
    : m_widget(widget), m_graphics(widget), m_mouse(widget, CLightWidget::GetMouseTarget()),
      m_keyboard(widget, CLightWidget::GetKeyboardTarget())
{
    // A widget of the application's with keys of its own is a stop of Tab.
    SetFocusable(widget != nullptr && widget->GetKeyboardHandler() != nullptr);
    // Runs in the body, when m_graphics, which GetGraphics returns, is already built.
    ConnectGraphics();
}

CCustomWidgetWrapper::~CCustomWidgetWrapper()
{
    // Comes before the delete because m_graphics still reaches through the widget.
    DisconnectGraphics();
    delete m_widget;
}

void CCustomWidgetWrapper::Disconnect()
{
    if (m_widget != nullptr)
        m_widget->Disconnect();
}

void CCustomWidgetWrapper::InvalidateRect(int x, int y, int width, int height)
{
    // The four-integer overload hides the base's, so the qualified name is needed to reach the one
    // taking a rectangle.
    CLightWidget::InvalidateRect(Core::C2DRectangle(Core::C2DPoint(x, y), Core::C2DSize(width, height)));
}

} // namespace Velto::AppEngine
