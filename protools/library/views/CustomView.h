#pragma once

// A view that a layout description can configure and that can draw itself as a bevelled plate,
// raised or sunken, with optional grip ridges, in one of seven colour styles that follow the
// pressed and highlighted state. Every other view class of the layer derives from it. The two
// background pixel patterns of plates are shared by all custom views.

#include "protools/library/views/PlugInView.h"

class CCustomView : public CPlugInView
{
public:
    static constexpr int kColorStyles = 7;
    static const RGBColor kPlateColors[kColorStyles][6];

    CCustomView();
    ~CCustomView() override;

    virtual void ReadLayout(LayoutReader& reader);
    virtual void SetPlate(bool plate, SInt16 color, SInt16 grip);
    virtual SInt16 GetColorStyle();
    virtual void DrawPlate(const Rect& rect);

    void GetBackColor(RGBColor& color) override;
    PixPatHandle GetBackPattern() override;
    void EraseBackground(const Rect& rect) override;

    SInt16 GetColor() const { return m_color; }
    bool IsPlate() const { return m_plate; }
    bool IsInverse() const { return m_inverse; }
    SInt16 GetGrip() const { return m_grip; }

    // Shade 0..5 of the style; a style outside the table reads as style 0.
    static const RGBColor& PlateColor(SInt16 style, int shade);

protected:
    SInt16 m_color = 0;
    bool m_plate = false;
    bool m_inverse = false;
    SInt16 m_grip = 0;

private:
    void LoadSharedPatterns();
    void DrawGrip(bool passB);
};
