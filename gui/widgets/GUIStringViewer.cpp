/*
 * Feeds a string's text from the viewer to a drawer, which stays connected to the widget until the
 * destructor body runs.
 */
#include "gui/widgets/GUIStringViewer.h"

namespace Velto::DataModel::GUIWidgets
{

CGUIStringViewer::CGUIStringViewer(const IConstCaptureString& object, bool transparent)
    : m_viewer(object), m_drawer(m_viewer)
{
    m_drawer.SetTransparent(transparent);
    ConnectGraphics();
}

CGUIStringViewer::~CGUIStringViewer()
{
    DisconnectGraphics();
}

} // namespace Velto::DataModel::GUIWidgets
