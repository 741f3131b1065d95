/*
 * Drives a text editor view with synthetic mouse and key events and checks what reaches the
 * control it edits. The fixture builds a small tree: a control that logs each text it is asked to
 * parse, an editor with a text view inside it, and a plain view to click elsewhere. Events enter
 * at the top view, so its routing and focus handling are tested too. The tree must be opened,
 * given a port and activated before the events are sent. Separate tests cover the static text view
 * on its own: length limit, redrawing, layout, colour and scrap reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/StaticTextView.h"
#include "protools/library/views/TextControlEditor.h"

using ViewTest::OffscreenPort;

namespace
{

// A control of 5 steps that takes digits and parses them; a text starting with '9' is refused.
class DigitsControl : public CControlView
{
public:
    DigitsControl()
    {
        SetID(FourCC("gain"));
        // With 5 steps the step indexes run from 0 to 4, which is why the arrow test treats 4 as
        // the top.
        m_numSteps = 5;
    }
    // Return, escape and the arrow codes fail this filter as well, so a key reported as handled
    // despite it was taken as a command, not as text.
    void IsValidCharacter(char character, bool& valid) override
    {
        valid = character >= '0' && character <= '9';
    }
    SInt32 TextToValue(SInt32& value, const char* text) override
    {
        // The text is logged before the refusal check, so parsed also holds refused texts. An
        // empty log therefore proves that no parsing was attempted at all.
        parsed.push_back(text);
        if (text[0] == '9')
        {
            return -7400;
        }
        // The number goes into the upper 16 bits, so "12" becomes 12 << 16 = 786432. On refusal
        // the value is left untouched.
        value = std::atoi(text) << 16;
        return 0;
    }
    std::vector<std::string> parsed;
};

class TextEditorTest : public ::testing::Test
{
protected:
    // The control takes the id 'gain' in its constructor and the editor is given the same id,
    // which is their link here. No pointer is passed between them.
    TextEditorTest() : m_port(100, 40)
    {
        m_top.SetRect({0, 0, 40, 100});
        m_control = new DigitsControl;
        m_top.AddSubView(m_control, false);
        m_editor = new CTextControlEditor;
        m_editor->SetRect({0, 0, 20, 100});
        m_editor->SetControlID(FourCC("gain"));
        m_editor->SetEnabled(true);
        m_top.AddSubView(m_editor, false);
        m_text = new CStaticTextView;
        // Nothing tells the editor that this is its text view; it has to find it among its
        // subviews, as the first test checks.
        m_text->SetID(FourCC("text"));
        m_editor->AddSubView(m_text, false);
        m_other = new CCustomView;
        // Rectangles are top, left, bottom, right: this view fills rows 20 to 40, directly below
        // the editor, so a click at v = 30 lands here and one at v = 10 in the editor.
        m_other->SetRect({20, 0, 40, 100});
        m_other->SetEnabled(true);
        m_top.AddSubView(m_other, false);
        m_control->SetValue(2 << 16);
        m_top.Open();
        m_top.SetPort(m_port);
        m_top.Activate();
    }
    // The views let go of the port while both still exist. After this body m_top is destroyed
    // before m_port, because members go in reverse order of declaration.
    ~TextEditorTest() override { m_top.SetPort(nullptr); }

    void ClickAt(SInt16 h, SInt16 v)
    {
        EventRecord e{};
        e.what = 1;
        // A Point holds the vertical coordinate first, so the two arguments swap places here.
        e.where = {v, h};
        m_top.MouseDown(e);
    }
    bool Key(char c)
    {
        EventRecord e{};
        e.what = 3;
        // Going through unsigned char keeps a character above 127 from being sign-extended into
        // the upper bytes of the message.
        e.message = static_cast<unsigned char>(c);
        bool handled = false;
        m_top.KeyDown(e, handled);
        return handled;
    }
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            Key(c);
        }
    }

    OffscreenPort m_port;
    CCustomView m_top;
    DigitsControl* m_control;
    CTextControlEditor* m_editor;
    CStaticTextView* m_text;
    CCustomView* m_other;
};

TEST_F(TextEditorTest, TheTextViewShowsTheValueText)
{
    EXPECT_EQ(m_editor->GetTextView(), m_text);
    EXPECT_EQ(m_text->GetText(), "2");
    const Rect r = m_text->GetRect();
    // The fixture gives the text view no rectangle, so the 100 has to come from the editor, whose
    // right edge is 100.
    EXPECT_EQ(r.right, 100);
}

TEST_F(TextEditorTest, TypingAndReturnCommitTheText)
{
    ClickAt(10, 10);
    ASSERT_TRUE(m_editor->IsEditing());
    EXPECT_TRUE(m_text->IsPressed());
    EXPECT_EQ(m_editor->GetEditText(), "2");
    Type("12");
    EXPECT_EQ(m_editor->GetEditText(), "12"); // the selected text was replaced
    EXPECT_TRUE(Key(13));
    // Comparing the whole log also shows that the text was parsed exactly once.
    EXPECT_EQ(m_control->parsed, std::vector<std::string>{"12"});
    EXPECT_EQ(m_control->GetValue(), 12 << 16);
    EXPECT_FALSE(m_editor->IsEditing());
    EXPECT_FALSE(m_text->IsPressed());
}

// Escape is tried after typing, return without typing. Both must be handled, yet leave the log
// empty and the old text showing. The second round clicks again, so it also shows that editing can
// restart after an escape.
TEST_F(TextEditorTest, EscapeAndUntouchedReturnDoNotParse)
{
    for (char key : {char(27), char(13)})
    {
        ClickAt(10, 10);
        if (key == 27)
        {
            Type("7");
        }
        EXPECT_TRUE(Key(key));
        EXPECT_TRUE(m_control->parsed.empty());
        EXPECT_EQ(m_text->GetText(), "2");
    }
}

TEST_F(TextEditorTest, LongTextsAreCutBeforeParsingAndRefusedTextsShowTheValueAgain)
{
    ClickAt(10, 10);
    // The edit accepts 40 digits, but the control must receive the first 30.
    Type(std::string(40, '1'));
    Key(13);
    ASSERT_EQ(m_control->parsed.size(), 1u);
    EXPECT_EQ(m_control->parsed[0], std::string(30, '1'));

    // The first commit changed the value, so 2 is put back and the editor is told before the
    // refused text is tried. "95" starts with 9, so the control returns an error and the editor
    // has to go back to "2".
    m_control->SetValue(2 << 16);
    m_editor->ValueChanged();
    ClickAt(10, 10);
    Type("95");
    Key(13);
    EXPECT_EQ(m_control->GetValue(), 2 << 16);
    EXPECT_EQ(m_text->GetText(), "2");
}

TEST_F(TextEditorTest, ArrowsStepWithoutWrapping)
{
    ClickAt(10, 10);
    // The step is set while the edit is open, so the arrows have to work from the control's
    // present step and not from the one at the click.
    m_control->SetStepIndex(4);
    EXPECT_TRUE(Key(30)); // up at the top step: handled, nothing changes
    EXPECT_EQ(m_control->GetStepIndex(), 4);
    EXPECT_TRUE(Key(31));
    EXPECT_EQ(m_control->GetStepIndex(), 3);
    // Stepping replaces the text but must not count as typing; as the untouched return test shows,
    // an unmodified text is not parsed.
    EXPECT_FALSE(m_editor->IsTextModified());
    EXPECT_FALSE(Key('x')); // refused and no arrow: not handled, not inserted
    EXPECT_EQ(m_editor->GetEditText().find('x'), std::string::npos);
}

TEST_F(TextEditorTest, ClickingAnotherViewEndsTheEditWithoutCommit)
{
    ClickAt(10, 10);
    Type("3");
    // The "3" is dropped: the log stays empty although the text was modified.
    ClickAt(10, 30);
    EXPECT_FALSE(m_editor->IsEditing());
    EXPECT_TRUE(m_control->parsed.empty());
}

TEST_F(TextEditorTest, ReversedEditorsSwapTheArrows)
{
    CCustomView top;
    top.SetRect({0, 0, 40, 100});
    auto* control = new DigitsControl;
    top.AddSubView(control, false);
    const auto item = ViewTest::Item(16, {0, 0, 20, 100}, "!TextEditor (('ed01') ('gain' reverse))");
    LayoutReader reader;
    reader.item = item.data();
    ASSERT_TRUE(ReadLayoutDescription(reader));
    // The list is picked out by hand and given straight to ReadLayout, which has to take both the
    // control id and the reverse word from it.
    reader.current = reader.current->next->next->List();
    auto* editor = new CTextControlEditor;
    editor->ReadLayout(reader);
    EXPECT_TRUE(editor->IsReversed());
    EXPECT_EQ(editor->GetControlID(), FourCC("gain"));
    editor->SetRect({0, 0, 20, 100});
    editor->SetEnabled(true);
    auto* text = new CStaticTextView;
    text->SetID(FourCC("text"));
    editor->AddSubView(text, false);
    top.AddSubView(editor, false);
    top.Open();
    OffscreenPort port(100, 40);
    top.SetPort(port);
    top.Activate();
    // Starting at step 1 leaves room both ways. Code 31 lowered the step in the arrow test (4 to
    // 3); here the same code must raise it from 1 to 2.
    control->SetStepIndex(1);
    EventRecord click{};
    click.what = 1;
    click.where = {10, 10};
    top.MouseDown(click);
    EventRecord down{};
    down.message = 31;
    bool handled = false;
    top.KeyDown(down, handled);
    EXPECT_EQ(control->GetStepIndex(), 2);
    // Taking the port away must end the edit that is still open. It also has to happen before the
    // function returns, since port is declared after top and so is destroyed first.
    top.SetPort(nullptr);
    EXPECT_FALSE(editor->IsEditing());
}

TEST(StaticTextTest, LongStandardStringsAreCutTo255Characters)
{
    CStaticTextView view;
    view.SetText(std::string(300, 'a'));
    // 255 is the most that the length byte of a Pascal string can count.
    EXPECT_EQ(view.GetText().size(), 255u);
}

TEST(StaticTextTest, SettingTheSameTextDoesNotRedraw)
{
    OffscreenPort port(60, 20);
    CCustomView top;
    top.SetRect({0, 0, 20, 60});
    auto* text = new CStaticTextView;
    text->SetRect({0, 0, 20, 60});
    top.AddSubView(text, false);
    text->SetText(std::string("Gain")); // no port yet: nothing is drawn
    EXPECT_EQ(port.Pixel(30, 10), 0xFFFFFFu);
    top.SetPort(port);
    // The view now has a port, so a redraw would show: the pixel staying white proves that the
    // equal text was skipped, while "Level" below does change it.
    text->SetText(std::string("Gain"));
    EXPECT_EQ(port.Pixel(30, 10), 0xFFFFFFu);
    text->SetText(std::string("Level"));
    EXPECT_EQ(port.Pixel(30, 10), 0x888888u); // the parent's background shows behind the text
}

TEST(StaticTextTest, TheTextRectangleCentresOnElevenPixels)
{
    CStaticTextView view;
    Rect r{0, 0, 40, 100};
    view.GetTextRect(r);
    // 34 high after the inset: moved down by (34 - 11) / 2 + 1 = 12, then up by 2.
    EXPECT_EQ(r.top, 13);
    // The numbers fit an inset of 3 on each side. The bottom goes from 37 down by 12 to 49, and
    // the step up by 2 applies to the top alone: 3 + 12 - 2 = 13.
    EXPECT_EQ(r.bottom, 49);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 97);
}

TEST(StaticTextTest, AHighlightedPressedTextTakesTheHighlightShade)
{
    CControlView control;
    control.SetEnabled(true);
    auto* text = new CStaticTextView;
    control.AddSubView(text, false);
    // Highlighting the parent is not enough: the shade changes once the text itself is pressed
    // too, so both states are checked.
    control.SetHighlighted(true);
    control.SetHighlightInfo(1, 0, "");
    RGBColor color;
    text->GetForeColor(color);
    EXPECT_EQ(ViewTest::RGB(color), 0x000022u); // not pressed: the plain foreground
    text->SetPressed(true);
    text->GetForeColor(color);
    EXPECT_EQ(ViewTest::RGB(color), ViewTest::RGB(CCustomView::PlateColor(5, 4)));
}

TEST(StaticTextTest, TheScrapTextIsReadAsAPascalString)
{
    ScrapRef scrap = nullptr;
    ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
    ClearCurrentScrap();
    CStaticTextView view;
    // Room for the length byte and 255 characters, the largest Pascal string.
    unsigned char text[256];
    view.GetScrapText(text);
    EXPECT_EQ(text[0], 0);
    PutScrapFlavor(scrap, FourCC("TEXT"), 0, 5, "-12.5");
    view.GetScrapText(text);
    // A Pascal string has no terminator, so the length byte has to bound the copy.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "-12.5");
    // The scrap outlives the test, so it is emptied again for whatever runs next.
    ClearCurrentScrap();
}

} // namespace
