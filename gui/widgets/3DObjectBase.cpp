/*
 * Keeps a tree of drawable objects and passes change notices up to the parent. Render nests each
 * child's matrix inside its parent's, so positions add up: x 2 under x 3 draws at 5.
 */
#include "gui/widgets/3DObjectBase.h"

#include "scripting/glrender/GLRecorder.h"

#include <GL/gl.h>

namespace Velto::GUI::OpenGL
{

C3DObjectBase::C3DObjectBase() = default;

C3DObjectBase::~C3DObjectBase()
{
    // Detaches from every child before deleting any, so no child can notify this object while it
    // is going away.
    for (I3DObject* child : m_children)
        child->GetChangedEvent().DetachListener(&m_invalidate);
    for (I3DObject* child : m_children)
        delete child;
}

void C3DObjectBase::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // Invalidate would stay silent when hiding, as m_visible is already false.
    m_changed.Notify();
}

void C3DObjectBase::SetOpacity(float opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    Invalidate();
}

void C3DObjectBase::SetPosition(float x, float y, float z)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    m_changed.Notify();
}

void C3DObjectBase::Invalidate()
{
    if (m_visible)
        m_changed.Notify();
}

void C3DObjectBase::Render()
{
    TESSELLAR_GL(glPushMatrix);
    TESSELLAR_GL(glTranslatef, m_position[0], m_position[1], m_position[2]);
    Draw();
    for (I3DObject* child : m_children)
        if (child->IsVisible())
            child->Render();
    TESSELLAR_GL(glPopMatrix);
}

// The child must come from new and be added once, because the destructor deletes it.
void C3DObjectBase::AddChild(I3DObject& child)
{
    child.GetChangedEvent().AddListener(m_invalidate);
    m_children.push_back(&child);
    m_changed.Notify();
}

} // namespace Velto::GUI::OpenGL
