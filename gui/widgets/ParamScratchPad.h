#pragma once

// The scratch pad of skins: an invisible area on which a drag moves two parameters at once (x
// horizontally, y upwards), the wheel moves a third (z) and the keys move all three. Movement is
// relative: a drag of d pixels moves a position by d / the axis's pixel range, whatever the size
// of the pad. Without a bound z, the pad opens no fine-edit dialog.
//
// Threads: GUI thread only.

#include "gui/LightWidget.h"
#include "gui/widgets/InvisibleWidgetGraphics.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ScratchPadControls.h"

namespace Velto::DataModel::GUIWidgets
{

class CParamScratchPad : public GUI::CLightWidget
{
public:
    // The parameters are borrowed (the skin model's placeholder until the link binds them).
    CParamScratchPad(ICaptureParam& x, ICaptureParam& y, ICaptureParam& z);
    ~CParamScratchPad() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }

    // Pixels of drag (or wheel units, or key steps) for the whole range of an axis.
    void SetXPixelRange(int pixels);
    void SetYPixelRange(int pixels);
    void SetZPixelRange(int pixels);
    int GetXPixelRange() const;
    int GetYPixelRange() const;
    int GetZPixelRange() const;
    void SetZEnabled(bool enabled);

    Controls::CParamControl& GetXControl() { return m_xControl; }
    Controls::CParamControl& GetYControl() { return m_yControl; }
    Controls::CParamControl& GetZControl() { return m_zControl; }
    CScratchPadMouseControl& GetMouseControl() { return m_mouse; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return m_keyboard; }

private:
    Controls::CParamControl m_xControl;
    Controls::CParamControl m_yControl;
    Controls::CParamControl m_zControl;
    CInvisibleWidgetGraphics m_graphics;
    CScratchPadMouseControl m_mouse;
    CScratchPadKeyboardControl m_keyboard;
};

} // namespace Velto::DataModel::GUIWidgets
