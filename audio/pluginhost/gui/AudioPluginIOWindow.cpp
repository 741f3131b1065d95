/*
 * Runs a modal dialog that edits a plug-in's I/O map: how many inputs and outputs are used, and
 * which channel each pin is tied to. The constructor makes one channel list per pin with its
 * listener; OnCreate builds the other widgets and the layout around them, and ClearLayout takes
 * those down again. A changed count refreshes the rows and lists from the map, while a picked
 * channel is written to the map at once. Ok and Cancel only set the result that ShowModal returns
 * and destroy the window.
 */
#include "audio/pluginhost/gui/AudioPluginIOWindow.h"

#include "audio/dsp/IOConfiguration.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPlugin.h"
#include "datamodel/ParamPositionMapper.h"
#include "graphics/Font.h"
#include "graphics/TextFormat.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutOptions.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/WidgetLayoutCell.h"
#include "gui/mac/WidgetAdapter.h"
#include "gui/widgets/GUISysParamCheckBox.h"

#include <algorithm>
#include <string>

namespace Velto::Audio::PluginHost
{

using GUI::CWidgetLayoutCell;
using Layout::CGroupLayoutCell;
using Layout::CLayoutOptions;

namespace
{

// Neither the map nor a list can use more than this many pins or channels.
int BoundedCount(int count)
{
    // A negative count becomes 0, so the loops and vector sizes built on the result can rely on
    // it.
    return std::clamp(count, 0, DSP::CProcessorIOMap::kMaxChannels);
}

// Counts the pins the processor's process info lists, which fixes how many rows and count items
// the window has. Without a processor there are no pins, and the window offers only "Automatic"
// and 0.
int PinCount(const Plugin::IAudioProcessor* processor, bool inputs)
{
    if (processor == nullptr)
        return 0;
    const DSP::IProcessInfo& info = processor->GetProcessInfo();
    return BoundedCount(inputs ? info.GetInputs().GetCount() : info.GetOutputs().GetCount());
}

// Reads the configuration now in force rather than the pins on offer. It is not bounded, as it
// only goes into the text of the "Automatic" item.
int CurrentCount(const Plugin::IAudioProcessor* processor, bool inputs)
{
    if (processor == nullptr)
        return 0;
    const DSP::IIOConfiguration& current = processor->GetIOConfiguration();
    return inputs ? current.GetInputs().GetCount() : current.GetOutputs().GetCount();
}

CLayoutOptions Aligned(Core::Align::EHAlign h, Core::Align::EVAlign v)
{
    CLayoutOptions options;
    options.SetHAlign(h);
    options.SetVAlign(v);
    return options;
}

CLayoutOptions Flexible(float flex)
{
    CLayoutOptions options;
    options.SetFlex(flex);
    return options;
}

// An empty cell of a fixed size.
CGroupLayoutCell* Spacer(int height)
{
    auto* spacer = new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kLayoutVertical);
    spacer->SetFitWidth(false);
    spacer->SetFitHeight(false);
    spacer->SetFixedSize(Core::C2DSize(0, height));
    return spacer;
}

// The labels read at the size of the native controls beside them.
constexpr int kLabelFontHeight = 13;

// The height follows the text in either case. The width does so only with fitWidth; otherwise the
// caller has to set it, as AddLabel does.
void Configure(GUI::LightWidgets::CTextLightWidget& label, const std::string& text, bool fitWidth)
{
    Graphics::CTextDrawer& drawer = label.GetDrawer();
    Graphics::CFont font(Graphics::GetDefaultFontDescription());
    font.SetHeight(kLabelFontHeight);
    drawer.SetFont(font);
    drawer.SetTextFormat(
        Graphics::CTextFormat(Graphics::CTextFormat::kSingleLine, Graphics::CTextFormat::kMiddle, Graphics::CTextFormat::kLeft));
    drawer.SetTransparent(true);
    drawer.SetAutoSizeXY(fitWidth, true);
    label.GetText().SetValue(text.c_str());
}

} // namespace

// The current count is shown only while automatic is chosen, since otherwise it need not be what
// automatic would give: (2, true) reads "Automatic (2)", (2, false) just "Automatic".
std::string CAudioPluginIOWindow::AutomaticItemText(int currentCount, bool automatic)
{
    return automatic ? "Automatic (" + std::to_string(currentCount) + ")" : std::string("Automatic");
}

// Turns the zero-based pin into a one-based number of at least two digits: 0 gives "01.", 8 gives
// "09." and 9 gives "10.".
std::string CAudioPluginIOWindow::PinNumberText(int pin)
{
    const std::string number = std::to_string(pin + 1);
    return (number.size() < 2 ? "0" + number : number) + ".";
}

std::string CAudioPluginIOWindow::CountItemText(int count, bool inputs)
{
    // One pin reads in the singular.
    std::string text = std::to_string(count) + (inputs ? " Inputs" : " Outputs");
    // Drops the final "s", so 1 gives "1 Input" while 0 keeps "0 Inputs". Both words must go on
    // ending in it.
    if (count == 1)
        text.pop_back();
    return text;
}

CAudioPluginIOWindow::CAudioPluginIOWindow(DSP::CProcessorIOMap& map, Plugin::IAudioProcessor* processor,
                                           int inputChannels, int outputChannels)
    : CWidgetEventsTarget(*CWindow::GetEventsTarget()), m_map(map), m_processor(processor),
      m_inputChannels(BoundedCount(inputChannels)), m_outputChannels(BoundedCount(outputChannels)),
      m_inputPins(PinCount(processor, true)), m_outputPins(PinCount(processor, false)), m_counts(map),
      m_inputsCount(&m_counts, &CMapCounts::GetInputsCount, &CMapCounts::SetInputsCount),
      m_outputsCount(&m_counts, &CMapCounts::GetOutputsCount, &CMapCounts::SetOutputsCount),
      m_okCommand(this, &CAudioPluginIOWindow::OnOk, &GetThreadInvoker()),
      m_cancelCommand(this, &CAudioPluginIOWindow::OnCancel, &GetThreadInvoker())
{
    // A count of -1 stands for automatic, and 0 to the pin count are explicit choices. With 2 pins
    // the values -1, 0, 1, 2 match, in order, the four items AddCountRow puts in the list;
    // changing one side means changing the other.
    for (auto* value : {&m_inputsCount, &m_outputsCount})
    {
        DataModel::Objects::CParamInfo& description = value->GetDescription();
        description.SetType(DataModel::Objects::kParamTypeInteger);
        description.SetMin(-1.0);
        description.SetDefault(-1.0);
        description.SetMax(value == &m_inputsCount ? m_inputPins : m_outputPins);
    }
    m_inputsCount.GetValueChangedEvent().AddListener(&m_inputsCountListener);
    m_outputsCount.GetValueChangedEvent().AddListener(&m_outputsCountListener);

    // One place per pin, null until OnCreate has built the row. The index is the pin number
    // throughout.
    m_inputRows.assign(static_cast<std::size_t>(m_inputPins), nullptr);
    m_outputRows.assign(static_cast<std::size_t>(m_outputPins), nullptr);
    // Two passes, inputs first and then outputs, so both sides are set up by the same code.
    for (int inputs = 1; inputs >= 0; --inputs)
    {
        auto& lists = inputs != 0 ? m_inputLists : m_outputLists;
        auto& listeners = inputs != 0 ? m_inputListListeners : m_outputListListeners;
        const int pins = inputs != 0 ? m_inputPins : m_outputPins;
        const auto method =
            inputs != 0 ? &CAudioPluginIOWindow::OnInputChannelSelected : &CAudioPluginIOWindow::OnOutputChannelSelected;
        for (int pin = 0; pin < pins; ++pin)
        {
            lists.push_back(std::make_unique<GUI::Widgets::CDropDownList>());
            // The listener carries its pin number, which lets one method serve every list on a
            // side. List and listener get the same index, and the destructor pairs them by it.
            // Both are held by pointer, so the addresses given to the events stay valid as the
            // vectors grow.
            listeners.push_back(
                std::make_unique<CListListener>(Core::TArgCommand<CAudioPluginIOWindow, int>(this, method), pin));
            lists.back()->GetSelectionEvent().AddListener(listeners.back().get());
        }
    }
    GetDefaultButtonManager().AddButton(m_ok);
    m_ok.GetClickedEvent().AddListener(&m_okCommand);
    m_cancel.GetClickedEvent().AddListener(&m_cancelCommand);
    SetCloseOnEscape(true);
}

CAudioPluginIOWindow::~CAudioPluginIOWindow()
{
    // A window still open is closed while everything its destroy handler touches exists.
    Destroy();
    // The manager listens to the button: it must let go before the button dies.
    GetDefaultButtonManager().RemoveButton(m_ok);
    m_ok.GetClickedEvent().DetachListener(&m_okCommand);
    m_cancel.GetClickedEvent().DetachListener(&m_cancelCommand);
    m_inputsCount.GetValueChangedEvent().DetachListener(&m_inputsCountListener);
    m_outputsCount.GetValueChangedEvent().DetachListener(&m_outputsCountListener);
    for (std::size_t i = 0; i < m_inputLists.size(); ++i)
        m_inputLists[i]->GetSelectionEvent().DetachListener(m_inputListListeners[i].get());
    for (std::size_t i = 0; i < m_outputLists.size(); ++i)
        m_outputLists[i]->GetSelectionEvent().DetachListener(m_outputListListeners[i].get());
    // Also covers a window that was never created. After OnDestroy has already done it, nothing is
    // left to delete, because the first call leaves null pointers and an empty widget list.
    ClearLayout();
}

bool CAudioPluginIOWindow::ShowModal(GUI::IWidget* parent)
{
    // Reset on every run, so closing the window by neither button returns false rather than the
    // answer of an earlier run.
    m_accepted = false;
    // The cast picks the overload for a native window, here with no owner.
    const bool created = parent != nullptr ? Create(*parent) : Create(static_cast<NSWindow*>(nullptr));
    if (!created)
        return false;
    GUI::CenterWindowOverOwner(*this);
    SetVisible(true);
    BringToFront();
    RunModal();
    // OnOk and OnCancel destroy the window but not this object, so the answer can still be read
    // here.
    return m_accepted;
}

// Keeps a widget alive until ClearLayout and answers a reference to it. The reference is taken
// before the move and stays valid, since only the pointer changes hands.
template <class W> W& CAudioPluginIOWindow::Own(std::unique_ptr<W> widget)
{
    W& kept = *widget;
    m_ownedWidgets.push_back(std::move(widget));
    return kept;
}

// A positive width gives a label of that width, which lines up the lists after "Audio Inputs:" and
// "Audio Outputs:". Zero or less fits the label to its text, and the cell is then fixed at the
// size the adapter ends up with.
CWidgetLayoutCell* CAudioPluginIOWindow::AddLabel(GUI::CWidget& parent, const std::string& text, int width)
{
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    Configure(*label, text, width <= 0);
    // Only the width is replaced; the height measured from the text is kept.
    if (width > 0)
        label->SetSize(Core::C2DSize(width, label->GetSize().GetHeight()));
    auto& adapter = Own(std::make_unique<GUI::CLightWidgetAdapter>(*label, true));
    adapter.Create(parent);
    auto* cell = new CWidgetLayoutCell(adapter, 0, 0, 0, Layout::kLayoutVertical);
    if (width <= 0)
        cell->SetFixedSize(adapter.GetSize());
    return cell;
}

// Adds a label and a list of counts bound to the matching count value. Item 0 is "Automatic" and
// item k + 1 is the count k, so 2 input pins give "Automatic", "0 Inputs", "1 Input" and "2
// Inputs".
void CAudioPluginIOWindow::AddCountRow(GUI::CWidget& parent, Layout::CGroupLayoutCell& root, bool inputs)
{
    auto* row = new CGroupLayoutCell(0, 0, 0, 0, 4, Layout::kLayoutHorizontal);
    row->AddCell(AddLabel(parent, inputs ? "Audio Inputs:" : "Audio Outputs:", 120), CLayoutOptions(), true);

    CCountValue& value = inputs ? m_inputsCount : m_outputsCount;
    auto& list = Own(std::make_unique<DataModel::GUIWidgets::CGUISysParamDropDownList>(value, false));
    (inputs ? m_inputsCountList : m_outputsCountList) = &list;
    list.Create(parent);
    list.SetSize(Core::C2DSize(140, list.GetSize().GetHeight()));
    // Negative while the map leaves the count to be chosen automatically.
    const int count = inputs ? m_map.GetInputsCount() : m_map.GetOutputsCount();
    list.AddItem(AutomaticItemText(CurrentCount(m_processor, inputs), count < 0).c_str());
    const int pins = inputs ? m_inputPins : m_outputPins;
    for (int k = 0; k <= pins; ++k)
        list.AddItem(CountItemText(k, inputs).c_str());
    list.Invalidate();
    row->AddCell(new CWidgetLayoutCell(list, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);
    root.AddCell(row, CLayoutOptions(), true);
}

// Builds a row for every pin, whatever count is set now, and keeps pointers to the header and
// rows. A later change of count then only shows or hides them in UpdateChannelRows, without
// rebuilding the layout.
Layout::ILayoutCell* CAudioPluginIOWindow::AddChannelColumn(GUI::CWidget& parent, Layout::CGroupLayoutCell& row, bool inputs)
{
    auto* column = new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kLayoutVertical);
    CWidgetLayoutCell* header = AddLabel(parent, inputs ? "Input Channels" : "Output Channels", 0);
    column->AddCell(header, CLayoutOptions(), true);
    (inputs ? m_inputHeader : m_outputHeader) = header;

    auto* pins = new CGroupLayoutCell(0, 0, 4, 4, 0, Layout::kLayoutVertical);
    // Reflow with a limited height lets a long run of pins continue beside itself instead of
    // making the window ever taller.
    pins->SetReflow(true);
    pins->SetMaxSize(Core::C2DSize(-1, 420));
    column->AddCell(pins, CLayoutOptions(), true);
    (inputs ? m_inputPinsCell : m_outputPinsCell) = pins;

    auto& lists = inputs ? m_inputLists : m_outputLists;
    auto& rows = inputs ? m_inputRows : m_outputRows;
    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        auto* pinRow = new CGroupLayoutCell(0, 0, 0, 0, 1, Layout::kLayoutHorizontal);
        pinRow->SetFitWidth(false);
        // The same width for every row; the list's flex of 1 takes what the number label leaves of
        // it.
        pinRow->SetFixedWidth(Core::C2DSize(140, 0));
        pinRow->AddCell(AddLabel(parent, PinNumberText(static_cast<int>(i)), 0), CLayoutOptions(), true);
        GUI::Widgets::CDropDownList& list = *lists[i];
        // The list object dates from the constructor and already has its listener; only its window
        // side is made here. It is not among the owned widgets, so ClearLayout leaves it alive.
        list.Create(parent);
        list.SetVisible(true);
        pinRow->AddCell(new CWidgetLayoutCell(list, 0, 0, 0, Layout::kLayoutVertical), Flexible(1.0f), true);
        pins->AddCell(pinRow, CLayoutOptions(), true);
        rows[i] = pinRow;
    }
    row.AddCell(column, Aligned(Core::Align::kHAlignCenter, Core::Align::kVAlignTop), true);
    return column;
}

bool CAudioPluginIOWindow::OnCreate(const GUI::IWindowCreateEvent& event)
{
    CWidgetEventsTarget::OnCreate(event);
    GUI::CWidgetBase* content = GetContentWidget();
    if (content == nullptr)
        return true;
    // The same object may be created again after a destroy, so no cell or widget of an earlier
    // layout may remain.
    ClearLayout();
    auto* parent = dynamic_cast<GUI::CWidget*>(content);
    if (parent == nullptr)
    {
        // A bare content view: our widgets are made inside a widget of ours, which becomes the
        // window's content, so the window follows its size.
        m_pane.SetSize(content->GetSize());
        if (!m_pane.Create(*this))
            return true;
        parent = &m_pane;
    }

    // Owned through the raw pointer: ClearLayout deletes it.
    m_root = new CWidgetLayoutCell(*parent, 15, 10, 4, Layout::kLayoutVertical);
    // Events stay off while the tree is incomplete and are turned on again below, once every cell
    // is in place.
    m_root->EnableEvents(false);
    m_root->SetFitWidth(true);
    m_root->SetFitHeight(true);

    AddCountRow(*parent, *m_root, true);
    AddCountRow(*parent, *m_root, false);
    m_root->AddCell(Spacer(8), CLayoutOptions(), true);

    auto* channels = new CGroupLayoutCell(0, 0, 0, 0, 4, Layout::kLayoutHorizontal);
    channels->SetInternalAlignment(Core::Align::kHAlignCenter, Core::Align::kVAlignCenter);
    m_root->AddCell(channels, CLayoutOptions(), true);
    AddChannelColumn(*parent, *channels, true);
    AddChannelColumn(*parent, *channels, false);
    // Each of these two calls handles both sides, so they come after both columns. They also come
    // before the size is worked out, so that hidden rows are already hidden by then.
    UpdateChannelRows();
    FillChannelLists();

    m_root->AddCell(Spacer(4), CLayoutOptions(), true);
    auto* buttons = new CGroupLayoutCell(0, 0, 0, 0, 10, Layout::kLayoutHorizontal);
    m_ok.Create(*parent);
    m_ok.SetText("Ok");
    GetDefaultButtonManager().SetDefaultButton(&m_ok);
    m_cancel.Create(*parent);
    m_cancel.SetText("Cancel");
    buttons->AddCell(new CWidgetLayoutCell(m_ok, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);
    buttons->AddCell(new CWidgetLayoutCell(m_cancel, 0, 0, 0, Layout::kLayoutVertical), CLayoutOptions(), true);
    m_root->AddCell(buttons, Aligned(Core::Align::kHAlignRight, Core::Align::kVAlignCenter), true);

    m_root->EnableEvents(true);
    // The first size and placement are done by hand on the finished tree; automatic layout takes
    // over only afterwards.
    m_root->UpdateSize();
    m_root->Place(Core::C2DPoint(0, 0), Core::C2DPoint(0, 0));
    m_root->SetAutoLayout(true);
    return true;
}

void CAudioPluginIOWindow::OnDestroy(const GUI::IEvent& event)
{
    // One handler for both the window's own destroy step and its events target's: the window's
    // invoker and timers are released here too.
    CWidgetEventsTarget::OnDestroy(event);
    // Cells and owned widgets go before the window base runs its own destroy step.
    ClearLayout();
    CWindowBase::OnDestroy(event);
}

void CAudioPluginIOWindow::ClearLayout()
{
    // The cells refer to the widgets, so the tree goes first and the owned widgets last. The
    // pointers cleared in between lead into one or the other and would dangle.
    delete m_root;
    m_root = nullptr;
    m_inputHeader = m_outputHeader = nullptr;
    m_inputPinsCell = m_outputPinsCell = nullptr;
    // Filled with null rather than emptied: the size must stay equal to the pin count for
    // AddChannelColumn to store its rows by index.
    std::fill(m_inputRows.begin(), m_inputRows.end(), nullptr);
    std::fill(m_outputRows.begin(), m_outputRows.end(), nullptr);
    m_inputsCountList = m_outputsCountList = nullptr;
    m_ownedWidgets.clear();
}

// Shows as many rows as the map's count. With a count of 2, rows 0 and 1 are visible; with
// automatic, which is -1, no row passes the test and the header is hidden too. Null pointers are
// skipped, so it may run while no layout exists.
void CAudioPluginIOWindow::UpdateChannelRows()
{
    const int inputs = m_map.GetInputsCount();
    const int outputs = m_map.GetOutputsCount();
    if (m_inputHeader != nullptr)
        m_inputHeader->SetVisible(inputs > 0);
    if (m_outputHeader != nullptr)
        m_outputHeader->SetVisible(outputs > 0);
    for (std::size_t i = 0; i < m_inputRows.size(); ++i)
        if (m_inputRows[i] != nullptr)
            m_inputRows[i]->SetVisible(static_cast<int>(i) < inputs);
    for (std::size_t i = 0; i < m_outputRows.size(); ++i)
        if (m_outputRows[i] != nullptr)
            m_outputRows[i]->SetVisible(static_cast<int>(i) < outputs);
}

// Rebuilds every list from the map. Item 0 is "None" for channel -1, and item k is channel k - 1,
// so channel 1 selects "Channel 2". With 2 channels on offer, a stored channel 5 would need item 6
// of a list of 3 and so selects item 0.
void CAudioPluginIOWindow::FillChannelLists()
{
    // Selecting an item here can reach the selection handlers. Without this flag they would write
    // the shown item back, and a stored channel that the list does not offer would be lost as
    // "None".
    m_filling = true;
    const auto fill = [](GUI::Widgets::CDropDownList& list, int channels, int channel)
    {
        list.RemoveAllItems();
        list.AddItem("None");
        for (int k = 1; k <= channels; ++k)
            list.AddItem(("Channel " + std::to_string(k)).c_str());
        // A channel the list does not offer shows as "None"; the map keeps it until the user picks.
        list.SelectItem(channel + 1 >= 0 && channel + 1 < list.GetItemsCount() ? channel + 1 : 0);
    };
    for (std::size_t pin = 0; pin < m_inputLists.size(); ++pin)
        fill(*m_inputLists[pin], m_inputChannels, m_map.GetInputMap(static_cast<int>(pin)));
    for (std::size_t pin = 0; pin < m_outputLists.size(); ++pin)
        fill(*m_outputLists[pin], m_outputChannels, m_map.GetOutputMap(static_cast<int>(pin)));
    m_filling = false;
}

// Reads the map again for both sides, so rows and lists show whatever it holds after the change.
// The refill runs under m_filling and writes nothing back.
void CAudioPluginIOWindow::OnInputsCountChanged()
{
    UpdateChannelRows();
    FillChannelLists();
}

void CAudioPluginIOWindow::OnOutputsCountChanged()
{
    UpdateChannelRows();
    FillChannelLists();
}

void CAudioPluginIOWindow::OnInputChannelSelected(int pin)
{
    if (m_filling)
        return;
    // Reverses the offset used when filling: "None", item 0, stores -1, and "Channel 3", item 3,
    // stores 2.
    m_map.SetInputMap(pin, m_inputLists[static_cast<std::size_t>(pin)]->GetSelectedItem() - 1);
}

void CAudioPluginIOWindow::OnOutputChannelSelected(int pin)
{
    // Same guard as for the inputs: only a pick made outside a refill may change the map.
    if (m_filling)
        return;
    m_map.SetOutputMap(pin, m_outputLists[static_cast<std::size_t>(pin)]->GetSelectedItem() - 1);
}

void CAudioPluginIOWindow::OnOk()
{
    // Set before Destroy, so that the answer is in place however soon the modal run ends.
    m_accepted = true;
    Destroy();
}

// Does not undo what the lists have already written to the map. The caller learns of the cancel
// only from ShowModal returning false.
void CAudioPluginIOWindow::OnCancel()
{
    m_accepted = false;
    Destroy();
}

} // namespace Velto::Audio::PluginHost
