/*
 * Builds a table that edits MIDI CC settings, one row per control, below a row of masters that
 * write to the whole column. Each setting is wrapped as parameters, widgets show those parameters,
 * and links carry changes from one parameter to others. Learning works the same way: links lead
 * from the last message to a row's channel and number, switched by that row's Learn button.
 * OnCreate builds all this for each native view and Clear takes it down. The member containers own
 * the objects while links and widgets merely refer to them, so the teardown order matters.
 */
#include "appengine/plugingui/MIDICCSettingsPane.h"

#include "audio/midi/MIDICCMessage.h"
#include "audio/midi/MIDICCSetting.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/wrappers/MIDICCWrappers.h"
#include "datamodel/wrappers/SettingsWrappers.h"
#include "gui/Cursor.h"
#include "gui/TableLayoutCell.h"
#include "gui/widgets/GUIParamTextControl.h"
#include "gui/widgets/GUISysBoundTextWidgets.h"
#include "gui/widgets/GUISysParamCheckBox.h"

#include <string>

namespace Velto::Audio::Plugin
{

namespace
{

using namespace SettingsContent;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureParamLink;
using DataModel::Objects::CMultipleCaptureParamLink;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeInteger;

// Whichever row changed, every row's Learn goes off (the changed row keeps its own value).
double AlwaysOff(Graphics::CValueIterator&)
{
    return 0.0;
}


// Shows the number alone, without decimals: a channel of 16.0 reads "16".
void SetupTextBox(CGUISysParamTextEditBox& box)
{
    box.GetControl().GetConverter().SetValueFormat("%.0f");
    box.GetControl().GetConverter().SetContent("{value}");
}

} // namespace

bool CMIDICCSettingsPane::CEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    CWidgetEventsTarget::OnCreate(event);
    return m_pane.OnCreate();
}

void CMIDICCSettingsPane::CEvents::OnDestroy(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnDestroy(event);
    m_pane.Clear();
}

CMIDICCSettingsPane::CMIDICCSettingsPane(const IConstMIDICCMessage& lastMessage, const IControlParams& controls,
                                         Containers::IVector<IMIDICCSetting>& settings,
                                         Core::TIValue<bool>* useGlobal)
    : m_events(*this, *CScrollablePane::GetWidgetEventsTarget()), m_lastMessage(lastMessage), m_controls(controls),
      m_settings(settings), m_useGlobal(useGlobal)
{
    SetHorizontalLineScroll(5);
    SetVerticalLineScroll(20);
}

CMIDICCSettingsPane::~CMIDICCSettingsPane()
{
    SetContent(nullptr, false);
    Clear();
}

// The smaller count wins, so a row index is valid in both lists: 12 settings and 8 controls give 8
// rows.
int CMIDICCSettingsPane::GetRowCount() const
{
    const int settings = m_settings.GetCount();
    const int controls = m_controls.GetCount();
    return settings < controls ? settings : controls;
}

// Takes ownership and hands back the same pointer with its concrete type, so the caller can still
// fill the description. The order of calls matters: Clear destroys the values from the last kept
// to the first, so a value that watches another must be kept after it.
template <class Value> Value* CMIDICCSettingsPane::Keep(Value* value)
{
    m_values.emplace_back(value);
    return value;
}

// Takes ownership of the widget and creates it inside the background, which must therefore exist
// already.
template <class Widget> Widget* CMIDICCSettingsPane::MakeWidget(Widget* widget, int width, int height)
{
    m_widgets.emplace_back(widget);
    widget->SetSize(Core::C2DSize(width, height));
    widget->Create(static_cast<GUI::CWidget&>(m_background.GetAdapter()));
    widget->Invalidate();
    return widget;
}

// A modify-only link passes on changes but pushes nothing while it is being wired up; the other
// kind gives its targets the current state at once. The masters need the first kind, or building
// the table would overwrite the rows with the masters' starting values.
CMultipleCaptureParamLink* CMIDICCSettingsPane::MakeMultiLink(bool modifyOnly)
{
    m_multiLinks.push_back(std::make_unique<CMultipleCaptureParamLink>());
    CMultipleCaptureParamLink* link = m_multiLinks.back().get();
    link->SetTriggerOnModify(modifyOnly);
    link->SetEnabled(true);
    return link;
}

// The enable link exists even without the flag, but then has no source, so the widgets are left
// untied.
void CMIDICCSettingsPane::LinkToUseGlobal(Core::IEnable& widget)
{
    if (m_useGlobal == nullptr || m_enableLink == nullptr)
        return;
    DataModel::ICaptureParam* wrapper =
        Keep(DataModel::CreateEnableWrapper(widget, DataModel::SettingsRows::kEnabled, false));
    m_enableLink->AddTarget(wrapper);
}

bool CMIDICCSettingsPane::OnCreate()
{
    using DataModel::CMIDICCMessageWrapper;
    // Rebuilding over an earlier build would double every row.
    Clear();
    // The fonts are replaced only after Clear has released the labels that were given pointers to
    // the old ones.
    m_normalFont = MakeTableFont(false);
    m_boldFont = MakeTableFont(true);
    m_titleFont = MakeTableFont(true, true);

    // 1. The last message as two parameters, the learn exclusivity, and the background.
    auto* message = const_cast<IConstMIDICCMessage*>(&m_lastMessage);
    // The const_cast only meets the wrapper's pointer type: both wrappers are given a getter and a
    // changed event, but no setter.
    auto* lastChannel =
        Keep(new CMIDICCMessageWrapper(message, &IConstMIDICCMessage::GetChannel, &message->GetChangedEvent()));
    // Outputs take channels 1 to 16, inputs 0 to 16; channelMin below follows the same rule for
    // the master.
    lastChannel->GetDescription().Set(CParamInfo(kParamTypeInteger, m_output ? 1.0 : 0.0, 16.0, m_output ? 1.0 : 0.0));
    auto* lastNumber = Keep(
        new CMIDICCMessageWrapper(message, &IConstMIDICCMessage::GetControllerNumber, &message->GetChangedEvent()));
    lastNumber->GetDescription().Set(CParamInfo(kParamTypeInteger, 0.0, 127.0, 0.0));
    // Each Learn button becomes both a source and a target of this link. With row 1 learning,
    // pressing the button of row 2 makes the function give 0: row 1 goes off while row 2 stays at
    // 1.
    CMultipleCaptureParamLink* exclusivity = MakeMultiLink(true);
    exclusivity->SetMuxFunction(&AlwaysOff);

    GUI::CLightWidgetAdapter& background = m_background.GetAdapter();
    if (!background.IsCreated() && !background.Create(static_cast<GUI::CWidget&>(*this)))
        return false;
    SetContent(&background, false);
    GUI::CLightWidget& labels = m_background.GetLightWidget();

    // 2-3. The root and "Use global setting".
    std::unique_ptr<Layout::CGroupLayoutCell> root(MakeGroup(Layout::kLayoutVertical, 15, 15, 5));
    // Must exist before the first LinkToUseGlobal call, which reads it. It is reversed, so a flag
    // of 1 disables the widgets, and not modify-only, so they start in the right state.
    m_enableLink = MakeMultiLink(false);
    m_enableLink->SetReverse(true);
    if (m_useGlobal != nullptr)
    {
        using CFlagWrapper =
            DataModel::TCaptureValueWrapper<Core::TIValue<bool>, DataModel::Objects::IConstParamInfo, CParamInfo, bool,
                                            bool, Core::CEventProvider, Core::TIConstValue<bool>>;
        auto* flag = Keep(new CFlagWrapper(m_useGlobal, &Core::TIValue<bool>::GetValue, &Core::TIValue<bool>::SetValue,
                                           nullptr, nullptr, &m_useGlobal->GetValueChangedEvent()));
        flag->GetDescription().Set(CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0, "Use global setting"));
        m_enableLink->AddSource(flag);
        Layout::CGroupLayoutCell* row = MakeGroup(Layout::kLayoutHorizontal, 5);
        // This box is not tied to the enable link; otherwise turning the flag on would also
        // disable the means of turning it off.
        m_useGlobalBox = MakeWidget(new CGUISysParamCheckBox(*flag), 20, 20);
        AddWidgetCell(*row, *m_useGlobalBox);
        AddLightCell(*row, AddLabel(labels, "Use global setting", nullptr));
        root->AddCell(row, LeftAligned(), true);
    }

    // 4-5. The table and its headings.
    auto* table = new Layout::CTableLayoutCell(0, 0, 0, 0, 10, 5);
    root->AddCell(table, Layout::CLayoutOptions(), true);
    table->AddRow(Layout::CTableRowSettings());
    AddLightCell(*table, AddLabel(labels, "Parameter Name", m_boldFont.get()), TopAligned());
    AddEmptyCell(*table);
    AddCCHeadings(*table, labels, m_output, *m_normalFont, *m_boldFont);

    // 6. An empty row, then "All Parameters ".
    table->AddRow(Layout::CTableRowSettings());
    table->AddRow(Layout::CTableRowSettings());
    AddLightCell(*table, AddLabel(labels, "All Parameters ", m_titleFont.get()), LeftAligned());
    AddEmptyCell(*table);
    // A master is a free-standing parameter with no setting behind it. It does not reflect the
    // rows; it starts from the given value and passes on what is changed in it.
    auto makeMaster = [&](const CParamInfo& info, double value)
    {
        auto* param = Keep(new CCaptureParam());
        param->GetParamInfo().Set(info);
        param->SetValue(value);
        return param;
    };
    CMultipleCaptureParamLink* automationMaster = nullptr;
    if (m_output)
    {
        m_masters.automation = makeMaster(CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0), 0.0);
        automationMaster = MakeMultiLink(true);
        automationMaster->AddSource(m_masters.automation);
        auto* box = MakeWidget(new CGUISysParamCheckBox(*m_masters.automation), 20, 20);
        AddWidgetCell(*table, *box);
        LinkToUseGlobal(*box);
    }
    m_masters.midi = makeMaster(CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0), 0.0);
    CMultipleCaptureParamLink* midiMaster = MakeMultiLink(true);
    midiMaster->AddSource(m_masters.midi);
    {
        auto* box = MakeWidget(new CGUISysParamCheckBox(*m_masters.midi), 20, 20);
        AddWidgetCell(*table, *box);
        LinkToUseGlobal(*box);
    }
    const double channelMin = m_output ? 1.0 : 0.0;
    m_masters.channel = makeMaster(CParamInfo(kParamTypeInteger, channelMin, 16.0, channelMin), channelMin);
    CMultipleCaptureParamLink* channelMaster = MakeMultiLink(true);
    channelMaster->AddSource(m_masters.channel);
    m_masters.channelBox = MakeWidget(new CGUISysParamTextEditBox(*m_masters.channel), 30, 20);
    SetupTextBox(*m_masters.channelBox);
    AddWidgetCell(*table, *m_masters.channelBox);
    LinkToUseGlobal(*m_masters.channelBox);
    // Stand in for the number, Learn and two blank columns, so the curve list lines up with the
    // rows below. For an output, five cells come before these and the curve is the tenth.
    for (int empty = 0; empty < 4; ++empty)
        AddEmptyCell(*table);
    m_masters.curve = makeMaster(CParamInfo(kParamTypeInteger, 0.0, 12.0, 6.0), 6.0);
    CMultipleCaptureParamLink* curveMaster = MakeMultiLink(true);
    // Picking the item already shown sets the curve of every row again.
    curveMaster->AddSource(Keep(DataModel::CreateCaptureParamWrapper(*m_masters.curve)));
    m_masters.curveList = MakeWidget(new CGUISysParamDropDownList(*m_masters.curve, false), 72, 22);
    FillCurveList(*m_masters.curveList, m_output);
    m_masters.curveList->SetFont(*m_normalFont);
    m_masters.curveList->Invalidate();
    AddWidgetCell(*table, *m_masters.curveList);
    LinkToUseGlobal(*m_masters.curveList);

    // 7. A gap of 5 pixels.
    Layout::CTableRowSettings gap;
    gap.height = 5;
    table->AddRow(gap);

    // 8. One row per control.
    const int rows = GetRowCount();
    // Sized before the loop, so the reference to each row stays valid while it is filled; a
    // negative count gives no rows.
    m_rows.assign(static_cast<std::size_t>(rows > 0 ? rows : 0), SRow());
    for (int i = 0; i < rows; ++i)
    {
        SRow& row = m_rows[static_cast<std::size_t>(i)];
        IMIDICCSetting& setting = m_settings.GetAt(i);
        const DataModel::Objects::IConstParamInfo& control = m_controls.GetAt(i).GetInfo();
        const std::string name = control.GetName() != nullptr ? control.GetName() : "";
        table->AddRow(Layout::CTableRowSettings());

        // The learn links start without a target, since the row's channel and number wrappers are
        // made further down. The references bind to the link objects, not to the vector's slots,
        // so the next push_back cannot invalidate them.
        m_paramLinks.push_back(std::make_unique<CCaptureParamLink>(lastChannel, nullptr));
        CCaptureParamLink& channelLearn = *m_paramLinks.back();
        m_paramLinks.push_back(std::make_unique<CCaptureParamLink>(lastNumber, nullptr));
        CCaptureParamLink& numberLearn = *m_paramLinks.back();
        DataModel::ICaptureParam* channelLearnOn =
            Keep(DataModel::CreateEnableWrapper(channelLearn, DataModel::SettingsRows::kEnabled, true));
        DataModel::ICaptureParam* numberLearnOn =
            Keep(DataModel::CreateEnableWrapper(numberLearn, DataModel::SettingsRows::kEnabled, true));

        AddLightCell(*table, AddLabel(labels, name.c_str(), m_normalFont.get()), LeftAligned());
        AddEmptyCell(*table);

        // The set lasts for one pass of the loop, so each wrapper in use is released from it into
        // Keep.
        DataModel::SMIDICCSettingWrappers wrappers =
            DataModel::CreateMIDICCSettingWrappers(setting, m_output, false, &control);
        if (m_output)
        {
            auto* automation = Keep(wrappers.automationEnabled.release());
            automationMaster->AddTarget(automation);
            row.automation = MakeWidget(new CGUISysParamCheckBox(*automation), 20, 20);
            AddWidgetCell(*table, *row.automation);
        }
        auto* midi = Keep(wrappers.midiEnabled.release());
        midiMaster->AddTarget(midi);
        row.midi = MakeWidget(new CGUISysParamCheckBox(*midi), 20, 20);
        AddWidgetCell(*table, *row.midi);

        auto* channel = Keep(wrappers.channel.release());
        channelLearn.SetTarget(channel);
        channelMaster->AddTarget(channel);
        row.channel = MakeWidget(new CGUISysParamTextEditBox(*channel), 30, 20);
        SetupTextBox(*row.channel);
        AddWidgetCell(*table, *row.channel);

        auto* number = Keep(wrappers.number.release());
        // With both learn links on, a message on channel 3 with controller 74 writes 3 and 74 into
        // this row.
        numberLearn.SetTarget(number);
        row.number = MakeWidget(new CGUISysParamTextEditBox(*number), 30, 20);
        SetupTextBox(*row.number);
        AddWidgetCell(*table, *row.number);

        auto* learn = Keep(new CCaptureParam());
        learn->GetParamInfo().Set(CParamInfo(kParamTypeBoolean, 0.0, 1.0, 0.0));
        row.learnValue = learn;
        exclusivity->AddSource(learn);
        exclusivity->AddTarget(learn);
        // Switches both learn links of the row together. It is not modify-only, so they take the
        // button's state when added, and a row whose button is off ignores messages from the
        // start.
        CMultipleCaptureParamLink* learnSwitch = MakeMultiLink(false);
        learnSwitch->AddSource(learn);
        learnSwitch->AddTarget(channelLearnOn);
        learnSwitch->AddTarget(numberLearnOn);
        auto* learnButton = new CGUISysParamCheckBox(*learn);
        learnButton->SetPushButtonStyle(true);
        row.learn = MakeWidget(learnButton, 60, 25);
        learnButton->SetText("Learn");
        AddWidgetCell(*table, *row.learn);

        AddEmptyCell(*table);
        AddEmptyCell(*table);

        auto* curve = Keep(wrappers.curve.release());
        curveMaster->AddTarget(curve);
        row.curve = MakeWidget(new CGUISysParamDropDownList(*curve, false), 72, 22);
        FillCurveList(*row.curve, m_output);
        row.curve->SetFont(*m_normalFont);
        row.curve->Invalidate();
        AddWidgetCell(*table, *row.curve);

        auto* min = Keep(wrappers.min.release());
        // For a control named "Gain" the two names read "Min Gain" and "Max Gain". The defaults
        // are the ends of each parameter's range: with 0 to 1, the minimum defaults to 0 and the
        // maximum to 1.
        min->GetDescription().SetName(("Min " + name).c_str());
        min->GetDescription().SetDefault(min->GetDescription().GetMin());
        row.min = &AddRangeControl(labels, *min, *m_normalFont, 14);
        AddLightCell(*table, *row.min);
        auto* max = Keep(wrappers.max.release());
        max->GetDescription().SetName(("Max " + name).c_str());
        max->GetDescription().SetDefault(max->GetDescription().GetMax());
        row.max = &AddRangeControl(labels, *max, *m_normalFont, 14);
        AddLightCell(*table, *row.max);

        // The automation entry is null for an input, hence the check inside the loop.
        for (GUI::CWidget* widget : {static_cast<GUI::CWidget*>(row.automation), static_cast<GUI::CWidget*>(row.midi),
                                     static_cast<GUI::CWidget*>(row.channel), static_cast<GUI::CWidget*>(row.number),
                                     static_cast<GUI::CWidget*>(row.learn), static_cast<GUI::CWidget*>(row.curve)})
            if (widget != nullptr)
                LinkToUseGlobal(*widget);
        for (GUI::CLightWidget* range : {static_cast<GUI::CLightWidget*>(row.min), static_cast<GUI::CLightWidget*>(row.max)})
        {
            // The range controls are light widgets, so an adapter supplies the IEnable that
            // LinkToUseGlobal asks for. It is kept because the enable wrapper goes on using it.
            m_lightEnables.push_back(std::make_unique<CLightWidgetEnable>(*range));
            LinkToUseGlobal(*m_lightEnables.back());
        }
    }

    // 9. Lay out, size the content, scroll both ways.
    root->Layout(Core::C2DPoint(0, 0));
    background.SetSize(CoverSize(root->GetSize(), GetSize()));
    SetContent(&background, false);
    SetHasVerticalScroller(true);
    SetHasHorizontalScroller(true);
    return true;
}

void CMIDICCSettingsPane::Clear()
{
    // Every link lets go of its ends first; the values (and the switches over the learn links) go
    // before the links themselves.
    for (const auto& link : m_paramLinks)
    {
        link->SetTarget(nullptr);
        link->Disconnect();
    }
    for (const auto& link : m_multiLinks)
        link->Disconnect();
    // The plain pointers are dropped before the objects they point to. The widgets then go while
    // their values still exist.
    m_enableLink = nullptr;
    m_rows.clear();
    m_masters = SMasters();
    m_useGlobalBox = nullptr;
    m_widgets.clear();
    // Labels and the range controls read the values: they go first.
    m_background.ReleaseLightContent();
    // Newest first: a value may watch one made before it (the curve master's wrapper).
    while (!m_values.empty())
        m_values.pop_back();
    // The enable wrappers among the values referred to these adapters and to the learn links, so
    // both can go only now.
    m_lightEnables.clear();
    m_paramLinks.clear();
    m_multiLinks.clear();
}

} // namespace Velto::Audio::Plugin
