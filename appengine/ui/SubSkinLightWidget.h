#pragma once

// A whole skin nested in another one (VUIML_WIDGET, the content of VUIML_WINDOW): a light widget
// that hosts a skin document of its own, loaded from a file or from inline markup into the place
// where the element stood. The nested skin has its own model, UI data and loading report, but runs
// on the enclosing skin's timers and model thread, starts from the enclosing reader's state
// (variables, defines, templates as the element asked) and from the build context captured at the
// element (container, host, font, text colour), and sees the enclosing objects it refers to.
//
// The source can change at run time (the published "<id>.src" and "<id>.innerVUIML", the
// persistent-data object): a change while loaded is applied later, through the host's thread
// invoker, never inside the notification that made it; a reload keeps the nested model's values.
// A file that is missing is not reported and the skin-declared source is tried instead. A file
// source is loaded only from the enclosing skin's folder and the skin folders (symbolic links and
// ".." resolved first); any other path is refused with an Error in the sub-skin's loading report.
//
// Releasing the nested skin (Clear, Disconnect, a reload) removes exactly the cells and widgets it
// built; the sub-skin itself belongs to the enclosing skin UI. What may still run from the nested
// skin when it is released (its own scripts, the timer, trigger or action that called them, a
// draw of its widgets) stands on it: it is disconnected at once, and its skin data, model, widgets
// and background are destroyed only once nothing runs (RetiredItems.h); the next load builds into
// new ones.
//
// Threads: GUI thread only.

#include "appengine/collections/RetiredItems.h"
#include "appengine/parser/ChosenFiles.h"
#include "appengine/parser/DocumentBudget.h"
#include "appengine/ui/GUISkinData.h"
#include "appengine/ui/GraphicsWrapper.h"
#include "appengine/ui/SkinUIElementsHandler.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/MessageLog.h"
#include "datamodel/ModelState.h"
#include "gui/LightWidget.h"
#include "serialization/MemDataObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Velto::AppEngine
{

class CGUISubSkinLightWidget final : public GUI::CLightWidget,
                                     public virtual ISkinWidget,
                                     public virtual Core::IDisconnect
{
public:
    enum ESourceType : int
    {
        kSourceFile = 0,
        kSourceText = 1,
    };

    // The parent skin UI and the resources are borrowed and outlive the sub-skin; the build
    // context and the reader's exported state are copied.
    CGUISubSkinLightWidget(ISkinUI* parentSkinUI, GUI::CResourcesManager* resources,
                           const CSkinUIElementsHandler::CHandlerState& context,
                           const Serialization::ISerializable& parserState);
    ~CGUISubSkinLightWidget() override;

    CGUISubSkinLightWidget(const CGUISubSkinLightWidget&) = delete;
    CGUISubSkinLightWidget& operator=(const CGUISubSkinLightWidget&) = delete;

    // Where file sources may come from: the folder of the enclosing skin file, against which
    // relative paths are taken, and the skin folders (factory and user); the nested skin's actions
    // may also keep files in the user data folders.
    void SetFileContext(const char* skinFolder, const std::vector<std::string>& skinFolders,
                        const std::vector<std::string>& userDataFolders = {});
    // The budget of the skin this one is nested in: what the nested skin reads and builds is
    // charged to it, and given back when the nested skin is cleared (null: a budget of its own).
    void SetDocumentBudget(std::shared_ptr<CDocumentBudget> budget) { m_budget = std::move(budget); }
    // The files the user picked in the file dialogs of the skin this one is nested in, which the
    // nested skin's actions accept as the enclosing skin's do.
    void SetChosenFiles(std::shared_ptr<CChosenFiles> files) { m_chosenFiles = std::move(files); }

    // CLightWidget.
    Graphics::I2DGraphics& GetGraphics() override { return m_graphics; }

    // ISkinWidget.
    GUI::IWidget* GetWidget() override { return nullptr; }
    GUI::CLightWidget* GetLightWidget() override { return this; }
    void SetAuthor(const char* text) override { m_author = text != nullptr ? text : ""; }
    void SetComment(const char* text) override { m_comment = text != nullptr ? text : ""; }
    void SetName(const char* text) override { m_name = text != nullptr ? text : ""; }
    void SetLanguageVersion(const char* text) override { m_languageVersion = text != nullptr ? text : ""; }
    void SetSupportedLanguageVersion(const char* text) override { m_supportedVersion = text != nullptr ? text : ""; }
    void SetShowInfo(bool show) override { m_showInfo = show; }
    void SetShowWarnings(bool show) override { m_showWarnings = show; }
    void SetShowLoadingReport(bool show) { m_showReport = show; }
    ISkinUI& GetSkinUI() override { return *m_data; }
    const ISkinUI& GetSkinUI() const override { return *m_data; }
    // The nested skin uses the enclosing skin's timers.
    void SetRefreshPriority(int) override {}
    bool IsLoaded() const override { return m_loaded; }
    Core::IEventProvider& GetLoadedEvent() override { return m_loadedEvent; }
    // Owned from the call on; the previous background is deleted.
    void SetBackground(Graphics::I2DGraphics* graphics) override;
    void SetSkinOpacity(double) override {}
    double GetSkinOpacity() const override { return 1.0; }
    // Stored for the enclosing skin; the sub-skin does not run it itself.
    void SetRightClickAction(const DataModel::IConstAction* action) override { m_rightClick = action; }
    const DataModel::IConstAction* GetRightClickAction() const override { return m_rightClick; }

    const std::string& GetName() const { return m_name; }

    // The skin-declared source ("src" as the skin wrote it), tried when a file source fails.
    void SetFallbackSource(const char* path) { m_fallback = path != nullptr ? path : ""; }
    const char* GetFallbackSource() const { return m_fallback.c_str(); }
    // Stores the source without loading it (the element, before the enclosing skin is built).
    void InitSource(const char* text, int type);

    void SetSourceFile(const char* path) { SetSource(path, kSourceFile, nullptr); }
    void SetSourceText(const char* text) { SetSource(text, kSourceText, nullptr); }
    const char* GetSourceFile() const { return m_file.c_str(); }
    const char* GetSourceText() const { return m_text.c_str(); }
    const char* GetSource() const { return m_type == kSourceText ? m_text.c_str() : m_file.c_str(); }
    int GetSourceType() const { return m_type; }

    // Changes the source; the same source again only loads the state (null: nothing). The new
    // source is loaded later, from the run loop, when the nested skin is loaded or a script or
    // action is running; at once otherwise.
    void SetSource(const char* text, int type, const CModelState* state);
    // Posts a load of the current source to the thread invoker, unless the sub-skin has gone; one
    // a script asked for counts in the skin's share of the thread. A request while one waits only
    // replaces its state: the load that waits takes the source as it is then.
    void PostLoad(const std::shared_ptr<bool>& alive, std::shared_ptr<const CModelState> state, bool byScript);
    // For the posted load: queue it (again), run it, or forget it when its invoker dropped it.
    void PostWaitingLoad();
    void RunWaitingLoad();
    void ForgetPostedLoad() { m_loadWaiting = false; }
    bool IsLoadWaiting() const { return m_loadWaiting; }

    // Clears, then loads the current source with the state (null: the values the nested model
    // holds now, when loaded). True when the source loaded or there is none.
    bool Load(const CModelState* state);
    bool LoadIfNeeded() { return m_loadDone || Load(nullptr); }
    // Reads the source's model only, so that the enclosing skin learns what the nested one will
    // refer to (GetReferencedIds afterwards).
    bool PreParse(const char* text, int type, Core::IMessageLog* log);
    // Unloads the nested skin: an empty, transparent, clickable area is left.
    void Clear();
    // Releases the nested skin's content (cells, widgets, model objects).
    void Disconnect() override;
    void SaveState(CModelState& state) const;
    void LoadState(const CModelState& state);

    Core::IEventProvider& GetSourceFileChangedEvent() { return m_sourceFileChanged; }
    Core::IEventProvider& GetSourceTextChangedEvent() { return m_sourceTextChanged; }
    // The current load's: another one after each release.
    CGUISkinData& GetSkinData() { return *m_data; }
    const CSkinModelExposure& GetReferencedIds() { return m_data->GetSkinModel().GetReferencedIds(); }
    // Told when a persistent value of the nested model changes, whichever load's model it is.
    Core::IEventProvider& GetPersistentChangeEvent() { return m_persistentChanged; }
    // Released loads that still wait for what ran from them.
    std::size_t GetRetiredCount() const { return m_retired.GetCount(); }
    CoreUtilities::CMemMessageLog& GetLog() { return m_log; }
    bool IsLoadDone() const { return m_loadDone; }
    bool IsLoadedButDisabled() const { return m_loadedButDisabled; }

    // The path a file source is loaded from: absolute (taken from the enclosing skin's folder),
    // with "." components, doubled and back slashes folded.
    std::string MakeFilePath(const char* path) const;

private:
    // Loads at once, or posts the load once the script or action running now has returned.
    void LoadWhenSafe(const CModelState* state);
    bool LoadFrom(const std::string& text, int type, const CModelState* state, bool& report);
    // True for an existing file inside the allowed folders; an existing file outside them is
    // refused with an Error in the log.
    bool MayLoadFile(const std::string& path, Core::IMessageLog* log) const;
    void RestoreParserState(CSkinParser& parser) const;
    void SetEmptyBackground();
    void StartCapture();
    void OnParentEnable();
    void OnPersistentChange() { m_persistentChanged.Notify(); }
    // An object the enclosing skin gained that the nested skin refers to (a collection item's,
    // built again) is shared with it as the load shared the others.
    void OnParentObjectAdded(IConstSkinDynamicObjectsDictionary::Entry& entry);
    void FollowParent(bool follow);
    std::unique_ptr<CGUISkinData> MakeSkinData();
    System::IThreadInvoker* GetRetireInvoker();

    std::string m_fallback;
    std::string m_file;
    std::string m_text;
    int m_type = kSourceFile;
    GraphicsWrapper m_graphics;
    std::unique_ptr<Graphics::I2DGraphics> m_background;
    const DataModel::IConstAction* m_rightClick = nullptr;
    ISkinUI* m_parent;
    GUI::CResourcesManager* m_resources;
    CSkinUIElementsHandler::CHandlerState m_context;
    Serialization::CMemDataObject m_parserState;
    std::string m_skinFolder;
    std::vector<std::string> m_skinFolders;
    std::vector<std::string> m_userDataFolders;
    std::shared_ptr<CDocumentBudget> m_budget;
    std::shared_ptr<CChosenFiles> m_chosenFiles;
    CDocumentBudget::CUse m_heldUse; // charged by the nested skin's current load
    CoreUtilities::CMemMessageLog m_log;
    std::unique_ptr<CGUISkinData> m_data; // never null
    bool m_dataUsed = false;              // something was loaded into it
    std::string m_author;
    std::string m_comment;
    std::string m_name;
    std::string m_languageVersion;
    std::string m_supportedVersion;
    bool m_showWarnings = true;
    bool m_showInfo = false;
    bool m_showReport = true;
    Core::TCommand<CGUISubSkinLightWidget> m_onParentEnable{this, &CGUISubSkinLightWidget::OnParentEnable};
    Core::CEventProvider m_loadedEvent;
    Core::CEventProvider m_sourceFileChanged;
    Core::CEventProvider m_sourceTextChanged;
    Core::CEventProvider m_persistentChanged;
    Core::TCommand<CGUISubSkinLightWidget> m_onPersistentChange{this, &CGUISubSkinLightWidget::OnPersistentChange};
    Core::TArgCommand<CGUISubSkinLightWidget, IConstSkinDynamicObjectsDictionary::Entry&> m_onParentAdded{
        this, &CGUISubSkinLightWidget::OnParentObjectAdded};
    bool m_followingParent = false;
    // The one posted load that waits, and what the last request gave it.
    bool m_loadWaiting = false;
    std::shared_ptr<const CModelState> m_waitingState;
    bool m_waitingByScript = false;
    bool m_loaded = false;
    bool m_loadedButDisabled = false;
    bool m_loadDone = false;
    bool m_capturing = false;
    // Reloads posted to a thread invoker check it: none reaches a sub-skin that has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Released loads (last: they may still report to the log).
    CRetiredItems m_retired;
};

} // namespace Velto::AppEngine
