#include "appengine/ui/GUISkinWidget.h"

#include "appengine/model/SkinLoadingReports.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/ui/SkinSizeBounds.h"
#include "core/DynamicObject.h"
#include "core/Ownership.h"
#include "core/ScriptRun.h"
#include "datamodel/Action.h"
#include "graphics/toolkit/ResourcesManager.h"
#include "gui/UserInput.h"
#include "gui/mac/OSXGUIUtils.h"
#include "platform/appkit/AppKit.h"
#include "serialization/IncrementalHistoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace Velto::AppEngine
{

namespace
{

constexpr const char* kWidgetTypeId = "{38101C8C-BF9A-4DC9-A467-2ED34D14D7CB}";
constexpr std::int32_t kModelThreadPeriod = 50;

// Notifies the widget's model-changed event on the GUI thread, unless the skin it was posted for
// has gone since (the generation moved on).
class CPostedModelChanged final : public Core::ICommand
{
public:
    CPostedModelChanged(Core::CEventProvider& event, std::shared_ptr<std::atomic<unsigned>> generation)
        : m_event(event), m_generation(std::move(generation)), m_posted(m_generation->load())
    {
    }
    void Execute() override
    {
        if (m_generation->load() == m_posted)
            m_event.Notify();
    }

private:
    Core::CEventProvider& m_event;
    std::shared_ptr<std::atomic<unsigned>> m_generation;
    unsigned m_posted;
};

// Work for the GUI thread that does nothing once the skin it was posted for has gone.
class CPostedWork final : public Core::ICommand
{
public:
    CPostedWork(std::shared_ptr<std::atomic<unsigned>> generation, std::function<void()> work)
        : m_generation(std::move(generation)), m_posted(m_generation->load()), m_work(std::move(work))
    {
    }
    void Execute() override
    {
        if (m_generation->load() == m_posted)
            m_work();
    }

private:
    std::shared_ptr<std::atomic<unsigned>> m_generation;
    unsigned m_posted;
    std::function<void()> m_work;
};

} // namespace

CGUISkinWidget::CGUISkinWidget()
    : GUI::CCustomWidget(false), m_threadedTimer(&GetThreadInvoker(), false), m_timerSerializer(&GetTimerProvider()),
      m_modelThread(&GetThreadInvoker(), &m_timerSerializer, kModelThreadPeriod),
      m_data(&m_timerSerializer, &m_modelThread, &m_log), m_parser(&m_log)
{
    m_loader = std::make_unique<CSkinUILoader>(&m_log, &m_parser, this, &GUI::CResourcesManager::GetInstance(), nullptr);
    m_data.GetCaptureStartedEvent().AddListener(m_onCaptureBegin);
    m_data.GetCaptureEndedEvent().AddListener(m_onCaptureEnd);
    // What the main thread waits in a modal run (a message box being read) is the user's time, no
    // skin's: its clocks leave it out.
    static const bool holdsWatched = []
    {
        NSApp->standInSetHoldObserver([](bool begins) { begins ? Core::BeginUserHold() : Core::EndUserHold(); });
        return true;
    }();
    (void)holdsWatched;
    RenewActivity();
}

void CGUISkinWidget::RenewActivity()
{
    m_activity = std::make_shared<Core::CSkinActivity>();
    // A skin slowed or stopped for what it took of the window says so where its scripts' errors go.
    m_activity->SetReporter([](int severity, const std::string& text) { LogSkinRunProblem(severity, text); });
    m_data.GetModel().SetSkinActivity(m_activity);
    m_timerProvider.SetGate(m_activity);
    m_timerSerializer.SetGate(m_activity);
    GetOSXThreadInvoker().SetGate(m_activity);
}

void CGUISkinWidget::OnDraw(GUI::Private::COSXNativeDrawEvent& event)
{
    // Drawing the skin (its graphs of formulas among it) is the skin's work.
    const std::shared_ptr<Core::CSkinActivity> skin = m_activity;
    const Core::CSkinWorkFrame work(&skin->GetShare());
    GUI::CCustomWidget::OnDraw(event);
}

void CGUISkinWidget::OnNativeInput(GUI::Private::COSXNativeNSEvent& event)
{
    const std::shared_ptr<Core::CSkinActivity> skin = m_activity;
    const Core::CSkinWorkFrame work(&skin->GetShare());
    GUI::CCustomWidget::OnNativeInput(event);
}

CGUISkinWidget::~CGUISkinWidget()
{
    RevokePosted();
    m_data.GetCaptureStartedEvent().DetachListener(&m_onCaptureBegin);
    m_data.GetCaptureEndedEvent().DetachListener(&m_onCaptureEnd);
    if (IsCreated())
        Destroy();
    Unload();
    SetBackground(nullptr);
    GUI::CResourcesManager::GetInstance().Clear(false);
    m_loader.reset();
}

Containers::CNamedAttributes& CGUISkinWidget::GetSkinVariables()
{
    return const_cast<Containers::CNamedAttributes&>(m_loader->GetHandler().GetModelFactory().GetVariables());
}

void CGUISkinWidget::ShowReport(const char* path)
{
    if (m_showReport)
        ShowSkinLoadingReport(m_log, GetNativeWindow(), m_showWarnings, m_showInfo, path);
}

ISkinModelExposure* CGUISkinWidget::PreloadModel(const char* path)
{
    // Reading the model ahead is the skin's load as much as the load that follows.
    bool preParsed = false;
    {
        const std::shared_ptr<Core::CSkinActivity> skin = m_activity;
        const Core::CSkinWorkFrame work(&skin->GetShare());
        preParsed = m_loader->PreParseFile(path);
    }
    const int errors = m_log.GetMessageCount(Core::kSeverityError);
    // The file pre-parsed, which is not yet the skin shown: a skin the user chose and that failed
    // is reported by its own name.
    ShowReport(path);
    m_log.Clear();
    if (!preParsed || errors > 0)
    {
        // The skin tried next (a fallback) loads with a time of its own.
        RenewActivity();
        return nullptr;
    }
    return &m_data.GetSkinModel().GetReferencedIds();
}

bool CGUISkinWidget::Open(GUI::IWidget& parent, const char* path, bool visible)
{
    m_path = path;
    SetVisible(visible);
    if (IsCreated())
        Destroy();
    Create(parent);
    return IsCreated() && m_loaded;
}

void CGUISkinWidget::SetSkinFile(const char* path)
{
    if (path != nullptr && m_path.GetString() != nullptr && std::strcmp(path, m_path.GetString()) == 0)
        return;
    m_path = path;
    if (GUI::IWidget* parent = GetParent())
    {
        if (IsCreated())
            Destroy();
        Create(*parent);
    }
}

bool CGUISkinWidget::Load()
{
    // What a skin does as it loads is its own doing, even when the user's pick (a skin or a preset
    // chosen from a menu) loads it: nothing it sets off counts as the user's input.
    const GUI::COutsideUserInputScope outside;
    CSkinModel& model = m_data.GetModel();
    auto* thread = new Runtime::CDynamicObject();
    thread->AddMember<Core::IRefreshTime>(&m_modelThread, Core::kBorrowed);
    model.GetObjects().AddObject("veltoUI.model_thread", thread, true);
    auto* widget = new Runtime::CDynamicObject();
    widget->AddMember(new Core::TOwnership<GUI::IWidget>(this, Core::kBorrowed), kWidgetTypeId);
    model.GetObjects().AddObject("veltoUI.widget", widget, true);

    // Only a document that could not be read or an element that failed fails the load; errors of
    // elements that did go on (an identifier that does not exist) are reported and the skin shows.
    m_activity->SetName(m_path.GetString() != nullptr ? m_path.GetString() : "");
    m_loading = true;
    bool loaded = false;
    {
        // The load is the skin's work, bounded in time: beyond it the rest of the skin is left out.
        const std::shared_ptr<Core::CSkinActivity> skin = m_activity;
        const Core::CSkinWorkFrame work(&skin->GetShare());
        loaded = m_loader->LoadFile(m_path.GetString(), &m_state);
    }
    m_loading = false;
    // What the skin's scripts took to load is its first frame's; the share holds from here on.
    m_activity->MarkFirstFrame();
    ShowReport(m_path.GetString());
    if (GetSize().GetWidth() == 0 || GetSize().GetHeight() == 0)
        SetSize(Core::C2DSize(20, 20));
    if (loaded)
    {
        GUI::CResourcesManager::GetInstance().Clear(false);
        model.GetPersistentChangeEvent().AddListener(m_onModelChanged);
        model.GetPersistentChangeEvent().AddListener(m_onPersistentChange);
    }
    m_log.Clear();
    if (loaded)
    {
        m_modelThread.Start();
        if (m_data.GetRefreshPriority() != 0)
            m_threadedTimer.SetEnabled(true);
        m_loaded = true;
        m_loadedEvent.Notify();
    }
    m_parser.ResetElementHandlers();
    m_loader->Reset();
    HandOver();
    return loaded;
}

bool CGUISkinWidget::CEvents::OnCreate(const GUI::IWindowCreateEvent& event)
{
    m_owner.m_wasTranslucent = !GUI::OSXGUIUtils::IsWindowOpaque(m_owner.GetNativeWindow());
    m_owner.m_opacity = 1.0;
    if (!GUI::CNativeWidgetEventsHandler::OnCreate(event))
        return false;
    return m_owner.Load();
}

void CGUISkinWidget::CEvents::OnDestroy(const GUI::IEvent& event)
{
    if (m_owner.IsCreated())
        m_owner.m_data.GetSkinModel().SaveState(m_owner.m_state);
    m_owner.HandOver(m_owner.m_state);
    GUI::CNativeWidgetEventsHandler::OnDestroy(event);
    m_owner.Unload();
}

void CGUISkinWidget::CEvents::OnMovedToWindow(const GUI::IEvent& event)
{
    GUI::CNativeWidgetEventsHandler::OnMovedToWindow(event);
    m_owner.SetSkinOpacity(m_owner.m_opacity);
}

void CGUISkinWidget::Unload()
{
    // A fault while the skin goes is the skin's.
    const Core::CSkinWorkScope teardown(m_activity, Core::CSkinWorkScope::EKind::kTeardown,
                                        std::string("the skin ") +
                                            (m_path.GetString() != nullptr ? m_path.GetString() : "") + " was closed");
    RevokePosted();
    m_handOverPosted.store(false);
    m_threadedTimer.SetEnabled(false);
    m_modelThread.Stop();
    m_modelThread.Clear();
    CSkinModel& model = m_data.GetModel();
    model.GetPersistentChangeEvent().DetachListener(&m_onModelChanged);
    model.GetPersistentChangeEvent().DetachListener(&m_onPersistentChange);
    m_data.Release();
    m_modelThread.Clear();
    // Nothing of this load's skin starts again; the next load's is another.
    RenewActivity();
    if (m_loaded)
    {
        m_loaded = false;
        m_loadedEvent.Notify();
    }
}

void CGUISkinWidget::OnModelChanged()
{
    if (!IsCreated())
        return;
    GetThreadInvoker().InvokeAsync(new CPostedModelChanged(m_modelChangedEvent, m_postGeneration), true);
}

void CGUISkinWidget::MarkPendingChange()
{
    if (m_data.IsCapturing())
        m_pendingChange = true;
}

void CGUISkinWidget::OnCaptureEnd()
{
    const bool modified = m_modified;
    const bool pending = m_pendingChange;
    m_modified = false;
    m_pendingChange = false;
    if (modified)
    {
        // Whoever hears of the change may save at once, on any thread.
        HandOver();
        m_stateChanged.Notify();
    }
    if ((modified || pending) && m_history != nullptr && !m_history->IsRestoring())
        m_history->RecordState();
}

bool CGUISkinWidget::SerializeTo(Serialization::IWriteDataStream& stream) const
{
    auto* self = const_cast<CGUISkinWidget*>(this);
    if (!self->GetThreadInvoker().IsInvokerThread())
    {
        const CModelState handed = GetHandedState();
        const bool version = stream.WriteInt("version", 2);
        const bool state = stream.WriteObject("state", handed);
        return version && state;
    }
    if (IsCreated())
        self->m_data.GetSkinModel().SaveState(self->m_state);
    self->HandOver(m_state);
    const bool version = stream.WriteInt("version", 2);
    const bool state = stream.WriteObject("state", m_state);
    return version && state;
}

CModelState CGUISkinWidget::GetHandedState() const
{
    std::lock_guard<std::mutex> lock(m_handedLock);
    return m_handed;
}

void CGUISkinWidget::HandOver()
{
    if (!IsCreated())
    {
        HandOver(m_state);
        return;
    }
    CModelState live;
    m_data.GetSkinModel().SaveState(live);
    HandOver(live);
}

void CGUISkinWidget::HandOver(const CModelState& state)
{
    CModelState copy(state);
    std::lock_guard<std::mutex> lock(m_handedLock);
    std::swap(m_handed, copy);
}

void CGUISkinWidget::PostHandOver()
{
    if (m_handOverPosted.exchange(true))
        return;
    GetThreadInvoker().InvokeAsync(new CPostedWork(m_postGeneration,
                                                   [this]
                                                   {
                                                       m_handOverPosted.store(false);
                                                       HandOver();
                                                   }),
                                   true);
}

bool CGUISkinWidget::DeSerializeFrom(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    if (incremental && IsCreated())
        m_data.GetSkinModel().SaveState(m_state);
    const bool read = stream.ReadObject("state", m_state);
    if (!read && !incremental)
        m_state.Clear();
    RestoreState(m_state, incremental);
    return read;
}

void CGUISkinWidget::RestoreState(const CModelState& state, bool incremental)
{
    // A state put back (a preset, an undo step, the host's session) changes the model: what the
    // skin's triggers do on it is not the user's input.
    const GUI::COutsideUserInputScope outside;
    ISkinModel& model = m_data.GetSkinModel();
    model.GetPersistentChangeEvent().DetachListener(&m_onPersistentChange);
    model.LoadState(state, incremental);
    if (m_loaded)
        model.GetPersistentChangeEvent().AddListener(m_onPersistentChange);
    HandOver();
}

void CGUISkinWidget::SetSize(const Core::C2DSize& size)
{
    const Core::C2DSize sides(std::clamp(size.GetWidth(), 0, kMaxSkinPixels),
                              std::clamp(size.GetHeight(), 0, kMaxSkinPixels));
    const Core::C2DSize bounded = BoundSkinArea(sides);
    const bool sideBeyond = size.GetWidth() > kMaxSkinPixels || size.GetHeight() > kMaxSkinPixels;
    if (m_loading && (sideBeyond || bounded != sides))
    {
        const std::string limit = sideBeyond ? std::to_string(kMaxSkinPixels) + " pixels a side"
                                             : std::to_string(kMaxSkinArea) + " pixels";
        const std::string text = "The skin is " + std::to_string(size.GetWidth()) + " x " +
                                 std::to_string(size.GetHeight()) + " pixels, beyond the limit of " + limit +
                                 "; it is shown at " + std::to_string(bounded.GetWidth()) + " x " +
                                 std::to_string(bounded.GetHeight()) + ".";
        m_log.Log(Core::kSeverityWarning, text.c_str(), 0);
    }
    GUI::CCustomWidget::SetSize(bounded);
}

void CGUISkinWidget::SetRefreshPriority(int priority)
{
    if (priority == m_data.GetRefreshPriority())
        return;
    m_data.SetRefreshPriority(priority);
    if (priority == 1 || priority == 2)
        m_timerSerializer.SetTimerProvider(&m_threadedTimer);
    else
        m_timerSerializer.SetTimerProvider(&GetTimerProvider());
}

void CGUISkinWidget::SetBackground(Graphics::I2DGraphics* graphics)
{
    if (m_background)
        m_background->GetRedrawEvent().DetachListener(&m_onBackgroundRedraw);
    m_background.reset(graphics);
    if (m_background)
    {
        m_background->SetSize(GetSize());
        m_background->GetRedrawEvent().AddListener(m_onBackgroundRedraw);
    }
}

void CGUISkinWidget::SetSkinOpacity(double opacity)
{
    const double previous = m_opacity;
    m_opacity = opacity;
    NSWindow* window = GetNativeWindow();
    if (window == nullptr)
        return;
    // 0 gives a faint window, 1 a fully opaque one: 35.5 + 220 x, over 255, never above 1.
    const double alpha = std::fmin(1.0, std::fmax(0.0, (opacity * 220.0 + 35.5) / 255.0));
    GUI::OSXGUIUtils::SetWindowAlpha(window, static_cast<float>(alpha));
    if (opacity != previous)
        m_opacityChanged.Notify();
}

double CGUISkinWidget::GetSkinOpacity() const
{
    NSWindow* window = GetNativeWindow();
    if (window != nullptr && GUI::OSXGUIUtils::IsWindowOpaque(window))
        return 1.0;
    return m_opacity;
}

void CGUISkinWidget::CMouse::OnLeftClick(const GUI::IMouseEvent& event)
{
    if (event.IsModifierKeyPressed(2))
        OnRightClick(event);
}

void CGUISkinWidget::CMouse::OnRightClick(const GUI::IMouseEvent&)
{
    if (const DataModel::IConstAction* action = m_owner.GetRightClickAction())
        const_cast<DataModel::IConstAction*>(action)->Execute();
}

void CGUISkinWidget::CBackgroundGraphics::Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region)
{
    if (m_owner.m_background)
        m_owner.m_background->Draw(surface, region);
}

bool CGUISkinWidget::CBackgroundGraphics::HitTest(const Core::C2DPoint& point) const
{
    return m_owner.m_background && m_owner.m_background->HitTest(point);
}

bool CGUISkinWidget::CBackgroundGraphics::UsesAlpha() const
{
    return !m_owner.m_background || m_owner.m_background->UsesAlpha();
}

void CGUISkinWidget::CBackgroundGraphics::SetSize(const Core::C2DSize& size)
{
    if (m_owner.m_background)
        m_owner.m_background->SetSize(size);
}

} // namespace Velto::AppEngine
