#pragma once

// The native widget that hosts one whole skin. It owns what a loaded skin needs: the message log
// of the loading report, the skin reader and loader, the skin's UI data and model, the timers
// that drive the skin's refreshes (one serializer over the widget's native timer, or over a timer
// thread for "normal" and "high" refresh priority) and the model thread on which the model's
// asynchronous work runs at each 50 ms tick. The skin is loaded when the native view is created
// and unloaded when it is destroyed; the model's values survive in the kept state, which is also
// the widget's part of the plug-in state ("version" 2, "state").
//
// A user gesture, however many controls it moves, gives at most one undo step: the skin data
// counts the captures of all controls, and the end of the last one stores a step when a persistent
// value of the skin, or a value of the plug-in behind it (MarkPendingChange), changed.
//
// Commands the widget posts to the GUI thread carry a token that Unload and destruction revoke,
// so none of them reaches a skin that has gone.
//
// The model lives on the GUI thread. A host thread that saves the state (SerializeTo) never reads
// it: it writes the values the GUI thread last handed over, which it does after a load, a restore,
// a gesture, and (at its next pass) any other change of a persistent value.
//
// Threads: GUI thread; SerializeTo and GetHandedState on any thread; the model-changed relay may
// be called on any thread and only posts.

#include "appengine/parser/SkinParser.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/SkinUILoader.h"
#include "core/CharString.h"
#include "core/MessageLog.h"
#include "core/ThreadInvokerSerializer.h"
#include "core/ThreadedTimer.h"
#include "core/TimerSerializer.h"
#include "datamodel/ModelState.h"
#include "gui/CustomWidget.h"
#include "gui/InputTargets.h"
#include "gui/mac/WidgetGraphics.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Velto::Serialization
{
class IHistoryManager;
}

namespace Velto::AppEngine
{

class CGUISkinWidget : public GUI::CCustomWidget,
                       public virtual ISkinWidget,
                       public virtual Serialization::ISerializable
{
public:
    CGUISkinWidget();
    ~CGUISkinWidget() override;
    CGUISkinWidget(const CGUISkinWidget&) = delete;
    CGUISkinWidget& operator=(const CGUISkinWidget&) = delete;

    // The skin variables (PLUGIN_NAME...), filled before PreloadModel and Open.
    Containers::CNamedAttributes& GetSkinVariables();
    ISkinModelExposure* PreloadModel(const char* path);
    // Creates the native view in the parent, which loads the skin; true when it loaded.
    bool Open(GUI::IWidget& parent, const char* path, bool visible);
    void SetSkinFile(const char* path);
    const char* GetSkinFile() const { return m_path.GetString(); }

    // ISkinWidget.
    GUI::IWidget* GetWidget() override { return this; }
    GUI::CLightWidget* GetLightWidget() override { return nullptr; }
    void SetAuthor(const char* text) override { m_author = text; }
    void SetComment(const char* text) override { m_comment = text; }
    void SetName(const char* text) override { m_name = text; }
    void SetLanguageVersion(const char* text) override { m_languageVersion = text; }
    void SetSupportedLanguageVersion(const char* text) override { m_supportedVersion = text; }
    const char* GetAuthor() const { return m_author.GetString(); }
    const char* GetComment() const { return m_comment.GetString(); }
    const char* GetName() const { return m_name.GetString(); }
    const char* GetLanguageVersion() const { return m_languageVersion.GetString(); }
    const char* GetSupportedLanguageVersion() const { return m_supportedVersion.GetString(); }
    void SetShowInfo(bool show) override { m_showInfo = show; }
    void SetShowWarnings(bool show) override { m_showWarnings = show; }
    void SetShowLoadingReport(bool show) { m_showReport = show; }
    bool GetShowInfo() const { return m_showInfo; }
    bool GetShowWarnings() const { return m_showWarnings; }
    ISkinUI& GetSkinUI() override { return m_data; }
    const ISkinUI& GetSkinUI() const override { return m_data; }
    CGUISkinData& GetSkinData() { return m_data; }
    void SetRefreshPriority(int priority) override;
    bool IsLoaded() const override { return m_loaded; }
    Core::IEventProvider& GetLoadedEvent() override { return m_loadedEvent; }
    void SetBackground(Graphics::I2DGraphics* graphics) override;
    Graphics::I2DGraphics* GetBackground() const { return m_background.get(); }
    void SetSkinOpacity(double opacity) override;
    double GetSkinOpacity() const override;
    Core::IEventProvider& GetSkinOpacityChangedEvent() { return m_opacityChanged; }
    void SetRightClickAction(const DataModel::IConstAction* action) override { m_rightClick = action; }
    // The skin's right-click action, else the owner's default one.
    const DataModel::IConstAction* GetRightClickAction() const override
    {
        return m_rightClick != nullptr ? m_rightClick : m_defaultRightClick;
    }
    // What a right click runs in a skin that names no right-click action (borrowed; null: none).
    void SetDefaultRightClickAction(const DataModel::IConstAction* action) { m_defaultRightClick = action; }

    Core::IEventProvider& GetModelChangedEvent() { return m_modelChangedEvent; }
    Core::IEventProvider& GetStateChangedEvent() { return m_stateChanged; }
    // A value of the plug-in changed. During a gesture the change is pending: the gesture's end
    // stores it, with whatever else the gesture moved, as one undo step. Outside a gesture it is
    // no user's (the plug-in or a restore moved it) and stores nothing.
    void MarkPendingChange();
    void SetHistoryManager(Serialization::IHistoryManager* history) { m_history = history; }

    // The widget's part of the plug-in state.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;
    // Loads the state into the model without marking the state modified.
    void RestoreState(const CModelState& state, bool incremental);
    const CModelState& GetKeptState() const { return m_state; }
    // The values as the GUI thread last handed them over; any thread.
    CModelState GetHandedState() const;

    // Never more than the skins' bound a side (what the view reports to its host); a load that
    // lays the skin out larger says so in its report.
    void SetSize(const Core::C2DSize& size) override;

    GUI::IWidgetGraphics* GetGraphics() override { return &m_graphics; }
    GUI::IWidgetEventsTarget* GetWidgetEventsTarget() override { return &m_events; }
    GUI::IMouseTarget* GetMouseTarget() override { return &m_mouse; }

    System::CThreadInvokerSerializer& GetModelThread() { return m_modelThread; }
    System::CTimerSerializer& GetTimerSerializer() { return m_timerSerializer; }
    System::CThreadedTimer& GetThreadedTimer() { return m_threadedTimer; }
    CoreUtilities::CMemMessageLog& GetLog() { return m_log; }
    CSkinUILoader& GetLoader() { return *m_loader; }

    void Unload();

    // The skin as its window runs it: the skin's timers and the work posted to the window wait
    // while its script or action is on the stack. A fresh one for every load.
    const std::shared_ptr<Core::CSkinActivity>& GetSkinActivity() const { return m_activity; }

protected:
    void OnDraw(GUI::Private::COSXNativeDrawEvent& event) override;
    void OnNativeInput(GUI::Private::COSXNativeNSEvent& event) override;

private:
    // A fresh activity for the next load, which the window's timers and invoker wait for.
    void RenewActivity();
    class CEvents final : public GUI::CNativeWidgetEventsHandler
    {
    public:
        explicit CEvents(CGUISkinWidget& owner) : GUI::CNativeWidgetEventsHandler(owner), m_owner(owner) {}
        bool OnCreate(const GUI::IWindowCreateEvent& event) override;
        void OnDestroy(const GUI::IEvent& event) override;
        void OnMovedToWindow(const GUI::IEvent& event) override;

    private:
        CGUISkinWidget& m_owner;
    };

    class CMouse final : public GUI::CMouseTarget
    {
    public:
        explicit CMouse(CGUISkinWidget& owner) : m_owner(owner) {}
        void OnLeftClick(const GUI::IMouseEvent& event) override;
        void OnRightClick(const GUI::IMouseEvent& event) override;

    private:
        CGUISkinWidget& m_owner;
    };

    class CBackgroundGraphics final : public GUI::IWidgetGraphics
    {
    public:
        explicit CBackgroundGraphics(CGUISkinWidget& owner) : m_owner(owner) {}
        void Draw(Graphics::IDrawSurface& surface, const Graphics::ISimple2DRegion* region) override;
        bool HitTest(const Core::C2DPoint& point) const override;
        bool UsesAlpha() const override;
        void SetSize(const Core::C2DSize& size) override;

    private:
        CGUISkinWidget& m_owner;
    };

    bool Load();
    void ShowReport(const char* path);
    void OnModelChanged();
    void OnPersistentChange()
    {
        m_modified = true;
        PostHandOver();
    }
    // GUI thread: the current values (the live model's while a skin is loaded) where other
    // threads read them; the posted form runs once at the next pass however many changes asked.
    void HandOver();
    void HandOver(const CModelState& state);
    void PostHandOver();
    void OnCaptureBegin()
    {
        m_modified = false;
        m_pendingChange = false;
    }
    void OnCaptureEnd();
    void OnBackgroundRedraw(const Core::C2DRectangle& rectangle) { InvalidateRect(rectangle); }
    // Revokes every command posted so far.
    void RevokePosted() { m_postGeneration->fetch_add(1); }

    CoreUtilities::CMemMessageLog m_log;
    std::unique_ptr<Graphics::I2DGraphics> m_background;
    Core::TCommand<CGUISkinWidget> m_onModelChanged{this, &CGUISkinWidget::OnModelChanged};
    Core::TCommand<CGUISkinWidget> m_onPersistentChange{this, &CGUISkinWidget::OnPersistentChange};
    Core::TCommand<CGUISkinWidget> m_onCaptureBegin{this, &CGUISkinWidget::OnCaptureBegin};
    Core::TCommand<CGUISkinWidget> m_onCaptureEnd{this, &CGUISkinWidget::OnCaptureEnd};
    Core::TArgCommand<CGUISkinWidget, const Core::C2DRectangle&> m_onBackgroundRedraw{
        this, &CGUISkinWidget::OnBackgroundRedraw};
    bool m_modified = false;
    bool m_pendingChange = false;
    Core::CCharString m_path;
    Core::CCharString m_author;
    Core::CCharString m_name;
    Core::CCharString m_comment;
    Core::CCharString m_languageVersion;
    Core::CCharString m_supportedVersion;
    bool m_showWarnings = true;
    bool m_showInfo = false;
    bool m_showReport = true;
    bool m_loaded = false;
    bool m_loading = false;
    Core::CEventProvider m_loadedEvent;
    Core::CEventProvider m_modelChangedEvent;
    Core::CEventProvider m_opacityChanged;
    System::CThreadedTimer m_threadedTimer;
    System::CTimerSerializer m_timerSerializer;
    System::CThreadInvokerSerializer m_modelThread;
    CMouse m_mouse{*this};
    const DataModel::IConstAction* m_rightClick = nullptr;
    const DataModel::IConstAction* m_defaultRightClick = nullptr;
    CGUISkinData m_data;
    CSkinParser m_parser;
    std::unique_ptr<CSkinUILoader> m_loader;
    double m_opacity = 1.0;
    bool m_wasTranslucent = false;
    Serialization::IHistoryManager* m_history = nullptr;
    Core::CEventProvider m_stateChanged;
    CModelState m_state;
    mutable std::mutex m_handedLock;
    CModelState m_handed; // under m_handedLock
    std::atomic<bool> m_handOverPosted{false};
    CEvents m_events{*this};
    CBackgroundGraphics m_graphics{*this};
    Core::C2DSize m_backgroundSize;
    std::shared_ptr<std::atomic<unsigned>> m_postGeneration = std::make_shared<std::atomic<unsigned>>(0);
    std::shared_ptr<Core::CSkinActivity> m_activity;
};

} // namespace Velto::AppEngine
