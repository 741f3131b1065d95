#pragma once

// The shared part of every 3D object (see I3DObject): the state, the children, the relay of their
// changes, and the frame in which Draw runs (translated by the position). C3DCompositeObject only
// groups children; it is the root of every 3D view.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "gui/widgets/3DObject.h"

#include <vector>

namespace Velto::GUI::OpenGL
{

class C3DObjectBase : public virtual I3DObject
{
public:
    C3DObjectBase();
    // Deletes the children.
    ~C3DObjectBase() override;

    C3DObjectBase(const C3DObjectBase&) = delete;
    C3DObjectBase& operator=(const C3DObjectBase&) = delete;

    void SetVisible(bool visible) override;
    bool IsVisible() const override { return m_visible; }
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return m_opacity; }
    void SetPosition(float x, float y, float z) override;
    void Render() override;
    void AddChild(I3DObject& child) override;
    Core::IEventProvider& GetChangedEvent() override { return m_changed; }

    // Asks for a redraw: notifies the change event while visible.
    void Invalidate();

    std::size_t GetChildCount() const { return m_children.size(); }
    float GetX() const { return m_position[0]; }
    float GetY() const { return m_position[1]; }
    float GetZ() const { return m_position[2]; }

protected:
    // The object's own drawing in its local frame.
    virtual void Draw() = 0;

private:
    Core::TCommand<C3DObjectBase> m_invalidate{this, &C3DObjectBase::Invalidate};
    float m_opacity = 1.0f;
    bool m_visible = true;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    Core::CEventProvider m_changed;
    std::vector<I3DObject*> m_children; // owned
};

class C3DCompositeObject : public C3DObjectBase
{
protected:
    void Draw() override {}
};

} // namespace Velto::GUI::OpenGL
