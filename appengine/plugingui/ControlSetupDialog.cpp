/*
 * Builds the editing window for one control's MIDI CC setting and ties its widgets to parameters
 * that write into that setting. The constructor makes the parameters once, and they last as long
 * as the dialog. OnCreate builds labels, widgets and range controls over them each time the window
 * is made, and OnContentDestroyed takes these down again. While a window is up, each watched
 * parameter's capture events start and end the borrowed capture and fire the change event.
 */
#include "appengine/plugingui/ControlSetupDialog.h"

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "audio/midi/MIDILearner.h"
#include "datamodel/wrappers/SettingsWrappers.h"
#include "gui/Cursor.h"
#include "gui/TableLayoutCell.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"

#include <cstring>

namespace Velto::Audio::Plugin
{

namespace
{

using namespace SettingsContent;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;


} // namespace

bool CGUIControlSetupDialog::CEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    // The window's own target handles the event first; the result of the dialog's build is what
    // the caller gets.
    CWidgetEventsTarget::OnCreate(event);
    return m_dialog.OnCreate();
}

void CGUIControlSetupDialog::CEvents::OnDestroy(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnDestroy(event);
    m_dialog.OnContentDestroyed();
}

// The base class's events target is named explicitly: the override in this class returns m_events,
// which is only being built here.
CGUIControlSetupDialog::CGUIControlSetupDialog(IMIDICCSetting& setting, const IConstMIDICCMessage& lastMessage,
                                               const DataModel::Objects::IConstParamInfo* info,
                                               Core::ICapture& capture, bool output)
    : m_events(*this, *CWindow::GetEventsTarget()), m_info(info), m_output(output),
      m_learner(std::make_unique<CMIDILearner>(lastMessage, setting, false)),
      m_startCommand(&capture, &Core::ICapture::StartCapture), m_stopCommand(&capture, &Core::ICapture::StopCapture)
{
    DataModel::SMIDICCSettingWrappers wrappers = DataModel::CreateMIDICCSettingWrappers(setting, output, true, info);
    // Each wrapper gives up its pointer with release(), and the unique_ptr in m_params becomes the
    // owner.
    auto add = [this](const char* name, DataModel::ICaptureParam* param) { m_params.emplace_back(name, param); };
    // For an input there is no such parameter, so FindParam returns null for this name.
    if (output)
        add("automationEnabled", wrappers.automationEnabled.release());
    add("midiEnabled", wrappers.midiEnabled.release());
    add("channel", wrappers.channel.release());
    add("number", wrappers.number.release());
    add("curve", wrappers.curve.release());
    const std::string name = info != nullptr && info->GetName() != nullptr ? info->GetName() : "";
    // Names and defaults are set before release() below empties these two wrappers. Each default
    // is the matching end of the range: for a range from 0 to 1, the minimum falls back to 0 and
    // the maximum to 1, so the CC spans all of it.
    wrappers.min->GetDescription().SetName(("Min " + name).c_str());
    wrappers.min->GetDescription().SetDefault(wrappers.min->GetDescription().GetMin());
    wrappers.max->GetDescription().SetName(("Max " + name).c_str());
    wrappers.max->GetDescription().SetDefault(wrappers.max->GetDescription().GetMax());
    add("min", wrappers.min.release());
    add("max", wrappers.max.release());
    add("learn", DataModel::CreateEnableWrapper(*m_learner, DataModel::SettingsRows::kLearn, true));
}

CGUIControlSetupDialog::~CGUIControlSetupDialog()
{
    // The window's widgets and the range controls read the parameters: they go first.
    Destroy();
    m_learner->SetEnabled(false);
    // Must come before m_params is cleared: m_watched holds bare pointers to those parameters. The
    // steps here repeat OnContentDestroyed and find empty lists if it has already run.
    UnwatchAll();
    m_background.ReleaseLightContent();
    m_widgets.clear();
    m_params.clear();
}

DataModel::ICaptureParam* CGUIControlSetupDialog::FindParam(const char* name) const
{
    for (const auto& [key, param] : m_params)
        if (name != nullptr && key == name)
            return param.get();
    return nullptr;
}

bool CGUIControlSetupDialog::IsLearning() const
{
    return m_learner->IsEnabled();
}

// Takes ownership before anything else is done with the widget. The widget becomes a child of the
// background's adapter, so OnCreate has to create that first.
template <class Widget> Widget* CGUIControlSetupDialog::MakeWidget(Widget* widget, int width, int height)
{
    m_widgets.emplace_back(widget);
    widget->SetSize(Core::C2DSize(width, height));
    widget->Create(static_cast<GUI::CWidget&>(m_background.GetAdapter()));
    widget->Invalidate();
    return widget;
}

bool CGUIControlSetupDialog::OnCreate()
{
    SetCloseOnEscape(true);
    const std::string name = m_info != nullptr && m_info->GetName() != nullptr ? m_info->GetName() : "";
    SetTitle(("\"" + name + "\"" + kTitleSuffix).c_str());
    if (GetContentWidget() == nullptr)
        return false;
    // A build over an earlier one (a window made again without its end reaching us) starts clean.
    OnContentDestroyed();
    // The content and background are members, so they are created just when a former window has
    // not left them standing.
    if (!m_content.IsCreated() && !m_content.Create(static_cast<GUI::IWindow&>(*this)))
        return false;
    GUI::CLightWidgetAdapter& background = m_background.GetAdapter();
    if (!background.IsCreated() && !background.Create(static_cast<GUI::CWidget&>(m_content)))
        return false;
    GUI::CLightWidget& labels = m_background.GetLightWidget();
    // The former fonts are replaced here, after OnContentDestroyed has released the labels and
    // range controls that were given them.
    m_normalFont = MakeTableFont(false);
    m_boldFont = MakeTableFont(true);

    std::unique_ptr<Layout::CGroupLayoutCell> root(MakeGroup(Layout::kLayoutVertical, 0, 10, 10));
    auto* table = new Layout::CTableLayoutCell(0, 0, 0, 0, 10, 5);
    root->AddCell(table, Layout::CLayoutOptions(), true);
    table->AddRow(Layout::CTableRowSettings());
    AddCCHeadings(*table, labels, m_output, *m_normalFont, *m_boldFont);

    table->AddRow(Layout::CTableRowSettings());
    // Finds the parameter, makes its widget, puts it into the next cell and watches it. The calls
    // below therefore stand in the order of the columns. A parameter that is not found adds no
    // cell at all.
    auto watched = [this, table](const char* param, auto make)
    {
        DataModel::ICaptureParam* value = FindParam(param);
        if (value == nullptr)
            return;
        auto* widget = make(*value);
        AddWidgetCell(*table, *widget);
        WatchControl(*value);
    };
    auto textBox = [this](DataModel::ICaptureParam& value)
    {
        auto* box = MakeWidget(new CGUISysParamTextEditBox(value), 30, 20);
        // Channel and number are shown without decimals: a value of 64 reads "64", not
        // "64.000000".
        box->GetControl().GetConverter().SetValueFormat("%.0f");
        box->GetControl().GetConverter().SetContent("{value}");
        return box;
    };
    auto checkBox = [this](DataModel::ICaptureParam& value)
    { return MakeWidget(new CGUISysParamCheckBox(value), 20, 20); };
    // The same condition as in the constructor, which makes this parameter for outputs alone.
    if (m_output)
        watched("automationEnabled", checkBox);
    watched("midiEnabled", checkBox);
    watched("channel", textBox);
    watched("number", textBox);
    watched("learn",
            [this](DataModel::ICaptureParam& value)
            {
                auto* button = new CGUISysParamCheckBox(value);
                // The switch is a check box drawn as a push button, with the style set before
                // MakeWidget creates the control.
                button->SetPushButtonStyle(true);
                MakeWidget(button, 60, 25);
                button->SetText("Learn");
                return button;
            });
    AddEmptyCell(*table);
    AddEmptyCell(*table);
    watched("curve",
            [this](DataModel::ICaptureParam& value)
            {
                auto* list = MakeWidget(new CGUISysParamDropDownList(value, false), 72, 22);
                FillCurveList(*list, m_output);
                list->SetFont(*m_normalFont);
                list->Invalidate();
                return list;
            });
    // The range controls are light ones drawn in the background rather than widgets from
    // MakeWidget, so they do not appear in GetWidgets and are watched by hand.
    for (const char* range : {"min", "max"})
        if (DataModel::ICaptureParam* value = FindParam(range))
        {
            AddLightCell(*table, AddRangeControl(labels, *value, *m_normalFont, 14));
            WatchControl(*value);
        }

    // The layout has to run before the root's size is read for the background and the content.
    root->Layout(Core::C2DPoint(0, 0));
    // The native widgets live in the background's view and are clipped to it: it covers the
    // margins as well as the table.
    background.SetSize(root->GetSize());
    m_content.SetSize(root->GetSize());
    return true;
}

// Runs when the window ends and also at the start of each build, so it must bear being called
// twice in a row. The parameters stay, since the next window is built over them.
void CGUIControlSetupDialog::OnContentDestroyed()
{
    // Learning ends with the window; otherwise a later CC message could still change the setting
    // with no window to show it.
    m_learner->SetEnabled(false);
    UnwatchAll();
    // The labels and range controls were made for this window: a new window builds its own, so
    // they must not stay behind under the next set.
    m_background.ReleaseLightContent();
    m_widgets.clear();
}

// Two commands listen to the start of a change: one opens the gesture on the borrowed capture, the
// other fires the change event. The end of a change closes the gesture and fires nothing.
void CGUIControlSetupDialog::WatchControl(const Core::IConstCapture& control)
{
    m_watched.push_back(&control);
    control.GetCaptureStartedEvent().AddListener(m_startCommand);
    control.GetCaptureEndedEvent().AddListener(m_stopCommand);
    control.GetCaptureStartedEvent().AddListener(m_notifyCommand);
}

// Detaches just what WatchControl attached, and needs the parameters still alive. Without it a
// second build would add the commands again, and one change would start the capture twice.
void CGUIControlSetupDialog::UnwatchAll()
{
    for (const Core::IConstCapture* control : m_watched)
    {
        control->GetCaptureStartedEvent().DetachListener(&m_startCommand);
        control->GetCaptureEndedEvent().DetachListener(&m_stopCommand);
        control->GetCaptureStartedEvent().DetachListener(&m_notifyCommand);
    }
    m_watched.clear();
}

} // namespace Velto::Audio::Plugin
