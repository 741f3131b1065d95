/*
 * Listens to the root's changes for the viewer's whole life and renders the root only while it is
 * visible.
 */
#include "gui/widgets/GUI3DObjectViewer.h"

namespace Velto::GUI::OpenGL
{

CGUI3DObjectViewer::CGUI3DObjectViewer(I3DObject& root) : m_root(&root)
{
    m_root->GetChangedEvent().AddListener(m_redraw);
}

CGUI3DObjectViewer::~CGUI3DObjectViewer()
{
    // Must precede the delete, since the event is reached through the root.
    m_root->GetChangedEvent().DetachListener(&m_redraw);
    delete m_root;
}

void CGUI3DObjectViewer::DrawScene()
{
    if (m_root->IsVisible())
        m_root->Render();
}

} // namespace Velto::GUI::OpenGL
