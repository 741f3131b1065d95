/*
 * Makes the pieces the settings pages are put together from: fonts, curve names, labels, layout
 * cells, column headings and range controls. Labels and range controls are handed to their parent
 * light widget and cells to their group, so the references given back last only as long as that
 * owner. Text and layout are therefore separate: cells place the widgets but do not own them. The
 * page's wheel handling chooses between turning the focused light control and scrolling.
 */
#include "appengine/plugingui/SettingsContent.h"

#include "gui/Cursor.h"
#include "gui/LightWidgetLayoutCell.h"
#include "gui/TableLayoutCell.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/ParamTextViewer.h"
#include "datamodel/CaptureParam.h"
#include "graphics/TextDrawer.h"
#include "gui/NativeHandles.h"
#include "gui/WidgetLayoutCell.h"
#include "gui/mac/DropDownListWidget.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/NSView.h"

#include <algorithm>
#include <memory>

namespace Velto::Audio::Plugin::SettingsContent
{

namespace
{

constexpr int kResizeUpDownCursor = 7;

// One cursor for the range controls of every page and dialog of the process.
const GUI::ICursor* RangeCursor()
{
    // Made on first use and kept until the process ends, because the controls are given only a
    // plain pointer to it.
    static const std::unique_ptr<GUI::CCursor> cursor(GUI::CCursor::CreateStandard(kResizeUpDownCursor));
    return cursor.get();
}

constexpr const char* kCurveNames[kCurveCount] = {"Fast 5", "Fast 4", "Fast 3", "Fast 2", "Fast 1",
                                                  "Fast",   "Linear", "Slow",   "Slow 1", "Slow 2",
                                                  "Slow 3", "Slow 4", "Slow 5"};
constexpr int kControlBackgroundColor = 3;

} // namespace

const char* CurveItemName(int item, bool output)
{
    // An item outside 0 to 12 gives an empty text, not null, so the result can be used as a string
    // without a check.
    if (item < 0 || item >= kCurveCount)
        return "";
    // The output side mirrors the index: item 0 reads entry 12, "Slow 5", and item 12 reads entry
    // 0, "Fast 5". Item 6 is "Linear" on both sides.
    return kCurveNames[output ? kCurveCount - 1 - item : item];
}

void FillCurveList(GUI::Widgets::CDropDownListWidgetBase& list, bool output)
{
    // Emptying the list first keeps an item's position equal to its curve index when the list is
    // filled again.
    list.RemoveAllItems();
    for (int item = 0; item < kCurveCount; ++item)
        list.AddItem(CurveItemName(item, output));
}

std::unique_ptr<Graphics::IFont> MakeTableFont(bool bold, bool italic)
{
    // A clone, so that the height, weight and slant set below do not change the default font
    // itself.
    std::unique_ptr<Graphics::IFont> font(Graphics::GetDefaultFont().Clone());
    font->SetHeight(kTableFontHeight);
    // Without bold the weight of the default font stays as it is, whereas the slant is set either
    // way.
    if (bold)
        font->SetWeight(700);
    font->SetItalic(italic);
    return font;
}

void CPageAdapter::OnWheel(const GUI::IMouseWheelEvent& event)
{
    GUI::INativeEvent* native = event.GetNativeEvent();
    GUI::CLightWidget* focused = GetInputManager().GetFocus();
    // The pointer's place is converted to this view's coordinates and must hit the very control
    // that has the focus. With a focused minimum and the pointer over the maximum beside it, the
    // test fails and the page scrolls.
    if (focused != nullptr && native != nullptr &&
        FindWidgetAt(GetLightWidget(), GUI::OSXGUIUtils::EventLocationInView(GetHandle(), native->GetNSEvent())) ==
            focused)
    {
        CLightWidgetAdapter::OnWheel(event);
        return;
    }
    // The native handling hands it up the views to the page's scroll view.
    if (native != nullptr)
        CallNativeProc(*native);
}

// m_light is declared before m_adapter, so it exists when the adapter is built on it and is
// destroyed after the adapter.
CBackground::CBackground()
    : m_light(new Graphics::CColorDrawer(GUI::GetSystemColor(kControlBackgroundColor), true), Core::kOwned),
      m_adapter(m_light, false)
{
}

GUI::LightWidgets::CTextLightWidget& AddLabel(GUI::CLightWidget& parent, const char* text,
                                              const Graphics::IFont* font)
{
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    if (font != nullptr)
        label->GetDrawer().SetFont(*font);
    label->GetText().SetValue(text);
    label->GetDrawer().SetAutoSize(true);
    parent.AddChild(*label, true);
    return *label;
}

Layout::CGroupLayoutCell* MakeGroup(Layout::ELayoutType type, int spacing, int hMargin, int vMargin)
{
    // The constructor takes the margins before the spacing, the other way round from this
    // function: MakeGroup(type, 5, 2, 2) means a spacing of 5 and margins of 2. Until the group is
    // added to another one, the caller owns it.
    return new Layout::CGroupLayoutCell(0, 0, hMargin, vMargin, spacing, type);
}

Layout::CLayoutOptions LeftAligned()
{
    Layout::CLayoutOptions options;
    options.SetHAlign(Core::Align::kHAlignLeft);
    return options;
}

Layout::CLayoutOptions TopAligned()
{
    Layout::CLayoutOptions options;
    options.SetVAlign(Core::Align::kVAlignTop);
    return options;
}

void AddWidgetCell(Layout::IGroupLayoutCell& group, GUI::IWidget& widget, const Layout::CLayoutOptions& options)
{
    group.AddCell(new GUI::CWidgetLayoutCell(widget, 0, 0, 0, Layout::kLayoutHorizontal), options, true);
}

void AddLightCell(Layout::IGroupLayoutCell& group, GUI::CLightWidget& widget, const Layout::CLayoutOptions& options)
{
    group.AddCell(new GUI::CLightWidgetLayoutCell(widget, 0, 0, 0, Layout::kLayoutHorizontal), options, true);
}

void AddEmptyCell(Layout::IGroupLayoutCell& group, const Layout::CLayoutOptions& options)
{
    group.AddCell(MakeGroup(Layout::kLayoutVertical, 0), options, true);
}

// Adds nine cells for inputs and ten for outputs, counting the three spacers. A row below needs
// its cells in the same order, or its widgets end up under the wrong headings.
void AddCCHeadings(Layout::CTableLayoutCell& table, GUI::CLightWidget& labels, bool output,
                   const Graphics::IFont& normal, const Graphics::IFont& bold)
{
    auto heading = [&](const char* first, const char* second, bool secondBold)
    {
        // The two labels belong to the light widget and the column to the table, so the texts stay
        // on the page when the layout is dropped.
        Layout::CGroupLayoutCell* column = MakeGroup(Layout::kLayoutVertical, 0);
        AddLightCell(*column, AddLabel(labels, first, &bold));
        AddLightCell(*column, AddLabel(labels, second, secondBold ? &bold : &normal));
        table.AddCell(column, TopAligned(), true);
    };
    if (output)
        heading("Enable", "Autom.", true);
    heading("Enable", "MIDI", true);
    heading("Channel", output ? "(1-16)" : "(0-16)", false);
    heading("CC", "(0-127)", false);
    for (int spacer = 0; spacer < 3; ++spacer)
        AddEmptyCell(table);
    heading("Control", "Response", true);
    heading("Control", "Min", true);
    heading("Control", "Max", true);
}

namespace
{

// The wider of the range's two ends as the control words them, in its font.
int RangeTextWidth(const DataModel::ICaptureParam& value, const char* content, const Graphics::IFont& font)
{
    // Measuring runs on a parameter of its own with the same range and unit, so trying out both
    // ends never moves the user's setting.
    DataModel::Objects::CCaptureParam probe;
    probe.GetParamInfo().Set(value.GetInfo());
    DataModel::Controls::CParamTextViewer text(probe);
    text.GetConverter().SetContent(content);
    text.GetConverter().SetValueSuffix(true);
    Graphics::CTextDrawer drawer(text);
    drawer.SetFont(font);
    int widest = 0;
    // Either end can have the longer text: for a range from -100 to 5 it is the minimum, for 0 to
    // 1000 the maximum.
    for (const double end : {value.GetInfo().GetMin(), value.GetInfo().GetMax()})
    {
        probe.SetValue(end);
        widest = std::max(widest, drawer.MeasureText(0).GetWidth());
    }
    return widest;
}

} // namespace

DataModel::GUIWidgets::CGUIParamTextControl& AddRangeControl(GUI::CLightWidget& parent, DataModel::ICaptureParam& value,
                                                             const Graphics::IFont& font, int height)
{
    auto* control = new DataModel::GUIWidgets::CGUIParamTextControl(value, true);
    const char* unit = value.GetInfo().GetUnit();
    auto& converter = control->GetViewer().GetConverter();
    // A null or empty unit leaves the unit out together with the space before it, which would
    // otherwise push the right-aligned number away from the edge.
    const char* content = unit != nullptr && *unit != '\0' ? "{text_value} {unit}" : "{text_value}";
    converter.SetContent(content);
    converter.SetValueSuffix(true);
    Graphics::CTextDrawer& drawer = control->GetDrawer();
    drawer.SetFont(font);
    drawer.SetTextFormat(Graphics::CTextFormat(Graphics::CTextFormat::kSingleLine, Graphics::CTextFormat::kMiddle,
                                               Graphics::CTextFormat::kRight));
    // 70 pixels, or what the range's ends need: aligned right, a wider text loses its sign on the
    // left ("+40.00 dB" read as "40.00 dB").
    control->SetSize(Core::C2DSize(std::max(70, RangeTextWidth(value, content, font) + 2), height));
    // The width stays as just set: a measured 50 gives 70, a measured 90 gives 92. The height
    // follows the text, so the height passed in is only a starting value.
    drawer.SetAutoSizeXY(false, true);
    control->SetPixelRange(100);
    control->SetCursor(RangeCursor());
    parent.AddChild(*control, true);
    return *control;
}

} // namespace Velto::Audio::Plugin::SettingsContent
