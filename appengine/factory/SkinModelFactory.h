#pragma once

// Builds the objects of a skin model from the MODEL section of a skin document. The factory reads
// no XML itself: it registers one handler per model element on a skin reader and lets the reader
// run over the document, twice.
//
// The pre-parse pass only records, in the model's referenced-identifier set, every identifier the
// document names (link ends, formula inputs, trigger events, group members, persistent and exposed
// objects). The build pass then creates an object only when its identifier is referenced, so a
// model file yields exactly the objects its skin uses. Without a pre-parse pass of its own the
// build pass references "*", and every object is built.
//
// No handler resolves a reference while the document is read: each queues connect commands, and
// the end of MODEL runs them once every object exists, in this fixed order: pre-link commands,
// script model, persistent and exposed objects, collection counts, links, post-build commands;
// then the pending state is loaded and the model enabled. Declaration order does not matter.
//
//     CSkinParser parser(&log);
//     CSkinModelFactory factory(&log, &parser, &model, nullptr);
//     factory.PreParseAndParseFile("/skins/main.xml", true);
//
// Every handler answers a bool; the reader ANDs them and a failed pass logs
// "Fatal error: model parsing failed". What was created stays in the model.
//
// Threads: the thread that loads the skin; no locks.

#include "appengine/collections/CollectionLog.h"
#include "appengine/model/SkinModelExposure.h"
#include "core/CharString.h"
#include "core/NamedAttributes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velto::Core
{
class ICommand;
class IEnable;
class IMessageLog;
class IRefreshTime;
template <class R> class TIReturnCommand;
} // namespace Velto::Core

namespace Velto::Core
{
class ICapture;
}

namespace Velto::DataModel
{
class IReverse;
class IObjectInfo;
namespace Objects
{
class IParamInfo;
class CParamValueToText;
} // namespace Objects
} // namespace Velto::DataModel

namespace Velto::AppEngine
{

class CForEachSkinCollection;
class CModelState;
class CSkinCollection;
class CSkinCollectionBase;
class CSkinParser;
class ISkinCollectionItemFactory;
class ICustomActionFactory;
class CCustomActionType;
class IAppScriptEngine;
class IAppScriptEngineFactory;
class IScriptLoader;
class ISkinModel;
class ISkinDynamicObjectsDictionary;

class CSkinModelFactory
{
public:
    // Every argument is borrowed and must outlive the factory; outerModel may be null.
    CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* model, ISkinModel* outerModel);
    virtual ~CSkinModelFactory();

    CSkinModelFactory(const CSkinModelFactory&) = delete;
    CSkinModelFactory& operator=(const CSkinModelFactory&) = delete;

    // Passes. The text forms read a whole document held in memory.
    bool PreParseAndParseFile(const char* path, bool preParse);
    bool PreParseAndParseText(const char* text, bool preParse);
    bool PreParseFile(const char* path);
    bool PreParseText(const char* text);

    // Pieces that a user-interface skin combines into its own passes.
    void RegisterPreParseHandlers();
    void RegisterBuildHandlers();
    void ExportVariablesToParser();
    bool OnPreParseModelStart(const Containers::IConstNamedAttributes& attributes);
    bool ReadRootAttributes(const Containers::IConstNamedAttributes& attributes, bool dynamic);
    bool OnModelEnd();
    void Reset();

    void SetOuterModel(ISkinModel* outer);
    void SetVariable(const char* name, const char* value) { m_variables.SetValue(name, value); }
    const Containers::CNamedAttributes& GetVariables() const { return m_variables; }
    // Borrowed; loaded into the model at the end of MODEL when set.
    void SetPendingState(const CModelState* state) { m_pendingState = state; }
    void SetUserInterfaceCapture(Core::ICapture* capture) { m_userInterfaceCapture = capture; }

    // The factory is refused (and deleted when owned) when the type is empty or already taken.
    bool RegisterCustomActionFactory(const char* type, ICustomActionFactory* factory, bool owned);
    bool UnregisterCustomActionFactory(const char* type);

    // What custom action types need of the factory while they build and connect their actions.
    Core::IMessageLog* GetMessageLog() const { return m_log; }
    // The reader of the skin being built (its folders and the places its files may come from).
    const CSkinParser* GetParser() const { return m_parser; }
    ISkinModel& GetTargetModel() const { return *m_model; }
    const ISkinModelExposure* GetReferencedIds() const;
    bool IsIdentifierReferenced(const char* id) const { return IsReferenced(id); }
    void AddReferencedIdentifier(const char* id);
    // The command a skin's action runs, as the model runs it (CSkinActionCommand): the skin busy
    // while it runs, a chain that leads back to it refused. Declared here, at the current line.
    Core::ICommand* GuardActionCommand(const char* id, Core::ICommand* command, std::int32_t owned);

    // Forward to the outer model when there is one, else to the target model.
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory);
    // The program's one script engine factory (borrowed; null: none), which the program that
    // links the scripting layer installs once: every factory made from then on without an outer
    // model hands it to its target model. Any thread.
    static void SetApplicationScriptEngineFactory(IAppScriptEngineFactory* factory);
    static IAppScriptEngineFactory* GetApplicationScriptEngineFactory();
    IAppScriptEngine* GetScriptEngine();
    IAppScriptEngine* PeekScriptEngine() const;

    static const char* GetVersion() { return "2.0"; }

    // Attribute readers shared with the user-interface elements.
    bool ReadParamInfo(DataModel::Objects::IParamInfo& description,
                       const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadObjectInfo(DataModel::IObjectInfo& description,
                        const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadValueFormat(DataModel::Objects::CParamValueToText& converter,
                         const Containers::IConstNamedAttributes& attributes);
    bool ExposeEnabledParam(Core::IEnable& object, const Containers::IConstNamedAttributes& attributes,
                            const char* prefix);
    bool ExposeReverseParam(DataModel::IReverse& object, const Containers::IConstNamedAttributes& attributes,
                            const char* prefix);
    bool ExposeRefreshTimeParam(Core::IRefreshTime& object,
                                const Containers::IConstNamedAttributes& attributes,
                                const char* attributeName);
    bool ReadLinkEnds(const Containers::IConstNamedAttributes& attributes, Core::CCharString& from,
                      Core::CCharString& to);
    bool ReadConnectionEnds(const Containers::IConstNamedAttributes& attributes, Core::CCharString& first,
                            Core::CCharString& second);
    // Null set: the referenced identifiers.
    void AddIdentifierList(const char* text, ISkinModelExposure* set = nullptr);
    void ApplyPersistenceFlags(const char* id, const Containers::IConstNamedAttributes& attributes);
    void AddPersistentId(const char* id) { m_persistentIds.Add(id); }
    void RecordObjectReference(const Containers::IConstNamedAttributes& attributes, const char* name);

    // Hand an item factory (owned from the call on) to the COLLECTION, or the FOREACH, whose start
    // was handled last and which has none yet; with none waiting the factory is deleted. The
    // user-interface elements make their own item factories at the ends of those elements.
    bool SetCollectionItemFactory(ISkinCollectionItemFactory* factory);
    bool SetForEachItemFactory(ISkinCollectionItemFactory* factory);
    // The build-pass starts of COLLECTION and FOREACH, for the user-interface elements, which end
    // those elements with item factories of their own.
    bool StartCollection(const Containers::IConstNamedAttributes& attributes) { return OnCollectionStart(attributes); }
    bool StartForEach(const Containers::IConstNamedAttributes& attributes) { return OnForEachStart(attributes); }
    // The log that collections made by this factory report to while it lives.
    CCollectionLog MakeCollectionLog(ISkinModel* model) const { return CCollectionLog(m_loadLog, model); }

    // The text is a new[] buffer the caller frees; stays null for an empty file. Files above
    // kMaxTextFileSize are refused.
    static bool LoadTextFile(const char* path, char*& text, Core::IMessageLog* log);
    static bool IsQuotedLiteral(const char* text);

    // Bounds on what a skin may ask for.
    static constexpr long kMaxTextFileSize = 4L * 1024 * 1024;

    const CSkinModelExposure& GetPersistentIds() const { return m_persistentIds; }
    bool IsPreParsed() const { return m_preParsed; }
    // Set by ReadRootAttributes: the document builds its model only (a collection item that is
    // precompiled), no user interface.
    bool IsModelOnly() const { return m_dynamicBuild; }
    // Where deferred bindings look their identifiers up: the outer model's objects for a nested
    // skin, else the model's own.
    ISkinDynamicObjectsDictionary* GetObjectFinder() const { return m_objects; }
    // A deferred binding of the user interface, run with the model's links.
    void AddLinkCommand(Core::TIReturnCommand<bool>* command) { QueueLink(command); }
    std::size_t GetLinkCommandCount() const { return m_linkCommands.size(); }
    // Hooks the owner may fill; run at the end of MODEL.
    void AddPreLinkCommand(Core::TIReturnCommand<bool>* command);
    void AddPostBuildCommand(Core::TIReturnCommand<bool>* command);

    // Split at every ';': two in a row give an empty piece; null or "" give none.
    static std::vector<std::string> SplitList(const char* text);

private:
    using Attributes = Containers::IConstNamedAttributes;
    using Handler = bool (CSkinModelFactory::*)(const Attributes&);

    void RegisterStart(const char* element, Handler handler);
    bool RunPreParse(const char* document, bool isText);
    bool RunBuild(const char* document, bool isText);
    void TakeModelDictionaries();
    bool RunList(std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>>& list);
    // Runs the link commands and tells the model what each bound.
    bool RunLinkList();
    void QueueLink(Core::TIReturnCommand<bool>* command);
    bool IsReferenced(const char* name) const;
    bool IsReferenced(const std::string& name) const { return IsReferenced(name.c_str()); }
    bool IsIdReferenced(const char* id, const char* prefix, const char* suffix) const;
    void Log(int severity, const std::string& text);
    // "<type>: unkown action type", followed by where the ACTION stands (" (line 12 of x.xml)").
    void LogUnknownActionType(const char* type);
    // The element's "id"; null, with the error "Cannot create <what>, id field is empty.", when it
    // has none.
    const char* RequiredId(const Containers::IConstNamedAttributes& attributes, const char* what);
    ISkinModel& ScriptModel() const;
    IScriptLoader* GetScriptLoader();
    template <class TFormulaObject> void QueueFormulaInputs(TFormulaObject& object);

    // Pre-parse handlers.
    bool PreModel(const Attributes& a);
    bool PreSingleLink(const Attributes& a);
    bool PreMultiLink(const Attributes& a);
    bool PreConnection(const Attributes& a);
    bool PreMarked(const Attributes& a);
    bool PreFunctionInvokeAction(const Attributes& a);
    bool PreAction(const Attributes& a);
    bool PreActionTrigger(const Attributes& a);
    bool PreParamSource(const Attributes& a);
    bool PreCurveValueParam(const Attributes& a);
    bool PreSurfaceFromCurve(const Attributes& a);
    bool PreSurfaceValueParam(const Attributes& a);
    bool PreFormulaParam(const Attributes& a);
    bool PreFormulaCurve(const Attributes& a);
    bool PreFormulaSurface(const Attributes& a);
    bool PreIdentifierLists(const Attributes& a);
    bool PreGroup(const Attributes& a);
    bool PreScript(const Attributes& a);
    bool PreCollectionStart(const Attributes& a);
    bool PreCollectionEnd();
    bool PreForEachEnd();
    bool ReplayRecordedContent(bool forEach);

    // Build handlers.
    bool OnModelStart(const Attributes& a);
    bool OnParamLink(const Attributes& a);
    bool OnParamToStringLink(const Attributes& a);
    bool OnParamMultiLink(const Attributes& a);
    bool OnParamConnection(const Attributes& a);
    bool OnCurveLink(const Attributes& a);
    bool OnSurfaceLink(const Attributes& a);
    bool OnCurveMultiLink(const Attributes& a);
    bool OnStringLink(const Attributes& a);
    bool OnStringMultiLink(const Attributes& a);
    bool OnParamAnimatedLink(const Attributes& a);
    bool OnPropertyLink(const Attributes& a);
    bool OnParam(const Attributes& a);
    bool OnFormulaParam(const Attributes& a);
    bool OnParamAnimator(const Attributes& a);
    bool OnCurve(const Attributes& a);
    bool OnFormulaCurve(const Attributes& a);
    bool OnCurveFromParamOverTime(const Attributes& a);
    bool OnCurveValueParam(const Attributes& a);
    bool OnSurface(const Attributes& a);
    bool OnFormulaSurface(const Attributes& a);
    bool OnSurfaceFromCurveOverTime(const Attributes& a);
    bool OnSurfaceValueParam(const Attributes& a);
    bool OnString(const Attributes& a);
    bool OnFunctionInvokeAction(const Attributes& a);
    bool OnAction(const Attributes& a);
    bool OnActionTrigger(const Attributes& a);
    bool OnTimer(const Attributes& a);
    bool OnProperty(const Attributes& a);
    bool OnPersistentObjects(const Attributes& a);
    bool OnExposedObjects(const Attributes& a);
    bool OnGroup(const Attributes& a);
    bool OnScript(const Attributes& a);
    bool OnCollectionStart(const Attributes& a);
    bool OnCollectionEnd();
    bool OnForEachStart(const Attributes& a);
    bool OnForEachEnd();
    bool EndCollectionContent(bool forEach);

    template <class Link, class Source, class Target> bool MakeSingleLink(const Attributes& a, Link*& link);
    template <class Link, class Source, class Target> bool ReadMultiLinkEnds(Link& link, const Attributes& a);
    template <class Link> Link* MakeLinkObject();

    const CModelState* m_pendingState = nullptr;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> m_preLinkCommands;
    std::vector<CSkinCollectionBase*> m_precompileCollections; // owned by the model
    std::vector<std::unique_ptr<Core::ICommand>> m_countCommands;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> m_linkCommands;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> m_postBuildCommands;
    CSkinModelExposure m_persistentIds;
    Core::IMessageLog* m_log;
    CSkinParser* m_parser;
    ISkinModel* m_model;
    ISkinModel* m_outerModel;
    ISkinDynamicObjectsDictionary* m_objects = nullptr;
    CSkinModelExposure* m_referencedIds = nullptr;
    CSkinModelExposure* m_exposedIds = nullptr;
    bool m_preParsed = false;
    // Waiting for their item factories; owned by the model.
    CForEachSkinCollection* m_pendingForEach = nullptr;
    CSkinCollection* m_pendingCollection = nullptr;
    Containers::CNamedAttributes m_variables;
    std::map<std::string, int> m_scriptSectionCounts;
    std::unordered_map<std::string, std::unique_ptr<CCustomActionType>> m_customActionFactories;
    Core::ICapture* m_userInterfaceCapture = nullptr;
    bool m_dynamicBuild = false;
    // Holds the log while this factory lives; emptied by the destructor.
    CLoadLogCell m_loadLog;
};

} // namespace Velto::AppEngine
