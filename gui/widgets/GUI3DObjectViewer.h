#pragma once

// The native widget of a skin's 3D view: an OpenGL view (with its camera, trackball, pan and zoom)
// whose scene is a tree of 3D objects. It owns the root of the tree, draws it when the view paints
// and the root is visible, and redraws whenever the scene reports a change.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "gui/mac/OpenGLWidget.h"
#include "gui/widgets/3DObject.h"

namespace Velto::GUI::OpenGL
{

class CGUI3DObjectViewer : public COpenGLWidget
{
public:
    // Takes ownership of the root.
    explicit CGUI3DObjectViewer(I3DObject& root);
    // Deletes the root and with it the whole scene.
    ~CGUI3DObjectViewer() override;

    I3DObject& GetRoot() { return *m_root; }

protected:
    void DrawScene() override;

private:
    void Redraw() { Invalidate(); }

    I3DObject* m_root; // owned
    Core::TCommand<CGUI3DObjectViewer> m_redraw{this, &CGUI3DObjectViewer::Redraw};
};

} // namespace Velto::GUI::OpenGL
