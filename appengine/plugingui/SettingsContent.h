#pragma once

// What the settings pages and the control setup dialog build their content from: a background of
// the system's control colour that hosts the labels (light widgets) and in whose view the native
// widgets are made, the labels themselves, the fonts of the CC tables and the names of the
// response curves.
//
// Threads: GUI thread only.

#include "graphics/Font.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"
#include "graphics/SimpleGraphics.h"
#include "graphics/toolkit/GraphicsLightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/LightWidgetEnable.h"
#include "core/Enable.h"
#include "datamodel/CaptureObject.h"
#include "gui/TextLightWidget.h"

#include <memory>

namespace Velto::GUI::Widgets
{
class CDropDownListWidgetBase;
}

namespace Velto::GUI
{
class ICursor;
}

namespace Velto::Layout
{
class CTableLayoutCell;
}

namespace Velto::DataModel::GUIWidgets
{
class CGUIParamTextControl;
}

namespace Velto::Audio::Plugin::SettingsContent
{

constexpr int kCurveCount = 13;
constexpr int kTableFontHeight = 14;

// The name an item of a curve list shows. Outputs list the curves in reverse, so the same stored
// index reads "Fast 5" on an input and "Slow 5" on an output.
const char* CurveItemName(int item, bool output);
// The thirteen curve names in the order of the side.
void FillCurveList(GUI::Widgets::CDropDownListWidgetBase& list, bool output);

// The default font at the tables' height; bold is weight 700.
std::unique_ptr<Graphics::IFont> MakeTableFont(bool bold, bool italic = false);

// The page's content: the light widgets' host, in the view of a scroll view. The wheel scrolls the
// page, as it does over the content of any scroll view; only over the light control that has the
// focus (a minimum or maximum the user clicked) does it turn that control. Handing every wheel
// event to the focused control, wherever the pointer is, left the page unscrollable by the wheel
// and changed a value the user no longer pointed at.
class CPageAdapter final : public GUI::CLightWidgetAdapter
{
public:
    using CLightWidgetAdapter::CLightWidgetAdapter;

protected:
    void OnWheel(const GUI::IMouseWheelEvent& event) override;
};

// A plain panel of the system's control background: its light widget hosts the labels, its view
// the native widgets.
class CBackground
{
public:
    CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    GUI::CLightWidgetAdapter& GetAdapter() { return m_adapter; }
    GUI::CLightWidget& GetLightWidget() { return m_light; }
    // Drops every label and light control, and whatever the mouse was doing with them.
    void ReleaseLightContent() { m_adapter.ClearContent(); }

private:
    GUI::LightWidgets::CGraphicsLightWidget m_light;
    CPageAdapter m_adapter;
};

// A light widget's enabled state as a switch, so the use-global links can drive it like a native
// widget's.
using GUI::CLightWidgetEnable;

// A label sized to its text, owned by the parent (null font: the label's default).
GUI::LightWidgets::CTextLightWidget& AddLabel(GUI::CLightWidget& parent, const char* text,
                                              const Graphics::IFont* font);

// The content's size: what it needs, and at least the page it fills (one colour under the page).
inline Core::C2DSize CoverSize(const Core::C2DSize& needed, const Core::C2DSize& page)
{
    return Core::C2DSize(needed.GetWidth() > page.GetWidth() ? needed.GetWidth() : page.GetWidth(),
                         needed.GetHeight() > page.GetHeight() ? needed.GetHeight() : page.GetHeight());
}

// Layout: cells made for one build and dropped after it (the widgets keep their places).
Layout::CGroupLayoutCell* MakeGroup(Layout::ELayoutType type, int spacing, int hMargin = 0, int vMargin = 0);
Layout::CLayoutOptions LeftAligned();
Layout::CLayoutOptions TopAligned();
// The cell of a native widget or a light widget, added to the group (owned by it).
void AddWidgetCell(Layout::IGroupLayoutCell& group, GUI::IWidget& widget,
                   const Layout::CLayoutOptions& options = Layout::CLayoutOptions());
void AddLightCell(Layout::IGroupLayoutCell& group, GUI::CLightWidget& widget,
                  const Layout::CLayoutOptions& options = Layout::CLayoutOptions());
// An empty group: one more spacing in a row or a column.
void AddEmptyCell(Layout::IGroupLayoutCell& group, const Layout::CLayoutOptions& options = Layout::CLayoutOptions());

// The CC table's headings from the automation column (outputs only) to "Max": each a column of a
// bold first line and a second line, aligned top, with three empty spacer columns before the
// curve. Added to the table's current row.
void AddCCHeadings(Layout::CTableLayoutCell& table, GUI::CLightWidget& labels, bool output,
                   const Graphics::IFont& normal, const Graphics::IFont& bold);

// The dragged minimum or maximum of a control's range: its value and unit, right-aligned and
// vertically centred, 70 pixels wide with the height of its text, under the up-and-down resize
// cursor; a drag of 100 pixels spans the range. Owned by `parent`.
DataModel::GUIWidgets::CGUIParamTextControl& AddRangeControl(GUI::CLightWidget& parent, DataModel::ICaptureParam& value,
                                                             const Graphics::IFont& font, int height);

} // namespace Velto::Audio::Plugin::SettingsContent
