#include "appengine/ui/SubSkinLightWidget.h"

#include "appengine/model/SkinLoading.h"
#include "appengine/parser/SkinFileRule.h"
#include "appengine/parser/SkinLoadingReport.h"
#include "appengine/parser/SkinParser.h"
#include "appengine/ui/EmptyGraphics.h"
#include "appengine/ui/SkinUILoader.h"
#include "core/ScriptRun.h"
#include "core/ThreadInvoker.h"
#include "gui/LayoutInterfaces.h"
#include "gui/WidgetInterfaces.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Velto::AppEngine
{

namespace
{

// Nested skins in nested skins: a skin that names itself (or a loop of skins naming each other)
// must end, whatever the documents say.
constexpr int kMaxNestingDepth = 8;
int g_nestingDepth = 0; // GUI thread only

class CNestingScope
{
public:
    CNestingScope() { ++g_nestingDepth; }
    ~CNestingScope() { --g_nestingDepth; }
    CNestingScope(const CNestingScope&) = delete;
    CNestingScope& operator=(const CNestingScope&) = delete;
    static bool IsTooDeep(Core::IMessageLog* log)
    {
        if (g_nestingDepth < kMaxNestingDepth)
            return false;
        if (log != nullptr)
            log->Log(Core::kSeverityError,
                     ("Nested skins go deeper than " + std::to_string(kMaxNestingDepth) + " levels: not loaded.").c_str(),
                     0);
        return true;
    }
};

// Runs the reload that waits for a sub-skin, posted while it showed its previous source.
class CPostedLoad final : public Core::ICommand
{
public:
    CPostedLoad(CGUISubSkinLightWidget& subSkin, std::shared_ptr<bool> alive)
        : m_subSkin(subSkin), m_alive(std::move(alive))
    {
    }
    ~CPostedLoad() override
    {
        // Dropped by its invoker without a run: the next request posts another.
        if (!m_ran && *m_alive)
            m_subSkin.ForgetPostedLoad();
    }
    CPostedLoad(const CPostedLoad&) = delete;
    CPostedLoad& operator=(const CPostedLoad&) = delete;

    void Execute() override
    {
        m_ran = true;
        if (!*m_alive)
            return;
        // A modal run of a script (or action) turned the loop that ran this: the reload would
        // take the nested skin from under whatever runs there. It goes once that has returned.
        if (Core::IsScriptRunning())
        {
            Core::AfterSkinWork(
                [subSkin = &m_subSkin, alive = m_alive]
                {
                    if (*alive)
                        subSkin->PostWaitingLoad();
                });
            return;
        }
        m_subSkin.RunWaitingLoad();
    }

private:
    CGUISubSkinLightWidget& m_subSkin;
    std::shared_ptr<bool> m_alive;
    bool m_ran = false;
};

} // namespace

CGUISubSkinLightWidget::CGUISubSkinLightWidget(ISkinUI* parentSkinUI, GUI::CResourcesManager* resources,
                                               const CSkinUIElementsHandler::CHandlerState& context,
                                               const Serialization::ISerializable& parserState)
    : m_parent(parentSkinUI), m_resources(resources), m_context(context)
{
    m_data = MakeSkinData();
    parserState.SerializeTo(m_parserState);
    if (m_parent != nullptr)
        m_parent->GetSkinModel().GetEventProvider().AddListener(m_onParentEnable);
    SetEmptyBackground();
    ConnectGraphics();
}

CGUISubSkinLightWidget::~CGUISubSkinLightWidget()
{
    *m_alive = false;
    if (m_parent != nullptr)
        m_parent->GetSkinModel().GetEventProvider().DetachListener(&m_onParentEnable);
    Clear();
    m_data->GetSkinModel().GetPersistentChangeEvent().DetachListener(&m_onPersistentChange);
    DisconnectGraphics();
    m_graphics.SetGraphics(nullptr);
    m_background.reset();
}

std::unique_ptr<CGUISkinData> CGUISubSkinLightWidget::MakeSkinData()
{
    ISkinModel* parent = m_parent != nullptr ? &m_parent->GetSkinModel() : nullptr;
    auto data = std::make_unique<CGUISkinData>(parent != nullptr ? parent->GetTimerProvider() : nullptr,
                                               parent != nullptr ? parent->GetThreadInvoker() : nullptr, &m_log);
    // The nested skin is part of the one it is shown in: it waits, and shares, with it.
    if (parent != nullptr)
        data->GetModel().SetSkinActivity(parent->GetSkinActivity());
    data->GetSkinModel().GetPersistentChangeEvent().AddListener(m_onPersistentChange);
    return data;
}

System::IThreadInvoker* CGUISubSkinLightWidget::GetRetireInvoker()
{
    // Going itself, the sub-skin lets go of what it holds: nothing runs from it then.
    if (!*m_alive)
        return nullptr;
    // The loop that runs the posted loads: the next turn of it, with nothing running.
    if (GUI::IWidget* host = GetHostWidget())
        return &host->GetThreadInvoker();
    return m_parent != nullptr ? m_parent->GetSkinModel().GetThreadInvoker() : nullptr;
}

void CGUISubSkinLightWidget::SetFileContext(const char* skinFolder,
                                            const std::vector<std::string>& skinFolders,
                                            const std::vector<std::string>& userDataFolders)
{
    m_skinFolder = skinFolder != nullptr ? skinFolder : "";
    m_skinFolders = skinFolders;
    m_userDataFolders = userDataFolders;
}

void CGUISubSkinLightWidget::SetBackground(Graphics::I2DGraphics* graphics)
{
    const Core::C2DSize size = GetSize();
    m_graphics.SetGraphics(graphics);
    m_background.reset(graphics);
    if (graphics != nullptr)
        graphics->SetSize(size);
}

void CGUISubSkinLightWidget::SetEmptyBackground()
{
    SetBackground(new Graphics::C2DEmptyGraphics(true, true));
}

void CGUISubSkinLightWidget::InitSource(const char* text, int type)
{
    m_type = type == kSourceText ? kSourceText : kSourceFile;
    (m_type == kSourceText ? m_text : m_file) = text != nullptr ? text : "";
}

std::string CGUISubSkinLightWidget::MakeFilePath(const char* path) const
{
    std::string text = path != nullptr ? path : "";
    if (text.empty())
        return text;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path file(text);
    if (file.is_relative() && !m_skinFolder.empty())
        file = std::filesystem::path(m_skinFolder) / file;
    return file.lexically_normal().string();
}

bool CGUISubSkinLightWidget::MayLoadFile(const std::string& path, Core::IMessageLog* log) const
{
    // Opened to be judged (the reader opens it again by the same rule): a FIFO is refused here
    // without waiting, like a file outside the folders.
    CSkinFileRule::EVerdict verdict = CSkinFileRule::EVerdict::kAllowed;
    const int fd = CSkinFileRule(m_skinFolder, m_skinFolders).Open(path.c_str(), verdict);
    if (fd >= 0)
    {
        ::close(fd);
        return true;
    }
    if (log != nullptr)
    {
        const char* reason = verdict == CSkinFileRule::EVerdict::kOutside
                                 ? ": a nested skin may be loaded only from the skin's own folder or the skin folders"
                             : verdict == CSkinFileRule::EVerdict::kNotRegular ? ": not a regular file"
                                                                               : ": file cannot be read";
        log->Log(Core::kSeverityError, (path + reason).c_str(), 0);
    }
    return false;
}

void CGUISubSkinLightWidget::RestoreParserState(CSkinParser& parser) const
{
    std::unique_ptr<Serialization::ISerializable> state(parser.CreatePublicState(CSkinParser::kStateAll));
    // Parts the element chose not to import are absent: the reader keeps its own.
    state->DeSerializeFrom(m_parserState);
    // The nested skin file is read by the rule of the skin that names it: its own folder is one
    // of the places the file may come from, checked on the file that is opened.
    std::vector<std::string> folders = m_skinFolders;
    if (!m_skinFolder.empty())
        folders.push_back(m_skinFolder);
    parser.SetSkinFolders(folders);
    parser.SetUserDataFolders(m_userDataFolders);
    parser.SetChosenFiles(m_chosenFiles);
    parser.SetConfinedToSkinFolders(true);
    parser.SetSharedBudget(m_budget);
}

void CGUISubSkinLightWidget::SetSource(const char* text, int type, const CModelState* state)
{
    const std::string source = text != nullptr ? text : "";
    const bool same = type == m_type && (type == kSourceText ? source == m_text
                                                             : MakeFilePath(source.c_str()) ==
                                                                   MakeFilePath(m_file.c_str()));
    if (same)
    {
        // Before the first load there is no nested model to take the values: they go with the
        // load instead, or a restored state would be dropped.
        if (state != nullptr && !m_loaded && !m_loadedButDisabled && !source.empty())
            LoadWhenSafe(state);
        else if (state != nullptr)
            LoadState(*state);
        return;
    }
    m_type = type == kSourceText ? kSourceText : kSourceFile;
    (m_type == kSourceText ? m_text : m_file) = source;
    // Never inside the notification that changed the source: the nested skin that is about to go
    // may be the one notifying.
    if (m_loaded || m_loadedButDisabled)
        PostLoad(m_alive, state != nullptr ? std::make_shared<CModelState>(*state) : nullptr, Core::IsScriptRunning());
    else
        LoadWhenSafe(state);
    (m_type == kSourceText ? m_sourceTextChanged : m_sourceFileChanged).Notify();
}

void CGUISubSkinLightWidget::LoadWhenSafe(const CModelState* state)
{
    // Inside a script or an action (the nested skin's own global initialiser as it loads, maybe),
    // a load would take from under it what it runs on: it is posted once that has returned.
    if (!Core::IsScriptRunning())
    {
        Load(state);
        return;
    }
    Core::AfterSkinWork(
        [this, alive = m_alive, kept = state != nullptr ? std::make_shared<CModelState>(*state) : nullptr]
        {
            if (*alive)
                PostLoad(alive, kept, true);
        });
}

void CGUISubSkinLightWidget::PostLoad(const std::shared_ptr<bool>& alive, std::shared_ptr<const CModelState> state,
                                      bool byScript)
{
    if (!*alive)
        return;
    // One load at most waits: it takes the source as it is when it runs, with the state the last
    // request gave, however many requests came before it.
    m_waitingState = std::move(state);
    m_waitingByScript = byScript;
    if (m_loadWaiting)
        return;
    m_loadWaiting = true;
    PostWaitingLoad();
}

void CGUISubSkinLightWidget::PostWaitingLoad()
{
    System::IThreadInvoker* invoker = nullptr;
    if (GUI::IWidget* host = GetHostWidget())
        invoker = &host->GetThreadInvoker();
    else
        invoker = m_data->GetSkinModel().GetThreadInvoker();
    if (invoker != nullptr)
        invoker->InvokeAsync(new CPostedLoad(*this, m_alive), true);
    else
        RunWaitingLoad();
}

void CGUISubSkinLightWidget::RunWaitingLoad()
{
    m_loadWaiting = false;
    const std::shared_ptr<const CModelState> state = std::move(m_waitingState);
    m_waitingState.reset();
    // A load a script asked for is its skin's work: it counts in the skin's share of the thread,
    // so that nested skins whose scripts switch them to another source at every load are stopped
    // with the skin's other scripts rather than reload for ever; once they are stopped, what they
    // asked for is not done.
    const std::shared_ptr<Core::CSkinActivity> skin =
        m_waitingByScript ? m_data->GetSkinModel().GetSkinActivity() : nullptr;
    if (skin != nullptr && skin->IsStopped())
        return;
    if (skin != nullptr)
        skin->BeginScript();
    Load(state.get());
    if (skin != nullptr)
        skin->EndScript();
}

void CGUISubSkinLightWidget::StartCapture()
{
    if (m_parent != nullptr && !m_capturing)
    {
        m_parent->AddCapture(*m_data);
        m_capturing = true;
    }
}

bool CGUISubSkinLightWidget::Load(const CModelState* state)
{
    // A nested skin's load is its skin's work, and bounded in time as the skin's own is.
    const std::shared_ptr<Core::CSkinActivity> skin = m_data->GetSkinModel().GetSkinActivity();
    std::optional<Core::CSkinWorkFrame> work;
    if (skin != nullptr)
        work.emplace(&skin->GetShare());
    CModelState kept;
    if (state == nullptr && (m_loaded || m_loadedButDisabled))
    {
        m_data->GetSkinModel().SaveState(kept);
        state = &kept;
    }
    Layout::ILayoutCell* cell = m_context.rootContainer;
    const bool autoLayout = cell != nullptr && cell->IsAutoLayout();
    if (cell != nullptr)
        cell->SetAutoLayout(false);
    Clear();

    bool result = true;
    const std::string source = GetSource();
    if (!source.empty())
    {
        const int type = m_type;
        const std::string name = type == kSourceText ? std::string("innerVUIML") : MakeFilePath(source.c_str());
        StartCapture();
        bool report = true;
        result = LoadFrom(source, type, state, report);
        if (m_showReport && report && (!result || m_log.GetMessageCount(Core::kSeverityError) > 0))
            ShowSkinLoadingReport(m_log, nullptr, m_showWarnings, m_showInfo, name.c_str());
        m_log.Clear();
        // The declared source again would only fail again.
        if (!result && type == kSourceFile && !m_fallback.empty() && MakeFilePath(m_fallback.c_str()) != name)
        {
            const bool firstReported = report;
            Clear();
            StartCapture();
            result = LoadFrom(m_fallback, kSourceFile, state, report);
            if (m_showReport && !firstReported && (!result || m_log.GetMessageCount(Core::kSeverityError) > 0))
                ShowSkinLoadingReport(m_log, nullptr, m_showWarnings, m_showInfo,
                                      MakeFilePath(m_fallback.c_str()).c_str());
            m_log.Clear();
        }
        if (!result)
            Clear();
    }
    if (cell != nullptr)
        cell->SetAutoLayout(autoLayout);
    m_loadDone = result;
    return result;
}

bool CGUISubSkinLightWidget::LoadFrom(const std::string& text, int type, const CModelState* state, bool& report)
{
    report = true;
    std::string file;
    if (type == kSourceFile)
    {
        file = MakeFilePath(text.c_str());
        // A missing file is not reported: the skin-declared source stands in for it.
        if (!std::filesystem::exists(file))
        {
            report = false;
            return false;
        }
        if (!MayLoadFile(file, &m_log))
            return false;
    }
    else if (type != kSourceText)
    {
        return false;
    }

    if (CNestingScope::IsTooDeep(&m_log))
        return false;
    const CNestingScope nesting;
    m_dataUsed = true;
    CSkinParser parser(&m_log);
    RestoreParserState(parser);
    bool result = false;
    {
        CSkinUILoader loader(&m_log, &parser, this, m_resources, nullptr);
        CSkinUIElementsHandler& handler = loader.GetHandler();
        handler.RestoreState(m_context);
        handler.SetEnableLayout(false);
        result = type == kSourceText ? loader.PreParseString(text.c_str()) : loader.PreParseFile(file.c_str());
        // The model pass goes over the document once more: only what the full pass builds stays
        // charged to the enclosing skin's budget.
        if (m_budget)
            m_budget->Release(parser.GetBudgetAccount()->GetUse());
        if (result && m_parent != nullptr)
        {
            CSharedObjectNames shared;
            result = ShareAllObjectsByReference(m_data->GetSkinModel(), m_parent->GetSkinModel(),
                                                &m_data->GetSkinModel().GetReferencedIds(), &shared);
            // An enclosing object that goes (its collection item removed) leaves the nested skin
            // too, and one that comes under a name the nested skin refers to joins it.
            FollowSourceRemovals(m_data->GetSkinModel(), m_parent->GetSkinModel(), shared);
            FollowParent(true);
        }
        if (result)
        {
            RestoreParserState(parser);
            result = type == kSourceText ? loader.LoadString(text.c_str(), state) : loader.LoadFile(file.c_str(), state);
            if (m_budget)
                m_heldUse.Add(parser.GetBudgetAccount()->GetUse());
        }
        parser.ResetElementHandlers();
    }
    if (result)
    {
        ISkinModel& model = m_data->GetSkinModel();
        model.SetEnabled(m_parent == nullptr || m_parent->GetSkinModel().IsEnabled());
        if (model.IsEnabled())
        {
            m_loaded = true;
            m_loadedEvent.Notify();
        }
        else
        {
            m_loadedButDisabled = true;
        }
    }
    return result;
}

bool CGUISubSkinLightWidget::PreParse(const char* text, int type, Core::IMessageLog* log)
{
    Clear();
    InitSource(text, type);
    const std::string source = GetSource();
    if (source.empty())
        return true;
    std::string file;
    if (m_type == kSourceFile)
    {
        file = MakeFilePath(source.c_str());
        // Refused with its Error, which the enclosing report shows; the enclosing skin itself is
        // not the worse for it, and the load refuses the file again.
        if (std::filesystem::exists(file) && !MayLoadFile(file, log))
            return true;
    }
    if (CNestingScope::IsTooDeep(log))
        return true;
    const CNestingScope nesting;
    m_dataUsed = true;
    CSkinParser parser(log);
    RestoreParserState(parser);
    bool result = false;
    {
        CSkinUILoader loader(log, &parser, this, m_resources, nullptr);
        loader.GetHandler().RestoreState(m_context);
        result = m_type == kSourceText ? loader.PreParseString(source.c_str()) : loader.PreParseFile(file.c_str());
        parser.ResetElementHandlers();
    }
    return result;
}

void CGUISubSkinLightWidget::Clear()
{
    Disconnect();
    if (m_budget)
        m_budget->Release(m_heldUse);
    m_heldUse = {};
    // The nested skin's background goes with its content, once nothing draws it.
    std::unique_ptr<Graphics::I2DGraphics> background = std::move(m_background);
    SetEmptyBackground();
    m_retired.Retire(new Core::TDeleteLater<Graphics::I2DGraphics>(background.release()), GetRetireInvoker());
    m_loadedButDisabled = false;
    m_loadDone = false;
    if (m_loaded)
    {
        m_loaded = false;
        m_loadedEvent.Notify();
    }
}

void CGUISubSkinLightWidget::Disconnect()
{
    if (m_capturing)
    {
        m_parent->RemoveCapture(*m_data);
        m_capturing = false;
    }
    FollowParent(false);
    if (!m_dataUsed)
    {
        m_data->Release();
        return;
    }
    // Whatever runs from the nested skin now (its script that changed a count or a source, the
    // trigger, timer or action that ran it, a draw of its widgets) stands on it: its content is
    // taken out of everything now and destroyed once nothing runs from it.
    std::unique_ptr<CGUISkinData> old = std::exchange(m_data, MakeSkinData());
    m_dataUsed = false;
    old->GetSkinModel().GetPersistentChangeEvent().DetachListener(&m_onPersistentChange);
    old->Disconnect();
    m_retired.Retire(new Core::TDeleteLater<CGUISkinData>(old.release()), GetRetireInvoker());
}

void CGUISubSkinLightWidget::FollowParent(bool follow)
{
    if (m_parent == nullptr || follow == m_followingParent)
        return;
    auto& added = m_parent->GetSkinModel().GetObjects().GetObjectAddedEventProvider();
    if (follow)
        added.AddListener(m_onParentAdded);
    else
        added.DetachListener(&m_onParentAdded);
    m_followingParent = follow;
}

void CGUISubSkinLightWidget::OnParentObjectAdded(IConstSkinDynamicObjectsDictionary::Entry& entry)
{
    ShareAddedObject(m_data->GetSkinModel(), m_parent->GetSkinModel(), entry.name, entry.object,
                     &m_data->GetSkinModel().GetReferencedIds());
}

void CGUISubSkinLightWidget::SaveState(CModelState& state) const
{
    m_data->GetSkinModel().SaveState(state);
}

void CGUISubSkinLightWidget::LoadState(const CModelState& state)
{
    m_data->GetSkinModel().LoadState(state, false);
}

void CGUISubSkinLightWidget::OnParentEnable()
{
    if (m_parent == nullptr)
        return;
    ISkinModel& model = m_data->GetSkinModel();
    model.SetEnabled(m_parent->GetSkinModel().IsEnabled());
    if (m_loadedButDisabled && model.IsEnabled())
    {
        m_loadedButDisabled = false;
        m_loaded = true;
        m_loadedEvent.Notify();
    }
}

} // namespace Velto::AppEngine
