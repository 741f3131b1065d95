#pragma once

// A light widget that shows the text of a string object and lets the user edit it: a left click
// (or, when switched, a double click) opens a string fine-edit panel at the mouse, and a right
// press puts the string back to its default in one gesture. The widget owns its panel: a new
// opening replaces it, and destroying the widget closes it. GUI thread only.

#include "graphics/TextDrawer.h"
#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/widgets/StringViewer.h"

#include <memory>

namespace Velto::DataModel::GUIWidgets
{

class CGUISysStringFineEditDialog;

class CGUIStringEditableViewer : public GUI::CLightWidget
{
public:
    // The string is borrowed (the control can be connected to another one later); transparent
    // leaves the background unpainted.
    CGUIStringEditableViewer(ICaptureString& object, bool transparent);
    ~CGUIStringEditableViewer() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_drawer; }
    using GUI::CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }

    // True (the default): a single left click opens the panel; false: a double click does.
    void SetEditOnSingleClick(bool single) { m_editOnSingleClick = single; }
    bool IsEditOnSingleClick() const { return m_editOnSingleClick; }

    // Opens the panel with its top-left corner at a point of the widget.
    void OpenFineEditDialog(const Core::C2DPoint& widgetPoint);
    CGUISysStringFineEditDialog* GetDialog() const;

    Controls::CStringControl& GetControl() { return m_control; }
    Graphics::CTextDrawer& GetDrawer() { return m_drawer; }

private:
    class CMouseEvents final : public GUI::IMouseTarget
    {
    public:
        CMouseEvents(GUI::IMouseTarget& delegate, CGUIStringEditableViewer& widget);
        ~CMouseEvents() override;

        void OnLeftButtonDown(const GUI::IMouseEvent& e) override { m_delegate.OnLeftButtonDown(e); }
        void OnLeftButtonUp(const GUI::IMouseEvent& e) override { m_delegate.OnLeftButtonUp(e); }
        void OnLeftClick(const GUI::IMouseEvent& e) override;
        void OnLeftDoubleClick(const GUI::IMouseEvent& e) override;
        void OnRightButtonDown(const GUI::IMouseEvent& e) override;
        void OnRightButtonUp(const GUI::IMouseEvent& e) override { m_delegate.OnRightButtonUp(e); }
        void OnRightClick(const GUI::IMouseEvent& e) override { m_delegate.OnRightClick(e); }
        void OnRightDoubleClick(const GUI::IMouseEvent& e) override { m_delegate.OnRightDoubleClick(e); }
        void OnMouseDrag(const GUI::IMouseEvent& e) override { m_delegate.OnMouseDrag(e); }
        void OnMouseWheel(const GUI::IMouseWheelEvent& e) override { m_delegate.OnMouseWheel(e); }
        void OnMouseEnter(const GUI::IEvent& e) override { m_delegate.OnMouseEnter(e); }
        void OnMouseMove(const GUI::IMouseEvent& e) override { m_delegate.OnMouseMove(e); }
        void OnMouseLeave(const GUI::IEvent& e) override { m_delegate.OnMouseLeave(e); }

        std::unique_ptr<CGUISysStringFineEditDialog> dialog;

    private:
        GUI::IMouseTarget& m_delegate;
        CGUIStringEditableViewer& m_widget;
    };

    Controls::CStringControl m_control;
    Graphics::CTextDrawer m_drawer;
    CMouseEvents m_mouse;
    bool m_editOnSingleClick = true;
};

} // namespace Velto::DataModel::GUIWidgets
