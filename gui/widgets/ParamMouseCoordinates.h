#pragma once

// The XY pad of skins: an invisible rectangle that turns the position of the hovering pointer
// into two parameters, x from left to right and y from bottom to top (the bottom row is 0, the
// top row 1). Presses, drags, the wheel and the keys do nothing. Each move that writes is one
// short gesture of both parameters, so the host and the skin's undo see the writes as the user's.
//
// Threads: GUI thread only.

#include "gui/InputTargets.h"
#include "gui/LightWidget.h"
#include "gui/widgets/InvisibleWidgetGraphics.h"
#include "gui/widgets/ParamControl.h"

namespace Velto::DataModel::GUIWidgets
{

class CMouseCoordinatesMouseControl : public GUI::CMouseTarget
{
public:
    // Everything borrowed; the delegate, when given, receives every move after the control.
    CMouseCoordinatesMouseControl(GUI::IMouseTarget* delegate, const Graphics::I2DSize& size,
                                  Controls::IParamControl& x, Controls::IParamControl& y);

    void OnMouseMove(const GUI::IMouseEvent& event) override;

protected:
    GUI::IMouseTarget* GetDelegate() const { return m_delegate; }
    const Graphics::I2DSize& GetSizeSource() const { return m_size; }
    Controls::IParamControl& GetX() const { return m_x; }
    Controls::IParamControl& GetY() const { return m_y; }

private:
    GUI::IMouseTarget* m_delegate;
    const Graphics::I2DSize& m_size;
    Controls::IParamControl& m_x;
    Controls::IParamControl& m_y;
};

class CGUIParamMouseCoordinates : public GUI::CLightWidget
{
public:
    // The parameters are borrowed (the skin model's placeholder until the link binds them).
    CGUIParamMouseCoordinates(ICaptureParam& x, ICaptureParam& y);
    ~CGUIParamMouseCoordinates() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }

    Controls::CParamControl& GetXControl() { return m_xControl; }
    Controls::CParamControl& GetYControl() { return m_yControl; }

private:
    Controls::CParamControl m_xControl;
    Controls::CParamControl m_yControl;
    CInvisibleWidgetGraphics m_graphics;
    CMouseCoordinatesMouseControl m_mouse;
};

} // namespace Velto::DataModel::GUIWidgets
