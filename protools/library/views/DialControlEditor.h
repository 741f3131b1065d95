#pragma once

// The rotary knob: a ring with a pointer whose angle shows the control's value (288 degrees of
// travel, or the whole circle when cyclical), turned by the angle of the mouse around the centre.

#include "protools/library/views/ControlView.h"

class CDialControlEditor : public CControlEditor
{
public:
    virtual void ErasePointer(Point inner, Point outer);
    virtual void DrawPointer(Point inner, Point outer);

    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void OffsetBy(SInt16 dh, SInt16 dv) override;
    void GetForeColor(RGBColor& color) override;
    void DrawContents(const Rect& rect) override;
    void ReadLayout(LayoutReader& reader) override;
    void ValueChanged() override;
    void ValueInvalidated() override;
    Point GetValuePoint() override;

    void GetPointer(Point& inner, Point& outer) const
    {
        inner = m_pointerInner;
        outer = m_pointerOuter;
    }
    bool IsCyclical() const { return m_cyclical; }
    bool IsReversed() const { return m_reverse; }
    // The value the mouse at `point` gives, from the current value.
    SInt32 ValueAtPoint(Point point, SInt32 current) const;

private:
    void ComputePointer(Point& inner, Point& outer);

    bool m_cyclical = false;
    bool m_reverse = false;
    Point m_pointerInner{};
    Point m_pointerOuter{};
};
