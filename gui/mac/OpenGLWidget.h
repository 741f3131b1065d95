#pragma once

// The OpenGL view that skins use for 3D displays: a scene seen through a fixed perspective camera,
// moved by a translation, turned by three angles and stretched by three scale factors. The user
// turns it with a virtual trackball (left drag), pans it (Control-drag, or a drag with both
// buttons), zooms with the wheel (Shift for fine steps) and resets it with the right button.
// Rotations are set and read in degrees. Values can be set before the view exists. Subclasses
// replace DrawScene; this class draws a small test scene. GUI thread only.

#include <array>

#include "core/EventProvider.h"
#include "datamodel/Capture.h"
#include "gui/InputTargets.h"
#include "gui/mac/OpenGLWidgetBase.h"

namespace Velto::GUI::OpenGL
{

class COpenGLWidget : public COpenGLWidgetBase
{
public:
    // A 4 x 4 matrix in OpenGL's column order.
    using CMatrix = std::array<float, 16>;

    COpenGLWidget();
    ~COpenGLWidget() override;

    void SetTranslationX(float value);
    void SetTranslationY(float value);
    void SetTranslationZ(float value);
    float GetTranslationX() const { return m_translation[0]; }
    float GetTranslationY() const { return m_translation[1]; }
    float GetTranslationZ() const { return m_translation[2]; }
    Core::IEventProvider& GetTranslationXEvent() { return m_translationChanged[0]; }
    Core::IEventProvider& GetTranslationYEvent() { return m_translationChanged[1]; }
    Core::IEventProvider& GetTranslationZEvent() { return m_translationChanged[2]; }

    void SetRotationX(float degrees);
    void SetRotationY(float degrees);
    void SetRotationZ(float degrees);
    float GetRotationX() const;
    float GetRotationY() const;
    float GetRotationZ() const;
    Core::IEventProvider& GetRotationXEvent() { return m_rotationChanged[0]; }
    Core::IEventProvider& GetRotationYEvent() { return m_rotationChanged[1]; }
    Core::IEventProvider& GetRotationZEvent() { return m_rotationChanged[2]; }

    // No events: scales are set by the skin, not by the user.
    void SetScaleX(float value);
    void SetScaleY(float value);
    void SetScaleZ(float value);
    float GetScaleX() const { return m_scale[0]; }
    float GetScaleY() const { return m_scale[1]; }
    float GetScaleZ() const { return m_scale[2]; }

    // What the right button and ResetView return to.
    void SetDefaultTranslationX(float value) { m_defaultTranslation[0] = value; }
    void SetDefaultTranslationY(float value) { m_defaultTranslation[1] = value; }
    void SetDefaultTranslationZ(float value) { m_defaultTranslation[2] = value; }
    void SetDefaultRotationX(float degrees);
    void SetDefaultRotationY(float degrees);
    void SetDefaultRotationZ(float degrees);

    // Started and ended around every mouse gesture.
    Core::ICapture& GetCapture() { return m_capture; }
    // Back to the default rotation and translation; notifies all six events even when nothing
    // changed.
    void ResetView();

    IMouseTarget* GetMouseTarget() override { return &m_mouseTarget; }

    // The rotation matrix of angles in radians, and the angles of such a matrix.
    static CMatrix RotationMatrix(float rx, float ry, float rz);
    static std::array<float, 3> AnglesOfMatrix(const CMatrix& m);

protected:
    // Dragging with Control pans the scene.
    bool KeepsControlClick() const override { return true; }
    void SetupView() override;
    void Render() override;
    virtual void DrawScene();

private:
    class CMouseTarget final : public GUI::CMouseTarget
    {
    public:
        explicit CMouseTarget(COpenGLWidget& widget) : m_widget(widget) {}

        void OnLeftButtonDown(const IMouseEvent& event) override;
        void OnLeftButtonUp(const IMouseEvent& event) override;
        void OnRightButtonDown(const IMouseEvent& event) override;
        void OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

        // The widget's native target takes everything else.
        void OnLeftClick(const IMouseEvent& e) override { Next().OnLeftClick(e); }
        void OnLeftDoubleClick(const IMouseEvent& e) override { Next().OnLeftDoubleClick(e); }
        void OnRightButtonUp(const IMouseEvent& e) override { Next().OnRightButtonUp(e); }
        void OnRightClick(const IMouseEvent& e) override { Next().OnRightClick(e); }
        void OnRightDoubleClick(const IMouseEvent& e) override { Next().OnRightDoubleClick(e); }
        void OnMouseEnter(const IEvent& e) override { Next().OnMouseEnter(e); }
        void OnMouseMove(const IMouseEvent& e) override { Next().OnMouseMove(e); }
        void OnMouseLeave(const IEvent& e) override { Next().OnMouseLeave(e); }

    private:
        IMouseTarget& Next() { return *m_widget.CWidget::GetMouseTarget(); }

        COpenGLWidget& m_widget;
        bool m_dragging = false;
        Core::C2DPoint m_last;
    };

    void SetTranslation(int axis, float value);
    void SetRotation(int axis, float radians);
    void Trackball(const Core::C2DPoint& from, const Core::C2DPoint& to, bool pan);
    void Zoom(int delta, bool fine);

    std::array<float, 3> m_translation{0, 0, 0};
    std::array<float, 3> m_defaultTranslation{0, 0, 0};
    std::array<float, 3> m_scale{1, 1, 1};
    std::array<float, 3> m_rotation{0, 0, 0}; // radians
    std::array<float, 3> m_defaultRotation{0, 0, 0};
    CMouseTarget m_mouseTarget{*this};
    Core::CEventProvider m_translationChanged[3];
    Core::CEventProvider m_rotationChanged[3];
    Core::CCapture m_capture;
};

} // namespace Velto::GUI::OpenGL
