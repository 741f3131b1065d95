/*
 * Declares two editors that show a control's value as a position and turn mouse input back into a
 * value. The slider holds one knob sub-view, made in Initialize and moved as the value changes;
 * the radio group holds a pointer to the button of the current step.
 */
#pragma once

// Control editors of stepped and continuous controls: a linear slider (a groove with a
// draggable knob) and a radio group (one button sub-view per step).

#include "protools/library/views/ControlView.h"

class CSliderControlEditor : public CControlEditor
{
public:
    virtual void GetKnobRect(Rect& rect);
    // Multiplies the travel while the command key is held at the click, so a drag changes the
    // value six times more slowly.
    virtual SInt16 GetFineFactor() { return 6; }

    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void Initialize() override;
    void EraseBackground(const Rect& rect) override;
    void DrawContents(const Rect& rect) override;
    void ReadLayout(LayoutReader& reader) override;
    void ValueChanged() override;
    void ValueInvalidated() override;
    Point GetValuePoint() override;

    bool IsVertical() const { return m_rect.bottom - m_rect.top > m_rect.right - m_rect.left; }
    bool IsReversed() const { return m_reversed; }
    CCustomView* GetKnob() const { return m_knob; }

private:
    CCustomView* m_knob = nullptr;
    bool m_reversed = false;
    // GetKnobRect writes the size along the slider's current direction and leaves the other as it
    // was.
    SInt16 m_knobHeight = 0;
    SInt16 m_knobWidth = 0;
};

class CRadioGroupControlEditor : public CControlEditor
{
public:
    void TrackMouse(const EventRecord& event, bool synthetic) override;
    void DrawContents(const Rect& rect) override;
    void ReadLayout(LayoutReader& reader) override;
    void ValueChanged() override;
    void ValueInvalidated() override;
    Point GetValuePoint() override;

    CPlugInView* GetSelected() const { return m_selected; }
    bool IsHighlightEnabled() const { return m_highlightEnabled; }

private:
    CPlugInView* ButtonAt(SInt32 index) const;

    CPlugInView* m_selected = nullptr;
    bool m_highlightEnabled = false;
    bool m_frameDrawn = false;
};
