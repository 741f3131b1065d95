#pragma once

// A node of a 3D scene drawn with fixed-function OpenGL inside a 3D view. Each node has a
// visibility, an opacity (the alpha of its own drawing; children do not inherit it), a position
// within its parent, and owns its children. A node that needs drawing again notifies its change
// event; its parent relays that only while the parent is visible, so a change inside a hidden
// subtree costs no redraw. The chain ends at the view, which redraws.
//
// Threads: GUI thread only; Render runs inside the view's paint, recording into its frame
// (scripting/glrender/GLRecorder.h).

#include "core/EventProvider.h"

namespace Velto::GUI::OpenGL
{

enum E3DDrawStyle
{
    k3DDrawPoints = 0,
    k3DDrawWireframe = 1,
    k3DDrawSolid = 2,
};

class I3DObject
{
public:
    // Notifies the change event only when the value changes.
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Notifies, when the value changes, only while the object is visible.
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    // Always notifies, also for a hidden object.
    virtual void SetPosition(float x, float y, float z) = 0;
    // Draws the object and its visible children; the caller tests this object's own visibility.
    virtual void Render() = 0;
    // Takes ownership of the child and listens to its change event.
    virtual void AddChild(I3DObject& child) = 0;
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~I3DObject() = default;
};

} // namespace Velto::GUI::OpenGL
