#pragma once

// A thumb image moved over a rectangle to set two parameters at once: X from left to right and
// Y from bottom to top; a third, Z, follows the wheel and "+" / "-". The thumb's centre travels
// from hMargin to width - hMargin and from height - vMargin (Y = 0) up to vMargin (Y = 1); only
// the thumb is drawn and only the thumb takes the mouse. The mouse and key ranges follow every
// resize and margin change, so a drag moves the thumb with the pointer.
//
// A position change invalidates only the thumb's old and new rectangles (of the normal thumb
// image's size); a state or margin change redraws the whole graphics.
//
// Threads: GUI thread only.

#include "core/Command.h"
#include "graphics/2DGraphicsBase.h"
#include "graphics/ImageCatalog.h"
#include "gui/LightWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/PushableWidgetState.h"
#include "gui/widgets/ScratchPadControls.h"

namespace Velto::DataModel::GUIWidgets
{

class CImageJoystickGraphics : public Graphics::C2DGraphicsBase
{
public:
    using IState = Core::TIConstValue<PushableWidget::EStateValue>;

    // All borrowed.
    CImageJoystickGraphics(const IState& state, Controls::IParamViewer& x, Controls::IParamViewer& y);
    ~CImageJoystickGraphics() override;

    void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool UsesAlpha() const override { return true; }

    void SetImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask);
    void SetAlphaImage(int state, Graphics::ISharedImage& image, Graphics::ISharedBitmap* mask,
                       unsigned char opacity);
    void SetHMargin(int margin);
    void SetVMargin(int margin);
    int GetHMargin() const { return m_hMargin; }
    int GetVMargin() const { return m_vMargin; }
    Core::IEventProvider& GetMarginsChangedEvent() { return m_marginsChanged; }
    // The normal (state 1) thumb image's size.
    Core::C2DSize GetThumbSize() const;
    // -1 in a coordinate: half the normal thumb image.
    void SetThumbCenter(const Core::C2DPoint& center);
    Core::C2DPoint GetThumbCenter() const;
    // The thumb's top-left for the current positions and size.
    Core::C2DPoint ThumbPosition() const;

private:
    void OnPositionChanged();
    void OnStateChanged() { Invalidate(); }

    Core::C2DPoint m_thumbPosition;
    Core::C2DPoint m_thumbCenter{-1, -1};
    Graphics::CImageCatalog m_catalog{PushableWidget::kStateValuesCount};
    const IState& m_state;
    Controls::IParamViewer& m_x;
    Controls::IParamViewer& m_y;
    int m_hMargin = 0;
    int m_vMargin = 0;
    Core::CEventProvider m_marginsChanged;
    Core::TCommand<CImageJoystickGraphics> m_positionCommand{this,
                                                             &CImageJoystickGraphics::OnPositionChanged};
    Core::TCommand<CImageJoystickGraphics> m_stateCommand{this, &CImageJoystickGraphics::OnStateChanged};
};

class CGUIImageParamJoystick : public GUI::CLightWidget
{
public:
    // The parameters are borrowed (the model's placeholder until the link binds them).
    CGUIImageParamJoystick(ICaptureParam& x, ICaptureParam& y, ICaptureParam& z);
    ~CGUIImageParamJoystick() override;

    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }
    using CLightWidget::GetGraphics;
    GUI::IMouseTarget& GetMouseTarget() override { return m_mouse; }
    // A right click resets what the control sets.
    bool TakesRightClick() const override { return true; }
    GUI::IKeyboardTarget& GetKeyboardTarget() override { return m_keyboard; }

    // Whether a double click and "d" / "e" open Z's fine-edit dialog.
    void SetFineEditEnabled(bool enabled);
    // The travel of the thumb's centre becomes the X and Y mouse ranges and key step counts.
    void UpdateRanges();

    Controls::CParamControl& GetXControl() { return m_xControl; }
    Controls::CParamControl& GetYControl() { return m_yControl; }
    Controls::CParamControl& GetZControl() { return m_zControl; }
    CPushableWidgetState& GetPushableState() { return m_state; }
    CImageJoystickGraphics& GetJoystickGraphics() { return m_graphics; }
    CScratchPadMouseControl& GetMouseControl() { return m_mouse; }
    CScratchPadKeyboardControl& GetKeyboardControl() { return m_keyboard; }

private:
    Controls::CParamControl m_xControl;
    Controls::CParamControl m_yControl;
    Controls::CParamControl m_zControl;
    CPushableWidgetState m_state;
    CImageJoystickGraphics m_graphics;
    CScratchPadMouseControl m_mouse;
    CScratchPadKeyboardControl m_keyboard;
    Core::TCommand<CGUIImageParamJoystick> m_rangesCommand{this, &CGUIImageParamJoystick::UpdateRanges};
};

} // namespace Velto::DataModel::GUIWidgets
