/*
 * Routes mouse events through CMouseEvents, which adds editing and reset and then passes each
 * event on to the light widget's own target. That object also holds the open panel, which edits
 * the string through m_control.
 */
#include "gui/widgets/GUIStringEditableViewer.h"

#include "datamodel/StringInfo.h"
#include "gui/widgets/GUISysFineEditDialogs.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIStringEditableViewer::CMouseEvents::CMouseEvents(GUI::IMouseTarget& delegate,
                                                     CGUIStringEditableViewer& widget)
    : m_delegate(delegate), m_widget(widget)
{
}

CGUIStringEditableViewer::CMouseEvents::~CMouseEvents() = default;

void CGUIStringEditableViewer::CMouseEvents::OnLeftClick(const GUI::IMouseEvent& e)
{
    if (m_widget.m_editOnSingleClick)
        m_widget.OpenFineEditDialog(e.GetPosition());
    m_delegate.OnLeftClick(e);
}

void CGUIStringEditableViewer::CMouseEvents::OnLeftDoubleClick(const GUI::IMouseEvent& e)
{
    // The opposite test to OnLeftClick, so in either mode just one of the two handlers opens the
    // panel.
    if (!m_widget.m_editOnSingleClick)
        m_widget.OpenFineEditDialog(e.GetPosition());
    m_delegate.OnLeftDoubleClick(e);
}

void CGUIStringEditableViewer::CMouseEvents::OnRightButtonDown(const GUI::IMouseEvent& e)
{
    Controls::CStringControl& control = m_widget.m_control;
    control.StartCapture();
    control.SetValue(control.GetInfo().GetDefaultValue());
    control.StopCapture();
    m_delegate.OnRightButtonDown(e);
}

// The base's GetMouseTarget is named explicitly because the override returns m_mouse itself, which
// would then delegate to itself without end.
CGUIStringEditableViewer::CGUIStringEditableViewer(ICaptureString& object, bool transparent)
    : m_control(object), m_drawer(m_control), m_mouse(CLightWidget::GetMouseTarget(), *this)
{
    m_drawer.SetTransparent(transparent);
    ConnectGraphics();
    SetAcceptsMouse(true);
}

CGUIStringEditableViewer::~CGUIStringEditableViewer()
{
    DisconnectGraphics();
    m_mouse.dialog.reset();
}

CGUISysStringFineEditDialog* CGUIStringEditableViewer::GetDialog() const
{
    // Null until a panel has opened. A panel closed by the user is still returned, since closing
    // destroys its window and not the dialog object.
    return m_mouse.dialog.get();
}

void CGUIStringEditableViewer::OpenFineEditDialog(const Core::C2DPoint& widgetPoint)
{
    m_mouse.dialog.reset();
    auto dialog = std::make_unique<CGUISysStringFineEditDialog>(m_control);
    Core::C2DPoint screen = widgetPoint;
    GUI::ConvertToScreenPoint(*this, screen);
    // A panel that fails to open is deleted with the local pointer, and as the old one is already
    // gone, GetDialog then returns null.
    if (dialog->Open(*this, screen))
        m_mouse.dialog = std::move(dialog);
}

} // namespace Velto::DataModel::GUIWidgets
