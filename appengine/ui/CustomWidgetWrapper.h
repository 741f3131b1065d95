#pragma once

// Hosts an application's custom widget as a light widget of a skin: its graphics become the light
// widget's picture, its mouse and keyboard handlers see every event first (what they leave
// unhandled reaches the light widget's own handling), and it can ask for redraws. The wrapper
// owns the widget; a wrapper without a widget draws nothing and has no preferred size.
//
// Threads: GUI thread only.

#include "appengine/ui/CustomWidgetInterfaces.h"
#include "datamodel/ControlInterfaces.h"
#include "graphics/2DGraphicsBase.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"

namespace Velto::AppEngine
{

class CCustomWidgetGraphics final : public Graphics::C2DGraphicsBase
{
public:
    explicit CCustomWidgetGraphics(ICustomWidget* widget) : m_widget(widget) {}
    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override;
    // The widget hears of the new size first, each dimension at least 0.
    void SetSize(const Core::C2DSize& size) override;

private:
    ICustomWidgetGraphics* GetWidgetGraphics() const
    {
        return m_widget != nullptr ? m_widget->GetGraphics() : nullptr;
    }

    ICustomWidget* m_widget; // borrowed from the wrapper
};

class CCustomWidgetMouseHandler final : public GUI::IMouseTarget
{
public:
    CCustomWidgetMouseHandler(ICustomWidget* widget, GUI::IMouseTarget& delegate)
        : m_widget(widget), m_delegate(delegate)
    {
    }
    void OnLeftButtonDown(const GUI::IMouseEvent& event) override;
    void OnLeftButtonUp(const GUI::IMouseEvent& event) override;
    void OnLeftClick(const GUI::IMouseEvent& event) override;
    void OnLeftDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRightButtonDown(const GUI::IMouseEvent& event) override;
    void OnRightButtonUp(const GUI::IMouseEvent& event) override;
    void OnRightClick(const GUI::IMouseEvent& event) override;
    void OnRightDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;
    void OnMouseEnter(const GUI::IEvent& event) override;
    void OnMouseMove(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

private:
    ICustomWidgetMouseHandler* GetHandler() const
    {
        return m_widget != nullptr ? m_widget->GetMouseHandler() : nullptr;
    }

    ICustomWidget* m_widget;
    GUI::IMouseTarget& m_delegate;
};

class CCustomWidgetKeyboardHandler final : public GUI::IKeyboardTarget
{
public:
    CCustomWidgetKeyboardHandler(ICustomWidget* widget, GUI::IKeyboardTarget& delegate)
        : m_widget(widget), m_delegate(delegate)
    {
    }
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    void OnFocusGained(const GUI::IEvent& event) override;
    void OnFocusLost(const GUI::IEvent& event) override;

private:
    ICustomWidgetKeyboardHandler* GetHandler() const
    {
        return m_widget != nullptr ? m_widget->GetKeyboardHandler() : nullptr;
    }

    ICustomWidget* m_widget;
    GUI::IKeyboardTarget& m_delegate;
};

class CCustomWidgetWrapper final : public GUI::CLightWidget, public IAppGuiNotifier, public Core::IDisconnect
{
public:
    // Takes the widget over (may be null).
    explicit CCustomWidgetWrapper(ICustomWidget* widget);
    ~CCustomWidgetWrapper() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // Its script's handler may answer a right click: the click is the widget's.
    bool TakesRightClick() const override { return true; }

    void Disconnect() override;
    void InvalidateRect(int x, int y, int width, int height) override;

    ICustomWidget* GetCustomWidget() const { return m_widget; }

private:
    ICustomWidget* m_widget;
    CCustomWidgetGraphics m_graphics;
    CCustomWidgetMouseHandler m_mouse;
    CCustomWidgetKeyboardHandler m_keyboard;
};

} // namespace Velto::AppEngine
