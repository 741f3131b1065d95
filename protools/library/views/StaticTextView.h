#pragma once

// One Pascal string shown in the view's rectangle, in a colour that follows the host's highlight
// of the control its parent edits. It never takes the editing focus.

#include <string>

#include "protools/library/views/CustomView.h"

class CStaticTextView : public CCustomView
{
public:
    virtual SInt16 GetTextFont();
    virtual SInt16 GetTextSize();
    virtual SInt16 GetTextFace();
    virtual void GetTextRect(Rect& rect);
    virtual void GetScrapText(unsigned char* text);
    virtual void DrawText();
    virtual void DrawTextInRect(const char* characters, SInt16 length, const Rect& rect,
                                SInt16 justification);

    bool CanEdit() override;
    void GetForeColor(RGBColor& color) override;
    void DrawContents(const Rect& rect) override;
    void ReadLayout(LayoutReader& reader) override;
    void Activate() override;
    void Deactivate() override;

    void GetText(unsigned char* text) const;
    std::string GetText() const;
    void SetText(const unsigned char* text);
    // Texts longer than a Pascal string holds are cut to 255 characters.
    void SetText(const std::string& text);
    SInt16 GetJustification() const { return m_justification; }

private:
    unsigned char m_text[256] = {};
    SInt16 m_justification = 0;
};
