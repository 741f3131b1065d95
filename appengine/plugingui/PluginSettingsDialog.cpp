/*
 * Builds the settings window's content when the native window is created, runs it modally and
 * remembers how it was closed. Window events arrive through CEvents: creation lays out the tabs
 * and buttons, destruction takes the tabs out again. Ok and Cancel only record the result and
 * close, since the pages write their edits straight into the borrowed settings. The dialog object
 * outlives its native window, so a later creation can find widgets and listeners already made and
 * has to check for them.
 */
#include "appengine/plugingui/PluginSettingsDialog.h"

#include "datamodel/CaptureText.h"
#include "gui/Cursor.h"
#include "gui/NativeHandles.h"
#include "platform/appkit/NSCursor.h"

#include <memory>

namespace Velto::Audio::Plugin
{

namespace
{

using namespace SettingsContent;

constexpr Core::C2DSize kButtonSize{80, 24};
// The standard cursor the window shows while it builds its pages: the arrow here.
constexpr int kBuildingCursor = 11;

// The building cursor for as long as it lives, and the cursor of before after.
class CBuildingCursor
{
public:
    // The cursor in use is read before the new one is set. If no standard cursor can be made, the
    // current one simply stays.
    CBuildingCursor() : m_before(GUI::GetCurrentCursor()), m_building(GUI::CCursor::CreateStandard(kBuildingCursor))
    {
        if (m_building != nullptr)
            GUI::SetCurrentCursor(m_building->GetNativeCursor());
    }
    // The body runs before m_building is released, so the building cursor is no longer the current
    // one when it goes.
    ~CBuildingCursor() { GUI::SetCurrentCursor(m_before); }
    CBuildingCursor(const CBuildingCursor&) = delete;
    CBuildingCursor& operator=(const CBuildingCursor&) = delete;

private:
    NSCursor* m_before;
    std::unique_ptr<GUI::CCursor> m_building;
};

} // namespace

bool CPluginSettingsDialog::CEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    // Also when the window cannot build its pages: the cursor is given back on every way out.
    const CBuildingCursor building;
    CWidgetEventsTarget::OnCreate(event);
    return m_dialog.OnCreate();
}

void CPluginSettingsDialog::CEvents::OnDestroy(const GUI::IEvent& event)
{
    m_dialog.OnContentDestroyed();
    CWidgetEventsTarget::OnDestroy(event);
}

// The qualified call fetches the window's own events target as the fallback. The overridden
// GetEventsTarget returns m_events, which would then fall back to itself.
CPluginSettingsDialog::CPluginSettingsDialog(const IConstMIDICCMessage& lastMessage, DataModel::CCaptureText& skinPath,
                                             const IControlParams& inputParams,
                                             Containers::IVector<IMIDICCSetting>& inputSettings,
                                             const IControlParams& outputParams,
                                             Containers::IVector<IMIDICCSetting>& outputSettings,
                                             Core::TIValue<double>* refreshRate, Core::TIValue<bool>* useGlobalSkin,
                                             Core::TIValue<bool>* useGlobalInput, Core::TIValue<bool>* useGlobalOutput)
    : m_events(*this, *CWindow::GetEventsTarget()), m_inputSettings(inputSettings), m_outputSettings(outputSettings),
      m_general(skinPath, useGlobalSkin, refreshRate), m_input(lastMessage, inputParams, inputSettings, useGlobalInput),
      m_output(lastMessage, outputParams, outputSettings, useGlobalOutput)
{
    m_output.SetOutput(true);
    m_ok.SetText("Ok");
    m_cancel.SetText("Cancel");
    SetCloseOnEscape(true);
}

CPluginSettingsDialog::~CPluginSettingsDialog()
{
    // The pages let go of their widgets while they still exist.
    Destroy();
    // A listener exists only once a build has got that far; a dialog that was never created has
    // nothing to detach.
    if (m_okListener != nullptr)
        m_ok.GetClickedEvent().DetachListener(m_okListener.get());
    if (m_cancelListener != nullptr)
        m_cancel.GetClickedEvent().DetachListener(m_cancelListener.get());
}

bool CPluginSettingsDialog::OnCreate()
{
    if (GetContentWidget() == nullptr)
        return false;
    // A content widget of our own, so the window takes the laid-out size of what it shows.
    if (!m_content.IsCreated() && !m_content.Create(static_cast<GUI::IWindow&>(*this)))
        return false;

    std::unique_ptr<Layout::CGroupLayoutCell> root(MakeGroup(Layout::kLayoutVertical, 4, 4, 4));
    m_tabs.SetSize(kTabViewSize);
    if (!m_tabs.IsCreated())
        m_tabs.Create(static_cast<GUI::CWidget&>(m_content));
    m_general.SetSize(kPaneSize);
    m_tabs.AddTab(m_general, "General");
    if (m_inputSettings.GetCount() > 0)
    {
        m_input.SetSize(kPaneSize);
        m_tabs.AddTab(m_input, "Control Input");
    }
    // Tab numbers follow the tabs really added: with both lists filled "Control Output" is tab 2,
    // with no input settings it is tab 1.
    if (m_outputSettings.GetCount() > 0)
    {
        m_output.SetSize(kPaneSize);
        m_tabs.AddTab(m_output, "Control Output");
    }
    m_tabs.SetSize(kTabViewSize);
    AddWidgetCell(*root, m_tabs);

    m_ok.SetSize(kButtonSize);
    m_cancel.SetSize(kButtonSize);
    if (!m_ok.IsCreated())
        m_ok.Create(static_cast<GUI::CWidget&>(m_content));
    if (!m_cancel.IsCreated())
        m_cancel.Create(static_cast<GUI::CWidget&>(m_content));
    Layout::CGroupLayoutCell* buttons = MakeGroup(Layout::kLayoutHorizontal, 5, 2, 2);
    AddWidgetCell(*buttons, m_ok);
    AddWidgetCell(*buttons, m_cancel);
    Layout::CLayoutOptions right;
    right.SetHAlign(Core::Align::kHAlignRight);
    root->AddCell(buttons, right, true);

    // The order matters: the root's size is known only after it has been laid out, and the content
    // then takes that size.
    root->Layout(Core::C2DPoint(0, 0));
    m_content.SetSize(root->GetSize());

    // The buttons are members and keep their listeners when the window is destroyed. A second
    // build must not attach another one, or a click would be handled twice.
    if (m_okListener == nullptr)
    {
        m_okListener = std::make_unique<Core::TCommand<CPluginSettingsDialog>>(this, &CPluginSettingsDialog::OnOk);
        m_ok.GetClickedEvent().AddListener(*m_okListener);
    }
    if (m_cancelListener == nullptr)
    {
        m_cancelListener =
            std::make_unique<Core::TCommand<CPluginSettingsDialog>>(this, &CPluginSettingsDialog::OnCancel);
        m_cancel.GetClickedEvent().AddListener(*m_cancelListener);
    }
    m_ok.SetDefault(true);
    return true;
}

void CPluginSettingsDialog::OnContentDestroyed()
{
    // The tab widget itself is kept, so it is emptied here; otherwise the next OnCreate would add
    // its pages behind the old ones.
    m_tabs.RemoveAllTabs();
}

bool CPluginSettingsDialog::ShowModal()
{
    RunModal();
    // Closed by Ok or Cancel: the run stopped and the window is still there.
    Destroy();
    return m_result;
}

void CPluginSettingsDialog::Close()
{
    // Stopping the run is enough here: ShowModal continues after RunModal and destroys the window
    // itself.
    if (IsInModalRun())
    {
        StopModal();
        return;
    }
    // Not inside the button's own click: the window goes on the next turn of the loop.
    if (IsCreated())
        GetThreadInvoker().InvokeAsync(
            new Core::TCommand<CPluginSettingsDialog>(this, &CPluginSettingsDialog::DestroyNow), true);
}

void CPluginSettingsDialog::OnOk()
{
    m_result = true;
    Close();
}

void CPluginSettingsDialog::OnCancel()
{
    // Written even though the member starts as false, because the same dialog may have been closed
    // with Ok before.
    m_result = false;
    Close();
}

bool CPluginSettingsDialog::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    const int tab = const_cast<GUI::Widgets::CTabWidget&>(m_tabs).GetCurrentTab();
    // Both writes are made before their results are combined, so a failed "v" does not keep "tab"
    // from being written.
    const bool version = stream.WriteInt("v", 0);
    const bool written = stream.WriteInt("tab", tab);
    return version && written;
}

bool CPluginSettingsDialog::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    std::int32_t version = 0;
    std::int32_t tab = 0;
    // The value of "v" is not compared, it only has to be present. Both reads come before the tab
    // is touched, which is why a failure changes nothing.
    if (!stream.ReadInt("v", version) || !stream.ReadInt("tab", tab))
        return false;
    m_tabs.SetCurrentTab(tab);
    return true;
}

void CPluginSettingsDialog::SelectTab(int index)
{
    // A negative index keeps the tab that DeSerializeFrom has restored, so an opener without a
    // wish of its own can pass -1.
    if (index >= 0)
        m_tabs.SetCurrentTab(index);
}

} // namespace Velto::Audio::Plugin
