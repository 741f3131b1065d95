// Widget placement: light widgets inside the enclosing light-widget host, native widgets queued
// for creation under their parent, each with a layout cell of its own and the common widget
// attributes.

#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/OpenWidgetCommands.h"
#include "appengine/ui/PublishedParam.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/CharString.h"
#include "core/NamedAttributes.h"
#include "gui/Cursor.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/LightWidgetEnable.h"
#include "gui/LightWidgetLayoutCell.h"
#include "gui/WidgetLayoutCell.h"
#include "gui/mac/Widget.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace Velto::AppEngine
{

using Containers::IConstNamedAttributes;
using Core::C2DSize;

namespace
{

// The index of a name is the number handed to CCursor::CreateStandard, so the order matters:
// "hand" is 1 and "open_hand" is 13. Inserting or moving a name changes the cursor behind every
// later one.
const char* const kStandardCursors[] = {"normal", "hand",     "cross",        "wait",          "up",
                                        "size",   "size_h",   "size_v",       "size_up_left", "size_up_right",
                                        "no",     "working",  "Ibeam",        "open_hand"};

// What every widget element publishes; named apart from the wrappers' own widget rows, which name
// their descriptions after the published name.
using DataModel::SPropertyDescription;
using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeReal;
// This row is bound to the layout cell's visibility in PublishVisible, while the three below are
// bound to the widget itself in PublishCommonWidgetAttributes.
const SPropertyDescription kVisibleRow{"visible", "Visible", kParamTypeBoolean, 0, 1, "Hide;Show"};
const SPropertyDescription kMouseOverRow{"mouse_over", "Mouse Over", kParamTypeBoolean, 0, 1};
const SPropertyDescription kFocusRow{"focus", "Focus", kParamTypeBoolean, 0, 1};
const SPropertyDescription kOpacityRow{"opacity", "Opacity", kParamTypeReal, 0, 1};

// A written opacity as the widget keeps it: within 0..1 before it is narrowed, since a script's
// 1e300 has no float (NaN never arrives: the published parameter writes its default instead).
float OpacityOf(double value)
{
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

Layout::ELayoutType ReadCellLayoutType(const IConstNamedAttributes& attributes)
{
    // The words differ from the texts of the published "layout_type" row: here it is "row" and
    // "layer_stack", and everything else, a missing attribute included, stacks the children
    // vertically.
    if (AttributeEquals(attributes, "layout_type", "row"))
        return Layout::kLayoutHorizontal;
    if (AttributeEquals(attributes, "layout_type", "layer_stack"))
        return Layout::kLayoutStack;
    return Layout::kLayoutVertical;
}

} // namespace

// Turns opacity text into a value within 0..1. "50%" loses its sign, parses as 50 and becomes 0.5;
// "0.3" stays as it is; "150%" becomes 1.5 and is cut to 1. Missing or empty text gives the
// fallback unchanged, without the range check.
double CSkinUIElementsHandler::ReadOpacity(const char* text, double fallback, const char* name)
{
    if (text == nullptr || *text == '\0')
        return fallback;
    // The sign is looked for in the whole text, before it is stripped from the copy, because the
    // scaling further down still needs to know about it.
    const bool percent = std::strchr(text, '%') != nullptr;
    double value = 0.0;
    // A number, or a number and one percent sign.
    std::string number(text);
    // Trailing blanks go first, so that a percent sign followed by spaces is still the last
    // character. The cast to unsigned char is required: isspace is undefined for negative char
    // values.
    while (!number.empty() && std::isspace(static_cast<unsigned char>(number.back())))
        number.pop_back();
    // One sign is removed, not all of them, so "50%%" still ends in a percent sign and goes to the
    // strict parser in that form.
    if (!number.empty() && number.back() == '%')
        number.pop_back();
    if (!Containers::ParseWholeReal(number.c_str(), value))
    {
        // When the strict parse fails, the report decides: if it returns true the fallback is
        // used, otherwise the looser ParseDouble reads the original text. If that returns 0 the
        // value becomes 100 for a percentage or 1 for a plain number, both of which end as full
        // opacity.
        if (Containers::ReportNotANumber(name, text, Containers::ENumberKind::kReal))
            return fallback;
        if (Core::ParseDouble(text, value) == 0)
            value = percent ? 100.0 : 1.0;
    }
    if (percent)
        value *= 0.01;
    // Written as a negated comparison so that NaN, which fails every comparison, ends as 0 along
    // with the negative values.
    if (!(value >= 0.0))
        return 0.0;
    return std::min(value, 1.0);
}

// Returns a cursor that the caller owns, or null when the default one should stay. A "system::"
// name is looked up in the table of standard cursors; other text is treated as a file, loaded once
// and kept in m_cursorFiles, from which each caller gets its own clone.
GUI::ICursor* CSkinUIElementsHandler::ReadCursor(const IConstNamedAttributes& attributes)
{
    std::unique_ptr<char[]> path(GetPathAttribute(attributes, "cursor", m_parser->GetRootFolder()));
    const char* raw = attributes.GetValue("cursor");
    if (raw == nullptr || *raw == '\0')
        return nullptr;
    // The prefix is searched for anywhere in the raw attribute, and what follows it is the name.
    // The comparison is exact and case-sensitive, so "system::Ibeam" matches and "system::ibeam"
    // is logged as unknown.
    if (const char* system = std::strstr(raw, "system::"))
    {
        const char* name = system + std::strlen("system::");
        for (int kind = 0; kind < static_cast<int>(std::size(kStandardCursors)); ++kind)
            if (std::strcmp(kStandardCursors[kind], name) == 0)
                return GUI::CCursor::CreateStandard(kind);
        Log(Core::kSeverityWarning, std::string("'") + name + "': unknown system cursor. Using default cursor instead.");
        return nullptr;
    }
    // The resolved path is preferred and also serves as the cache key; the raw text stands in when
    // no path came back.
    const std::string file = path ? path.get() : raw;
    auto cached = m_cursorFiles.find(file);
    if (cached == m_cursorFiles.end())
    {
        // Read as pictures and fonts are: by the skin's rule, charged to its budget, and handed to
        // the loader by the name of the descriptor that was judged, so that nothing can take the
        // file's place in between.
        std::unique_ptr<GUI::ICursor> cursor;
        const int descriptor = m_parser->OpenSkinFile(file.c_str(), "use", false);
        if (descriptor >= 0)
        {
            // The descriptor has to stay open until CreateFromFile returns, because the
            // /proc/self/fd name refers to it. It is closed right after, whether or not a cursor
            // was made.
            cursor.reset(GUI::CCursor::CreateFromFile(("/proc/self/fd/" + std::to_string(descriptor)).c_str()));
            ::close(descriptor);
        }
        if (!cursor)
            Log(Core::kSeverityWarning, "'" + file + "': could not load cursor. Using default cursor instead.");
        // A failed load is stored as well, as an empty pointer. Later uses of the same file then
        // return null without opening it or logging again.
        cached = m_cursorFiles.emplace(file, std::move(cursor)).first;
    }
    return cached->second ? cached->second->Clone() : nullptr;
}

// Queues the creation of a native widget under the current host. The host is read at the time of
// the call, so this has to run before the widget's own host entry is pushed; otherwise the widget
// would be queued as its own parent.
void CSkinUIElementsHandler::RegisterOpenWidget(GUI::IWidget* widget)
{
    if (IsModelOnly() || widget == nullptr)
        return;
    // Widgets that do not offer ICreatableWidget are passed over silently.
    auto* creatable = dynamic_cast<GUI::ICreatableWidget*>(widget);
    if (creatable == nullptr)
        return;
    const CHostEntry host = GetCurrentHostEntry();
    GUI::IWidget* sibling = m_previousHost.widget;
    Core::ICommand* command = nullptr;
    // The innermost kind of host wins: a light widget before a native widget, and that before the
    // window. The order matters because an entry can carry several of them; the one from
    // PlaceLightWidget holds the window, the native host and the light widget.
    if (host.lightWidget != nullptr)
        command = new TOpenWidgetCommand<GUI::ILightWidget>(creatable, host.lightWidget, sibling);
    else if (host.widget != nullptr)
        command = new TOpenWidgetCommand<GUI::IWidget>(creatable, host.widget, sibling);
    else if (host.window != nullptr)
        command = new TOpenWidgetCommand<GUI::IWindow>(creatable, host.window, sibling);
    // With no host of any kind there is no parent to create the widget under, so nothing is
    // queued.
    if (command == nullptr)
        return;
    GetCurrentOpenList()->AddOpenCommand(static_cast<GUI::IChildCreate*>(creatable), command);
}

// Publishes "visible" for the cell, not the widget, so hiding goes through the layout. It drives
// the same switch as the "display" row from PublishCellAttributes, and a write to either one shows
// in both.
bool CSkinUIElementsHandler::PublishVisible(Layout::ILayoutCell& cell, const IConstNamedAttributes& attributes)
{
    Layout::ILayoutCell* c = &cell;
    return PublishParam(GetSkinModel(), attributes.GetValue("id"), kVisibleRow,
                        [c] { return c->IsVisible() ? 1.0 : 0.0; }, [c](double v) { c->SetVisible(v != 0.0); },
                        nullptr);
}

// Shared body of CreateLightWidgetCell and CreateWidgetCell, which differ only in the cell class.
// A null result means that an attribute, placement or publishing step failed, not that no cell
// exists: it has already been handed over, so callers must not free it or build another.
template <class Cell, class Widget>
Layout::ILayoutCell* CSkinUIElementsHandler::CreateCell(Widget& widget, const IConstNamedAttributes& attributes,
                                                        const C2DSize& size, bool widthFromContent,
                                                        bool heightFromContent, bool applyFixedSize)
{
    const Layout::ELayoutType type = ReadCellLayoutType(attributes);
    // "margin" is the default for both directions and the specific attributes override it: margin
    // 5 with h_margin 2 gives 2 horizontally and 5 vertically.
    const int margin = GetIntAttribute(attributes, "margin", 0);
    auto* cell = new Cell(widget, GetIntAttribute(attributes, "h_margin", margin),
                          GetIntAttribute(attributes, "v_margin", margin), GetIntAttribute(attributes, "spacing", 0),
                          type);
    cell->SetFitWidth(widthFromContent);
    cell->SetFitHeight(heightFromContent);
    // The fixed size is skipped when both dimensions come from the content, as nothing would be
    // left to fix. One content-driven dimension is not enough to skip it.
    if (!(widthFromContent && heightFromContent) && applyFixedSize)
        cell->SetFixedSize(size);
    // The container owns the cell from here, whether or not what follows succeeds.
    bool result = ReadGroupLayoutAttributes(*cell, attributes);
    // OpenLayoutContainer stands on the left of && so that it runs even after a failed read.
    // Swapped, a failure would leave the cell in no container and the container stack one entry
    // short.
    result = OpenLayoutContainer(cell, attributes) && result;
    if (result)
        result = PublishVisible(*cell, attributes);
    if (!result)
        return nullptr;
    Layout::ILayoutCell* made = cell;
    return made;
}

Layout::ILayoutCell* CSkinUIElementsHandler::CreateLightWidgetCell(GUI::CLightWidget& widget,
                                                                   const IConstNamedAttributes& attributes,
                                                                   const C2DSize& size, bool widthFromContent,
                                                                   bool heightFromContent, bool applyFixedSize)
{
    return CreateCell<GUI::CLightWidgetLayoutCell>(widget, attributes, size, widthFromContent, heightFromContent,
                                                   applyFixedSize);
}

Layout::ILayoutCell* CSkinUIElementsHandler::CreateWidgetCell(GUI::IWidget& widget,
                                                              const IConstNamedAttributes& attributes,
                                                              const C2DSize& size, bool widthFromContent,
                                                              bool heightFromContent, bool applyFixedSize)
{
    return CreateCell<GUI::CWidgetLayoutCell>(widget, attributes, size, widthFromContent, heightFromContent,
                                              applyFixedSize);
}

// Publishes mouse-over, focus and opacity for either kind of widget; the callers supply the access
// as functions. These are stored with the parameters, so whatever they capture must live as long.
// The opacity setter receives the written double as it is, which is why both callers pass it
// through OpacityOf.
bool CSkinUIElementsHandler::PublishCommonWidgetAttributes(
    const IConstNamedAttributes& attributes, std::function<bool()> mouseOver, Core::IEventProvider* mouseOverChanged,
    std::function<bool()> focus, std::function<void(bool)> setFocus, Core::IEventProvider* focusChanged,
    std::function<double()> opacity, std::function<void(double)> setOpacity, Core::IEventProvider* opacityChanged)
{
    const char* id = attributes.GetValue("id");
    if (id == nullptr || *id == '\0')
        return true;
    ISkinModel& model = GetSkinModel();
    // Mouse-over has no setter: it can be read and watched but not written.
    if (!PublishParam(model, id, kMouseOverRow, [mouseOver] { return mouseOver() ? 1.0 : 0.0; }, nullptr,
                      mouseOverChanged))
        return false;
    bool result = PublishParam(model, id, kFocusRow, [focus] { return focus() ? 1.0 : 0.0; },
                               [setFocus](double v) { setFocus(v != 0.0); }, focusChanged);
    // Moving the functions is fine here because this is their last use.
    if (result)
        result = PublishParam(model, id, kOpacityRow, std::move(opacity), std::move(setOpacity), opacityChanged);
    return result;
}

// Applies the common attributes to a light widget that sits directly in a light-widget host. One
// wrapped in an adapter does not come through here; ApplyWidgetAttributes then works on the
// adapter.
bool CSkinUIElementsHandler::ApplyLightWidgetAttributes(GUI::CLightWidget& widget,
                                                        const IConstNamedAttributes& attributes)
{
    // ReadCursor hands over ownership, so the cursor is freed at the end of this statement and the
    // widget gets only a pointer for the duration of the call.
    if (std::unique_ptr<GUI::ICursor> cursor{ReadCursor(attributes)})
        widget.SetCursor(cursor.get());
    widget.SetVisible(!AttributeEquals(attributes, "visible", "false"));
    // An absent attribute leaves the widget's own focus behaviour alone; a present one switches it
    // on unless it says "false".
    if (attributes.GetValue("auto_focus") != nullptr)
        widget.SetFocusOnHover(!AttributeEquals(attributes, "auto_focus", "false"));
    widget.SetEnabled(!AttributeEquals(attributes, "enabled", "false"));
    // The switch object is created only if something in the skin refers to "<id>.enabled"; for an
    // id of "play" that is "play.enabled". Other widgets just keep the state set above.
    if (const char* id = attributes.GetValue("id");
        id != nullptr && *id != '\0' && GetSkinModel().GetReferencedIds().Contains((std::string(id) + ".enabled").c_str()))
    {
        // The published switch lives until the skin is disconnected (after the model let go of it).
        auto* enable = new GUI::CLightWidgetEnable(widget);
        m_modelFactory.ExposeEnabledParam(*enable, attributes, "");
        // Frees the switch in its destructor, with an empty Execute, so the release depends on the
        // command being destroyed and not on its being run.
        struct CDeleter final : Core::ICommand
        {
            explicit CDeleter(GUI::CLightWidgetEnable* e) : enable(e) {}
            ~CDeleter() override { delete enable; }
            void Execute() override {}
            GUI::CLightWidgetEnable* enable;
        };
        GetSkinUI().AddClosingCommand(new CDeleter(enable));
    }
    if (const char* opacity = attributes.GetValue("opacity"); opacity != nullptr && *opacity != '\0')
        widget.SetOpacity(static_cast<float>(ReadOpacity(opacity, 1.0)));
    // "buffered" takes precedence: once it is present, anti_flicker is not consulted, so
    // buffered="false" with anti_flicker="true" leaves buffering off.
    if (attributes.GetValue("buffered") != nullptr)
        widget.SetBuffered(AttributeEquals(attributes, "buffered", "true"));
    else if (AttributeEquals(attributes, "anti_flicker", "true"))
        widget.SetBuffered(true);
    GUI::CLightWidget* w = &widget;
    return PublishCommonWidgetAttributes(
        attributes, [w] { return w->IsMouseOver(); }, &widget.GetMouseOverChangedEvent(),
        [w] { return w->HasFocus(); }, [w](bool f) { w->SetFocus(f); }, &widget.GetFocusChangedEvent(),
        [w] { return double(w->GetOpacity()); }, [w](double v) { w->SetOpacity(OpacityOf(v)); },
        &widget.GetOpacityChangedEvent());
}

// The counterpart for native widgets and for the adapters around light ones. Unlike the light
// version it exposes the enabled parameter in every case, without checking for references, and
// also chooses the drawing mode.
bool CSkinUIElementsHandler::ApplyWidgetAttributes(GUI::IWidget& widget, const IConstNamedAttributes& attributes)
{
    if (std::unique_ptr<GUI::ICursor> cursor{ReadCursor(attributes)})
        widget.SetCursor(cursor.get());
    widget.SetVisible(!AttributeEquals(attributes, "visible", "false"));
    if (attributes.GetValue("auto_focus") != nullptr)
        widget.SetFocusOnHover(!AttributeEquals(attributes, "auto_focus", "false"));
    m_modelFactory.ExposeEnabledParam(widget, attributes, "");
    // Drawing through a kept bitmap only with the default offscreen type (2): "none" (0) and "card"
    // (1) draw straight into the view, as does a skin that switches the buffer off.
    int offscreen = AttributeEquals(attributes, "offscreen_type", "card")   ? 1
                    : AttributeEquals(attributes, "offscreen_type", "none") ? 0
                                                                             : 2;
    // Here a present attribute can only switch buffering off: any text other than "true" does so,
    // while "true" does not bring back a buffer that "card" or "none" has ruled out.
    if (attributes.GetValue("anti_flicker") != nullptr && !AttributeEquals(attributes, "anti_flicker", "true"))
        offscreen = 0;
    if (attributes.GetValue("buffered") != nullptr && !AttributeEquals(attributes, "buffered", "true"))
        offscreen = 0;
    // Type 2 gives drawing mode 2, and both 0 and 1 give mode 1. With none of the attributes
    // written the result is mode 2.
    widget.SetDrawingMode(offscreen == 2 ? 2 : 1);
    if (GetSkinUI().GetRefreshPriority() > 1)
        widget.SetAutoRefresh(true);
    if (const char* opacity = attributes.GetValue("opacity"); opacity != nullptr && *opacity != '\0')
        widget.SetOpacity(static_cast<float>(ReadOpacity(opacity, 1.0)));
    GUI::IWidget* w = &widget;
    return PublishCommonWidgetAttributes(
        attributes, [w] { return w->IsMouseOver(); }, &widget.GetMouseOverChangedEvent(),
        [w] { return w->HasFocus(); }, [w](bool f) { w->SetFocus(f); }, &widget.GetFocusChangedEvent(),
        [w] { return double(w->GetOpacity()); }, [w](double v) { w->SetOpacity(OpacityOf(v)); },
        &widget.GetOpacityChangedEvent());
}

// Places a light widget in one of two ways: as a child of the current light-widget host, or
// wrapped in a native adapter when that is impossible or unwanted. Both ways push a host entry
// naming this widget, even after a failure, so that nested elements land inside it. A null widget
// returns before anything is pushed.
bool CSkinUIElementsHandler::PlaceLightWidget(GUI::CLightWidget* widget, const IConstNamedAttributes& attributes,
                                              bool mouseSensitiveDefault, const C2DSize& size, bool widthFromContent,
                                              bool heightFromContent, bool applyFixedSize, bool skinUIOwns)
{
    if (widget == nullptr)
        return false;
    // The attribute can only reverse the default: where widgets are sensitive by default only
    // "false" turns it off, otherwise only "true" turns it on.
    const bool sensitive = mouseSensitiveDefault ? !AttributeEquals(attributes, "mouse_sensitive", "false")
                                                 : AttributeEquals(attributes, "mouse_sensitive", "true");
    widget->SetAcceptsMouse(sensitive);
    GUI::CLightWidget* host = GetCurrentHostLightWidget();
    // An adapter is needed when there is no light host to draw in, when light widgets are switched
    // off, or when the skin asks for a native widget with system_widget="true".
    if (host == nullptr || !m_state.lightWidgetsEnabled || AttributeEquals(attributes, "system_widget", "true"))
    {
        auto* adapter = new GUI::CLightWidgetAdapter(*widget, skinUIOwns);
        GetSkinUI().AddWidget(adapter);
        // Both results are collected before they are combined, so a failure to apply attributes
        // does not keep the adapter from being placed and its host entry from being pushed.
        const bool applied = ApplyWidgetAttributes(*adapter, attributes);
        const bool placed =
            PlaceWidgetAdapter(adapter, widget, attributes, size, widthFromContent, heightFromContent, applyFixedSize);
        return applied && placed;
    }
    const bool applied = ApplyLightWidgetAttributes(*widget, attributes);
    Layout::ILayoutCell* cell =
        CreateLightWidgetCell(*widget, attributes, size, widthFromContent, heightFromContent, applyFixedSize);
    host->AddChild(*widget, true);
    // skinUIOwns decides whether the skin UI keeps the light widget. In the adapter case the flag
    // goes to the adapter, which is itself registered with the skin UI regardless.
    if (skinUIOwns)
        GetSkinUI().AddLightWidget(widget);
    PushHostEntry(CHostEntry{GetCurrentWindow(), GetCurrentHostWidget(), widget});
    return applied && cell != nullptr;
}

// Places a native widget: layout cell, queued creation, then host entry. The common attributes are
// not applied here, only those that concern the cell.
bool CSkinUIElementsHandler::PlaceWidget(GUI::IWidget* widget, const IConstNamedAttributes& attributes,
                                         const C2DSize& size, bool widthFromContent, bool heightFromContent,
                                         bool applyFixedSize, bool skinUIOwns)
{
    if (widget == nullptr)
        return false;
    Layout::ILayoutCell* cell =
        CreateWidgetCell(*widget, attributes, size, widthFromContent, heightFromContent, applyFixedSize);
    // The reference is the light widget around this one, so it must be read before the push below,
    // whose entry has no light widget. The cast yields null when CreateWidgetCell failed, and the
    // reference is then left unset.
    if (auto* widgetCell = dynamic_cast<GUI::CWidgetLayoutCell*>(cell))
        widgetCell->SetPositionReference(GetCurrentHostLightWidget());
    // A widget that already exists needs no creation, and one the skin UI does not own is neither
    // queued nor registered here.
    if (!widget->IsCreated() && skinUIOwns)
    {
        RegisterOpenWidget(widget);
        GetSkinUI().AddWidget(widget);
    }
    // The light-widget slot is null on purpose: a light widget nested directly in this one finds
    // no light host and gets an adapter of its own in PlaceLightWidget.
    PushHostEntry(CHostEntry{GetCurrentWindow(), widget, nullptr});
    return cell != nullptr;
}

// Second half of the adapter case in PlaceLightWidget, which has already registered the adapter
// with the skin UI. It is therefore only queued for creation here, with no ownership check.
bool CSkinUIElementsHandler::PlaceWidgetAdapter(GUI::IWidget* adapter, GUI::CLightWidget* root,
                                                const IConstNamedAttributes& attributes, const C2DSize& size,
                                                bool widthFromContent, bool heightFromContent, bool applyFixedSize)
{
    Layout::ILayoutCell* cell =
        CreateWidgetCell(*adapter, attributes, size, widthFromContent, heightFromContent, applyFixedSize);
    if (auto* widgetCell = dynamic_cast<GUI::CWidgetLayoutCell*>(cell))
        widgetCell->SetPositionReference(GetCurrentHostLightWidget());
    RegisterOpenWidget(adapter);
    // The entry names both the adapter and the light widget in it. Nested light widgets can then
    // join root directly without further adapters, and nested native widgets are created with root
    // as their host.
    PushHostEntry(CHostEntry{GetCurrentWindow(), adapter, root});
    return cell != nullptr;
}

} // namespace Velto::AppEngine
