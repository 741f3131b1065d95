/*
 * Turns a skin document into the objects of a model by running one parser over it twice. The
 * pre-parse handlers create no objects; they gather the ids that links, formulas, actions and
 * lists mention into the referenced set. The build pass swaps in a second set of handlers, and
 * what must wait for the whole document is queued as commands. The end of MODEL drains those
 * queues in a fixed order: pre-link, collection counts, links, post-build. A nested skin works on
 * the dictionaries and script engine of its outer model.
 */
#include "appengine/factory/SkinModelFactory.h"

#include "appengine/collections/SkinCollection.h"
#include "appengine/factory/CustomActionFactory.h"
#include "appengine/factory/CustomActionType.h"
#include "appengine/factory/FormulaReferences.h"
#include "appengine/factory/SkinActionCommand.h"
#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "core/Ownership.h"
#include "core/RegularFile.h"
#include "datamodel/ModelState.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "math/formula/FormulaCompiler.h"

#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace Velto::AppEngine
{

namespace
{
// Application-wide default, borrowed and never deleted here; null means no default. The release
// store pairs with the acquire load, so a thread that reads the pointer also sees the factory
// object as it was when it was set.
std::atomic<IAppScriptEngineFactory*> g_applicationScriptEngines{nullptr};
} // namespace

void CSkinModelFactory::SetApplicationScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    g_applicationScriptEngines.store(factory, std::memory_order_release);
}

IAppScriptEngineFactory* CSkinModelFactory::GetApplicationScriptEngineFactory()
{
    return g_applicationScriptEngines.load(std::memory_order_acquire);
}

using Containers::AttributeEquals;
using Containers::IConstNamedAttributes;

// ---------------------------------------------------------------------------------------------
// Custom action factories

// ---------------------------------------------------------------------------------------------
// Construction

CSkinModelFactory::CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* model,
                                     ISkinModel* outerModel)
    : m_log(log), m_parser(parser), m_model(model), m_outerModel(outerModel),
      m_loadLog(std::make_shared<Core::IMessageLog*>(log))
{
    // Must come before any handler runs: the handlers use m_objects, m_referencedIds and
    // m_exposedIds without taking them from a model themselves.
    TakeModelDictionaries();
    if (m_outerModel == nullptr && m_model != nullptr)
    {
        // Only an outermost model gets the application's engine factory. A nested skin reaches its
        // engine through ScriptModel, which picks the outer model.
        if (IAppScriptEngineFactory* engines = GetApplicationScriptEngineFactory())
            m_model->SetScriptEngineFactory(engines);
    }
    // The parser's variables are copied so that ExportVariablesToParser can set them again before
    // each pass, together with the ones added here.
    if (m_parser != nullptr)
        m_variables.CopyFrom(m_parser->GetVariables());
    // DBL_MAX printed with "%f" has 309 digits before the point and 6 after it, so 316 characters
    // and the terminator: 317 bytes, within the 400.
    char largest[400];
    std::snprintf(largest, sizeof(largest), "%f", DBL_MAX);
    m_variables.SetValue("_PARAM_MAX_", largest);
    // Does nothing without a parser. RunPreParse and RunBuild each reset the handlers and register
    // their own set again.
    RegisterBuildHandlers();
}

CSkinModelFactory::~CSkinModelFactory()
{
    // Collections outlive their load; from now on they report to their model's log.
    *m_loadLog = nullptr;
    // Drops queued commands and the collection pointers before the action types go. Those types
    // were constructed with a pointer to this factory, so they are cleared while its members still
    // exist.
    Reset();
    m_customActionFactories.clear();
}

void CSkinModelFactory::TakeModelDictionaries()
{
    // The outer model wins when there is one, so ids used in a nested skin are looked up and
    // recorded beside those of the skin around it. With neither model the three pointers keep
    // their former values.
    ISkinModel* source = m_outerModel != nullptr ? m_outerModel : m_model;
    if (source == nullptr)
        return;
    m_objects = &source->GetObjects();
    m_referencedIds = &source->GetReferencedIds();
    m_exposedIds = &source->GetExposedIds();
}

void CSkinModelFactory::SetOuterModel(ISkinModel* outer)
{
    // The dictionary pointers depend on m_outerModel and must be taken again after every change of
    // it; passing null goes back to the model's own dictionaries.
    m_outerModel = outer;
    TakeModelDictionaries();
}

// ---------------------------------------------------------------------------------------------
// Passes

bool CSkinModelFactory::RunPreParse(const char* document, bool isText)
{
    // Both passes share one parser, so the handlers of the previous pass are removed first;
    // otherwise build handlers would stay active for elements that the pre-parse set does not
    // replace.
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    Log(Core::kSeverityInfo, "Pre-Parsing the model...");
    RegisterPreParseHandlers();
    ExportVariablesToParser();
    return isText ? m_parser->ParseText(document) : m_parser->ParseFile(document);
}

bool CSkinModelFactory::RunBuild(const char* document, bool isText)
{
    Log(Core::kSeverityInfo, "Parsing the model...");
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    RegisterBuildHandlers();
    // Exported again for this pass, so the build starts from the same m_variables entries as the
    // pre-parse did, whatever the parser's own variables became in between.
    ExportVariablesToParser();
    const bool parsed = isText ? m_parser->ParseText(document) : m_parser->ParseFile(document);
    if (!parsed)
        Log(Core::kSeverityError, "Fatal error: model parsing failed");
    return parsed;
}

bool CSkinModelFactory::PreParseAndParseFile(const char* path, bool preParse)
{
    // Three ways through: a first call with preParse runs both passes; a call after a successful
    // PreParseFile goes straight to the build; a call without preParse builds only. A failed
    // pre-parse ends the load before anything is built.
    if (m_preParsed || !preParse)
    {
        // No pre-parse happens in this call, so "*" goes into the set in place of the ids that one
        // would have collected here.
        m_referencedIds->Add("*");
    }
    else
    {
        m_preParsed = RunPreParse(path, false);
        if (!m_preParsed)
        {
            Log(Core::kSeverityError, "Fatal error: model parsing failed");
            return false;
        }
    }
    return RunBuild(path, false);
}

bool CSkinModelFactory::PreParseAndParseText(const char* text, bool preParse)
{
    // Follows the same choice as PreParseAndParseFile for a document held in memory; the true
    // passed to both passes selects ParseText.
    if (m_preParsed || !preParse)
    {
        m_referencedIds->Add("*");
    }
    else
    {
        const bool parsed = RunPreParse(text, true);
        m_preParsed = preParse;
        if (!parsed)
        {
            Log(Core::kSeverityError, "Fatal error: model parsing failed");
            return false;
        }
    }
    m_preParsed = preParse;
    return RunBuild(text, true);
}

bool CSkinModelFactory::PreParseFile(const char* path)
{
    // The result is remembered, so a later PreParseAndParseFile or PreParseAndParseText does not
    // repeat the pass. Reset clears it at the end of MODEL.
    m_preParsed = RunPreParse(path, false);
    return m_preParsed;
}

bool CSkinModelFactory::PreParseText(const char* text)
{
    m_preParsed = RunPreParse(text, true);
    return m_preParsed;
}

void CSkinModelFactory::ExportVariablesToParser()
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_variables.GetNames());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> values(m_variables.GetValues());
    // The two iterators advance in step and only the names are tested for the end, so both must
    // list the same entries in the same order.
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd(); names->GoToNext(), values->GoToNext())
        m_parser->SetVariable(names->GetValue(), values->GetValue());
}

// ---------------------------------------------------------------------------------------------
// Handler registration

void CSkinModelFactory::RegisterStart(const char* element, Handler handler)
{
    // The handler calls back into this factory through the pointer it is given, so the factory has
    // to outlive every parse that uses it.
    m_parser->SetElementStartHandler(
        element,
        new Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>(this, handler));
}

void CSkinModelFactory::RegisterPreParseHandlers()
{
    // Elements are grouped by the attributes in which they name other objects, so several element
    // names share a handler.
    RegisterStart("MODEL", &CSkinModelFactory::PreModel);
    for (const char* element : {"PARAM_LINK", "PARAM_TO_STRING_LINK", "CURVE_LINK", "SURFACE_LINK",
                                "STRING_LINK", "PARAM_ANIMATED_LINK", "PROPERTY_LINK"})
        RegisterStart(element, &CSkinModelFactory::PreSingleLink);
    for (const char* element : {"PARAM_MULTI_LINK", "CURVE_MULTI_LINK", "STRING_MULTI_LINK"})
        RegisterStart(element, &CSkinModelFactory::PreMultiLink);
    RegisterStart("PARAM_CONNECTION", &CSkinModelFactory::PreConnection);
    // These elements are recorded only under their own id, and only when marked persistent or
    // exposed.
    for (const char* element : {"PARAM", "CURVE", "SURFACE", "STRING", "PROPERTY"})
        RegisterStart(element, &CSkinModelFactory::PreMarked);
    RegisterStart("FUNCTION_INVOKE_ACTION", &CSkinModelFactory::PreFunctionInvokeAction);
    RegisterStart("ACTION", &CSkinModelFactory::PreAction);
    RegisterStart("ACTION_TRIGGER", &CSkinModelFactory::PreActionTrigger);
    RegisterStart("PARAM_ANIMATOR", &CSkinModelFactory::PreParamSource);
    RegisterStart("CURVE_FROM_PARAM_OVER_TIME", &CSkinModelFactory::PreParamSource);
    RegisterStart("CURVE_VALUE_PARAM", &CSkinModelFactory::PreCurveValueParam);
    RegisterStart("SURFACE_FROM_CURVE_OVER_TIME", &CSkinModelFactory::PreSurfaceFromCurve);
    RegisterStart("SURFACE_VALUE_PARAM", &CSkinModelFactory::PreSurfaceValueParam);
    RegisterStart("FORMULA_PARAM", &CSkinModelFactory::PreFormulaParam);
    RegisterStart("FORMULA_CURVE", &CSkinModelFactory::PreFormulaCurve);
    RegisterStart("FORMULA_SURFACE", &CSkinModelFactory::PreFormulaSurface);
    for (const char* element : {"PERSISTENT_PARAMS", "PERSISTENT_OBJECTS", "EXPOSED_OBJECTS"})
        RegisterStart(element, &CSkinModelFactory::PreIdentifierLists);
    // COLLECTION and FOREACH start alike, by recording their content, but end differently: a
    // FOREACH also sets one item variable for each collection it walks.
    RegisterStart("COLLECTION", &CSkinModelFactory::PreCollectionStart);
    RegisterStart("FOREACH", &CSkinModelFactory::PreCollectionStart);
    m_parser->SetElementEndHandler("COLLECTION", new Core::TReturnCommand<CSkinModelFactory, bool>(
                                                     this, &CSkinModelFactory::PreCollectionEnd));
    m_parser->SetElementEndHandler("FOREACH", new Core::TReturnCommand<CSkinModelFactory, bool>(
                                                  this, &CSkinModelFactory::PreForEachEnd));
    RegisterStart("GROUP", &CSkinModelFactory::PreGroup);
    RegisterStart("SCRIPT", &CSkinModelFactory::PreScript);
}

void CSkinModelFactory::RegisterBuildHandlers()
{
    // The constructor calls this even when it was given no parser.
    if (m_parser == nullptr)
        return;
    RegisterStart("MODEL", &CSkinModelFactory::OnModelStart);
    m_parser->SetElementEndHandler(
        "MODEL", new Core::TReturnCommand<CSkinModelFactory, bool>(this, &CSkinModelFactory::OnModelEnd));
    RegisterStart("PARAM_LINK", &CSkinModelFactory::OnParamLink);
    RegisterStart("PARAM_TO_STRING_LINK", &CSkinModelFactory::OnParamToStringLink);
    RegisterStart("PARAM_MULTI_LINK", &CSkinModelFactory::OnParamMultiLink);
    RegisterStart("PARAM_CONNECTION", &CSkinModelFactory::OnParamConnection);
    RegisterStart("CURVE_LINK", &CSkinModelFactory::OnCurveLink);
    RegisterStart("SURFACE_LINK", &CSkinModelFactory::OnSurfaceLink);
    RegisterStart("CURVE_MULTI_LINK", &CSkinModelFactory::OnCurveMultiLink);
    RegisterStart("STRING_LINK", &CSkinModelFactory::OnStringLink);
    RegisterStart("STRING_MULTI_LINK", &CSkinModelFactory::OnStringMultiLink);
    RegisterStart("PARAM_ANIMATED_LINK", &CSkinModelFactory::OnParamAnimatedLink);
    RegisterStart("PROPERTY_LINK", &CSkinModelFactory::OnPropertyLink);
    RegisterStart("PARAM", &CSkinModelFactory::OnParam);
    RegisterStart("FORMULA_PARAM", &CSkinModelFactory::OnFormulaParam);
    RegisterStart("PARAM_ANIMATOR", &CSkinModelFactory::OnParamAnimator);
    RegisterStart("CURVE", &CSkinModelFactory::OnCurve);
    RegisterStart("FORMULA_CURVE", &CSkinModelFactory::OnFormulaCurve);
    RegisterStart("CURVE_FROM_PARAM_OVER_TIME", &CSkinModelFactory::OnCurveFromParamOverTime);
    RegisterStart("CURVE_VALUE_PARAM", &CSkinModelFactory::OnCurveValueParam);
    RegisterStart("SURFACE", &CSkinModelFactory::OnSurface);
    RegisterStart("FORMULA_SURFACE", &CSkinModelFactory::OnFormulaSurface);
    RegisterStart("SURFACE_FROM_CURVE_OVER_TIME", &CSkinModelFactory::OnSurfaceFromCurveOverTime);
    RegisterStart("SURFACE_VALUE_PARAM", &CSkinModelFactory::OnSurfaceValueParam);
    RegisterStart("STRING", &CSkinModelFactory::OnString);
    RegisterStart("FUNCTION_INVOKE_ACTION", &CSkinModelFactory::OnFunctionInvokeAction);
    RegisterStart("ACTION", &CSkinModelFactory::OnAction);
    RegisterStart("ACTION_TRIGGER", &CSkinModelFactory::OnActionTrigger);
    RegisterStart("TIMER", &CSkinModelFactory::OnTimer);
    RegisterStart("PROPERTY", &CSkinModelFactory::OnProperty);
    // Both spellings lead to the same handler, so they behave the same in the build pass.
    RegisterStart("PERSISTENT_PARAMS", &CSkinModelFactory::OnPersistentObjects);
    RegisterStart("PERSISTENT_OBJECTS", &CSkinModelFactory::OnPersistentObjects);
    RegisterStart("EXPOSED_OBJECTS", &CSkinModelFactory::OnExposedObjects);
    RegisterStart("COLLECTION", &CSkinModelFactory::OnCollectionStart);
    m_parser->SetElementEndHandler("COLLECTION", new Core::TReturnCommand<CSkinModelFactory, bool>(
                                                     this, &CSkinModelFactory::OnCollectionEnd));
    RegisterStart("FOREACH", &CSkinModelFactory::OnForEachStart);
    m_parser->SetElementEndHandler(
        "FOREACH", new Core::TReturnCommand<CSkinModelFactory, bool>(this, &CSkinModelFactory::OnForEachEnd));
    RegisterStart("GROUP", &CSkinModelFactory::OnGroup);
    RegisterStart("SCRIPT", &CSkinModelFactory::OnScript);
}

// ---------------------------------------------------------------------------------------------
// End of MODEL

bool CSkinModelFactory::RunList(std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>>& list)
{
    // Every command runs even after one has failed: Execute stands on the left of &&, so an
    // earlier false cannot skip it. An empty list gives true.
    bool result = true;
    // A command may queue more (a collection binding its items): walk by index.
    for (std::size_t i = 0; i < list.size(); ++i)
        result = list[i]->Execute() && result;
    list.clear();
    return result;
}

// The objects of a collection item leave the dictionary, and are destroyed, when the count goes
// down; what was bound to one of them must let go of it first. The model that holds the bound
// link or object hears of it.
bool CSkinModelFactory::RunLinkList()
{
    // Works as RunList does, with one more step after each command that succeeded: a command that
    // knows its binding has it registered with the model.
    bool result = true;
    for (std::size_t i = 0; i < m_linkCommands.size(); ++i)
    {
        // The reference is to the command itself, not to its slot in the vector, so it stays valid
        // if Execute queues another link and the vector reallocates.
        Core::TIReturnCommand<bool>& command = *m_linkCommands[i];
        const bool ran = command.Execute();
        result = ran && result;
        // A link that failed has bound nothing to register, and without a dictionary there is no
        // entry to watch.
        if (!ran || m_objects == nullptr)
            continue;
        if (auto* bound = dynamic_cast<const IConnectBinding*>(&command))
        {
            IConnectBinding::CBinding binding = bound->GetBinding();
            // The dictionary may be the outer model's, but the binding is kept by m_model. The
            // release function is moved out of the local binding, which is not used afterwards.
            if (binding.entry != nullptr)
                m_model->AddBinding(*m_objects, binding.entry, binding.dependent, std::move(binding.release));
        }
    }
    m_linkCommands.clear();
    return result;
}

namespace
{

template <class Visit> void ForEachEntry(ISkinDynamicObjectsDictionary& dictionary, Visit visit)
{
    // Entries are copied to a local list before the first visit, so visit may add to a dictionary
    // without disturbing the walk. The object pointers are borrowed: visit must not destroy an
    // object that comes later in the list.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(dictionary.GetNames());
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(dictionary.GetObjects());
    std::vector<std::pair<std::string, Runtime::IDynamicObject*>> entries;
    for (names->GoToFirst(), objects->GoToFirst(); !names->IsEnd() && !objects->IsEnd();
         names->GoToNext(), objects->GoToNext())
        entries.emplace_back(names->GetValue(), &objects->GetValue());
    for (auto& [name, object] : entries)
        visit(name.c_str(), object);
}

} // namespace

bool CSkinModelFactory::OnModelEnd()
{
    // Collects the outcome of the steps below. Most of them go on after a failure, so one load can
    // report several problems; setting the collection counts is the step that is skipped.
    bool result = true;
    if (m_outerModel != nullptr)
    {
        // Done before any queue runs, because m_objects is the outer dictionary here and links
        // look there. A refused id makes the result false, but the remaining objects are still
        // added.
        ISkinDynamicObjectsDictionary& outer = m_outerModel->GetObjects();
        ForEachEntry(m_model->GetObjects(), [&](const char* id, Runtime::IDynamicObject* entry)
                     { result = outer.AddObject(id, entry, false) && result; });
    }

    Log(Core::kSeverityInfo, "Pre-Linking objects (managing dynamic collections)...");
    // Runs before the counts and links, as the collections have to be prepared before items can be
    // made and bound.
    result = RunList(m_preLinkCommands) && result;

    // A nested skin that is not a dynamic build skips this block; its list of collections is
    // emptied by Reset further down.
    if (m_outerModel == nullptr || m_dynamicBuild)
    {
        Log(Core::kSeverityInfo, "Pre-Compiling Collections...");
        for (CSkinCollectionBase* collection : m_precompileCollections)
            result = collection->Precompile() && result;
        IAppScriptEngine* engine = m_model->PeekScriptEngine();
        if (m_outerModel == nullptr && engine != nullptr)
        {
            Log(Core::kSeverityInfo, "Pre-Compiling Script Model...");
            // A temporary set for DeclareObjects, joining two sources: objects of this model whose
            // id is marked exposed, and objects the model already exposes. It is filled before the
            // precompiled items are taken down, so exposed objects they have put in the dictionary
            // can still be declared.
            CDynamicObjectsDictionary declared;
            ForEachEntry(m_model->GetObjects(),
                         [&](const char* id, Runtime::IDynamicObject* entry)
                         {
                             if (m_exposedIds->Contains(id))
                                 declared.AddObject(id, entry, false);
                         });
            ForEachEntry(m_model->GetExposedObjects(), [&](const char* id, Runtime::IDynamicObject* entry)
                         { declared.AddObject(id, entry, false); });
            result = engine->DeclareObjects(declared) && result;
        }
        // Inside a precompiled item the nested precompiled items stay until that item goes.
        if (!m_dynamicBuild)
        {
            // Two loops on purpose: every precompiled item is disconnected before the first is
            // discarded, so none is discarded while another of them is still connected.
            for (CSkinCollectionBase* collection : m_precompileCollections)
                collection->DisconnectPrecompiledItem();
            for (CSkinCollectionBase* collection : m_precompileCollections)
                collection->DiscardPrecompiledItem();
        }
        // These are plain pointers to collections, so the list is emptied once they have been
        // handled.
        m_precompileCollections.clear();
    }

    if (!m_dynamicBuild)
    {
        Log(Core::kSeverityInfo, "Storing objects information...");
        // Persistent and exposed objects of a nested skin are stored with the outer model, where
        // the shared script engine is found as well.
        ISkinModel& keeper = m_outerModel != nullptr ? *m_outerModel : *m_model;
        ForEachEntry(m_model->GetObjects(),
                     [&](const char* id, Runtime::IDynamicObject* entry)
                     {
                         // The handlers only note ids while parsing; the objects are looked up
                         // here, when the model's dictionary has been filled. One object can be
                         // both persistent and exposed.
                         if (m_persistentIds.Contains(id))
                             keeper.AddPersistentObject(id, entry, true);
                         if (m_exposedIds->Contains(id))
                             keeper.AddExposedObject(id, entry);
                     });

        if (IAppScriptEngine* engine = keeper.PeekScriptEngine())
        {
            // Only the outermost model binds its exposed objects to the engine. A nested skin
            // still has its scripts built, by the step after this.
            if (m_outerModel == nullptr)
            {
                Log(Core::kSeverityInfo, "Building Script Model...");
                result = engine->BindObjects(m_model->GetExposedObjects()) && result;
            }
            Log(Core::kSeverityInfo, "Compiling Scripts...");
            // Scripts are built after the exposed objects were stored and, for an outermost model,
            // bound. An engine without a loader has nothing to build.
            if (IScriptLoader* loader = engine->GetScriptLoader())
                result = loader->Build(m_log) && result;
        }
    }

    Log(Core::kSeverityInfo, "Setting up collections count...");
    // Counts create the collection items, so they are set only if all went well so far; a dynamic
    // build never runs them. The values returned by these commands are not used.
    if (!m_dynamicBuild && result)
        for (auto& command : m_countCommands)
            command->Execute();
    m_countCommands.clear();

    Log(Core::kSeverityInfo, "Linking objects...");
    // Comes after the counts because setting them may queue the links of new items, which this
    // call then runs with the rest. It runs even when the result is already false.
    result = RunLinkList() && result;

    Log(Core::kSeverityInfo, "Executing Post Build Commands");
    // Last of the queues: these commands can rely on the links having been tried.
    result = RunList(m_postBuildCommands) && result;

    Log(Core::kSeverityInfo, "Cleaning...");
    Reset();

    // The saved state is applied when the objects exist and the links have run, and before the
    // model is enabled. A dynamic build does neither, since it adds to a model that is being
    // handled by its own load.
    if (m_pendingState != nullptr && !m_dynamicBuild)
        m_model->LoadState(*m_pendingState, false);
    if (!m_dynamicBuild)
        m_model->SetEnabled(true);
    return result;
}

void CSkinModelFactory::Reset()
{
    // Clears what belongs to a single load. The referenced and exposed ids stay, as they live in
    // the model, and so do the variables and the registered action types.
    m_persistentIds.Clear();
    m_preParsed = false;
    m_scriptSectionCounts.clear();
    m_preLinkCommands.clear();
    m_countCommands.clear();
    m_linkCommands.clear();
    // A load that stopped before the end of MODEL must not leave the next one collections of a
    // model that may have been cleared since.
    m_precompileCollections.clear();
    m_pendingCollection = nullptr;
    m_pendingForEach = nullptr;
}

void CSkinModelFactory::AddPreLinkCommand(Core::TIReturnCommand<bool>* command)
{
    // The list takes ownership; the command is deleted after the list has run or when Reset clears
    // it.
    m_preLinkCommands.emplace_back(command);
}

void CSkinModelFactory::AddPostBuildCommand(Core::TIReturnCommand<bool>* command)
{
    // Takes ownership. The command runs once, after the links, and is deleted when the whole list
    // has finished.
    m_postBuildCommands.emplace_back(command);
}

void CSkinModelFactory::QueueLink(Core::TIReturnCommand<bool>* command)
{
    // Takes ownership. May be called while RunLinkList is walking the list; the new command then
    // runs in the same walk.
    m_linkCommands.emplace_back(command);
}

// ---------------------------------------------------------------------------------------------
// Custom actions and script engine

bool CSkinModelFactory::RegisterCustomActionFactory(const char* type, ICustomActionFactory* factory,
                                                    bool owned)
{
    if (factory != nullptr)
        factory->SetMessageLog(m_log);
    // Built before the checks so that the factory has a holder whichever way the call ends.
    auto entry = std::make_unique<CCustomActionType>(this, type, factory, owned);
    // A null, empty or already registered type is refused, so the first registration stays in
    // force. To replace one, unregister it first.
    if (type == nullptr || *type == '\0' || m_customActionFactories.count(type) != 0)
        return false; // the entry takes the refused factory with it
    m_customActionFactories.emplace(type, std::move(entry));
    return true;
}

const ISkinModelExposure* CSkinModelFactory::GetReferencedIds() const
{
    return m_referencedIds;
}

void CSkinModelFactory::AddReferencedIdentifier(const char* id)
{
    // Null and empty ids are ignored, as is a call made before any model has supplied the set.
    if (m_referencedIds != nullptr && id != nullptr && *id != '\0')
        m_referencedIds->Add(id);
}

bool CSkinModelFactory::UnregisterCustomActionFactory(const char* type)
{
    if (type == nullptr)
        return false;
    // Erasing destroys the entry. The return value tells whether the type was registered.
    return m_customActionFactories.erase(type) != 0;
}

ISkinModel& CSkinModelFactory::ScriptModel() const
{
    // One engine serves a skin and those nested in it, so the outer model is preferred. Without an
    // outer model m_model must be set.
    return m_outerModel != nullptr ? *m_outerModel : *m_model;
}

Core::ICommand* CSkinModelFactory::GuardActionCommand(const char* id, Core::ICommand* command, std::int32_t owned)
{
    std::string place = m_parser != nullptr && m_parser->GetCurrentFile() != nullptr ? m_parser->GetCurrentFile() : "";
    if (m_parser != nullptr)
        place += "(" + std::to_string(m_parser->GetCurrentLine()) + ")";
    // The guard gets m_model and not the outer model, so running the action marks the activity of
    // the skin that declared it. The caller receives the new object.
    return new CSkinActionCommand(*m_model, id != nullptr ? id : "", std::move(place), command, owned);
}

IAppScriptEngineFactory* CSkinModelFactory::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    return ScriptModel().SetScriptEngineFactory(factory);
}

IAppScriptEngine* CSkinModelFactory::GetScriptEngine()
{
    IAppScriptEngine* engine = ScriptModel().GetScriptEngine();
    // The document budget stands for the tree of skins being read: nested skins and collection
    // items share it.
    if (engine != nullptr && m_parser != nullptr)
        engine->JoinSkinTree(m_parser->GetDocumentBudget());
    return engine;
}

IAppScriptEngine* CSkinModelFactory::PeekScriptEngine() const
{
    // Unlike GetScriptEngine, this does not join the engine to the document budget.
    return ScriptModel().PeekScriptEngine();
}

IScriptLoader* CSkinModelFactory::GetScriptLoader()
{
    // Goes through GetScriptEngine, so asking for the loader also joins the engine to the tree of
    // skins. Null when there is no engine.
    IAppScriptEngine* engine = GetScriptEngine();
    return engine != nullptr ? engine->GetScriptLoader() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Small helpers

void CSkinModelFactory::Log(int severity, const std::string& text)
{
    if (m_log != nullptr)
        m_log->Log(severity, text.c_str(), 0);
}

void CSkinModelFactory::LogUnknownActionType(const char* type)
{
    std::string text = std::string(type != nullptr ? type : "") + ": unkown action type";
    // The place is appended in brackets only when the parser can describe one.
    const std::string place = m_parser != nullptr ? m_parser->DescribeCurrentPlace() : std::string();
    if (!place.empty())
        text += " (" + place + ")";
    Log(Core::kSeverityError, text);
}

const char* CSkinModelFactory::RequiredId(const Containers::IConstNamedAttributes& attributes,
                                          const char* what)
{
    // A missing and an empty id are treated alike. Null tells the caller to give up on the
    // element; the error has been logged by then.
    const char* id = attributes.GetValue("id");
    if (id != nullptr && *id != '\0')
        return id;
    Log(Core::kSeverityError, std::string("Cannot create ") + what + ", id field is empty.");
    return nullptr;
}

bool CSkinModelFactory::IsReferenced(const char* name) const
{
    return m_referencedIds->Contains(name);
}

bool CSkinModelFactory::IsIdReferenced(const char* id, const char* prefix, const char* suffix) const
{
    // Without an id nothing could have referred to the object's parts.
    if (id == nullptr || *id == '\0')
        return false;
    // The prefix is optional and may be null, the suffix may not: id "a" with suffix "count" asks
    // for "a.count", and with prefix "x" for "a.xcount".
    std::string name = std::string(id) + "." + (prefix != nullptr ? prefix : "") + suffix;
    return IsReferenced(name);
}

std::vector<std::string> CSkinModelFactory::SplitList(const char* text)
{
    // Pieces are kept as written, spaces and empty ones included: "a;;b" gives "a", "" and "b",
    // and "a;" gives "a" and "". Null or empty text gives no pieces at all.
    std::vector<std::string> pieces;
    if (text == nullptr || *text == '\0')
        return pieces;
    const char* start = text;
    for (const char* p = text;; ++p)
    {
        if (*p == ';' || *p == '\0')
        {
            pieces.emplace_back(start, p);
            // The terminator is tested after the piece is stored, so the last piece is kept
            // although no semicolon follows it.
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return pieces;
}

void CSkinModelFactory::AddIdentifierList(const char* text, ISkinModelExposure* set)
{
    // A null set stands for the referenced ids, which is what the pre-parse handlers rely on.
    ISkinModelExposure& target = set != nullptr ? *set : *m_referencedIds;
    for (const std::string& piece : SplitList(text))
        target.Add(piece.c_str());
}

void CSkinModelFactory::ApplyPersistenceFlags(const char* id, const IConstNamedAttributes& attributes)
{
    if (AttributeEquals(attributes, "persistent", "true"))
        AddPersistentId(id);
    // Only the id is noted; OnModelEnd finds the object under it and hands it to the model.
    if (AttributeEquals(attributes, "exposed", "true"))
        m_exposedIds->Add(id);
}

void CSkinModelFactory::RecordObjectReference(const IConstNamedAttributes& attributes, const char* name)
{
    // An absent attribute records nothing.
    if (const char* value = attributes.GetValue(name))
        m_referencedIds->Add(value);
}

bool CSkinModelFactory::IsQuotedLiteral(const char* text)
{
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    // The length test keeps a lone quote from serving as both ends. Two quotes with nothing
    // between them count as a literal.
    return length >= 2 && text[0] == '\'' && text[length - 1] == '\'';
}

bool CSkinModelFactory::LoadTextFile(const char* path, char*& text, Core::IMessageLog* log)
{
    // Set first, so every failing path leaves the caller with null. On success with content the
    // caller owns the array and must release it with delete[].
    text = nullptr;
    auto report = [&](const char* what)
    {
        // Each message passed in ends with an opening quote, which is closed here after the path:
        // Failed to open file 'a.txt'. A null path is printed as nothing.
        if (log != nullptr)
            log->Log(Core::kSeverityError, (std::string(what) + (path != nullptr ? path : "") + "'").c_str(),
                     0);
    };
    // Never a FIFO or a device, whose open or read would wait; a skin is untrusted, so a script
    // larger than any real one is refused before it is read.
    System::ERegularFileError error = System::ERegularFileError::kNone;
    const int fd = System::OpenRegularFile(path, &error);
    if (fd < 0)
    {
        report("Failed to open file '");
        return false;
    }
    std::string content;
    error = System::ReadOpenedFile(fd, kMaxTextFileSize, content);
    ::close(fd);
    // The descriptor is closed before this test, so neither outcome leaves it open.
    if (error != System::ERegularFileError::kNone)
    {
        report("Failed to load file '");
        return false;
    }
    // An empty file is a success with text still null, so callers must test the pointer as well as
    // the result.
    if (content.empty())
        return true;
    text = new char[content.size() + 1];
    // The extra byte copies the terminator that c_str guarantees.
    std::memcpy(text, content.c_str(), content.size() + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pre-parse handlers

bool CSkinModelFactory::OnPreParseModelStart(const IConstNamedAttributes& attributes)
{
    m_model->SetName(attributes.GetValue("id"));
    return true;
}

bool CSkinModelFactory::PreModel(const IConstNamedAttributes& a)
{
    return OnPreParseModelStart(a);
}

bool CSkinModelFactory::PreMarked(const IConstNamedAttributes& a)
{
    // An object that no link mentions is still needed when it is to be saved or exposed, so the
    // mark alone makes it referenced. The result is always true, which lets other handlers return
    // it directly.
    if (AttributeEquals(a, "persistent", "true") || AttributeEquals(a, "exposed", "true"))
        m_referencedIds->Add(a.GetValue("id"));
    return true;
}

bool CSkinModelFactory::PreSingleLink(const IConstNamedAttributes& a)
{
    Core::CCharString from, to;
    // An element whose ends cannot be read records nothing, and the pre-parse goes on.
    if (ReadLinkEnds(a, from, to))
    {
        m_referencedIds->Add(from.GetString());
        m_referencedIds->Add(to.GetString());
    }
    return true;
}

bool CSkinModelFactory::PreMultiLink(const IConstNamedAttributes& a)
{
    Core::CCharString from, to;
    if (ReadLinkEnds(a, from, to))
    {
        // Each end may list several ids: "a;b" records "a" and "b" separately.
        AddIdentifierList(from.GetString());
        AddIdentifierList(to.GetString());
    }
    return true;
}

bool CSkinModelFactory::PreConnection(const IConstNamedAttributes& a)
{
    Core::CCharString first, second;
    if (ReadConnectionEnds(a, first, second))
    {
        m_referencedIds->Add(first.GetString());
        m_referencedIds->Add(second.GetString());
    }
    return true;
}

bool CSkinModelFactory::PreFunctionInvokeAction(const IConstNamedAttributes& a)
{
    const char* url = a.GetValue("arg_url");
    // An unquoted arg_url names an object that supplies the address, so it is a reference; a value
    // in single quotes is the text itself and is not recorded.
    if (AttributeEquals(a, "function", "OpenUrl") && url != nullptr && !IsQuotedLiteral(url))
        m_referencedIds->Add(url);
    return true;
}

bool CSkinModelFactory::PreAction(const IConstNamedAttributes& a)
{
    const char* type = a.GetValue("type");
    bool result = true;
    if (AttributeEquals(a, "type", "Script"))
    {
        AddIdentifierList(a.GetValue("requires"));
    }
    else
    {
        // A missing type takes the same path as an unregistered one: it is logged and makes the
        // result false.
        auto found = type != nullptr ? m_customActionFactories.find(type) : m_customActionFactories.end();
        if (found != m_customActionFactories.end())
        {
            // Only the registered type knows which of its attributes name objects, so it does the
            // collecting.
            result = found->second->CollectReferences(a);
        }
        else
        {
            LogUnknownActionType(type);
            result = false;
        }
    }
    // Runs after a failure too, so a marked action is recorded whether or not its type is known.
    PreMarked(a);
    return result;
}

bool CSkinModelFactory::PreActionTrigger(const IConstNamedAttributes& a)
{
    bool result = true;
    m_referencedIds->Add(a.GetValue("action_id"));
    AddIdentifierList(a.GetValue("event_id"));
    AddIdentifierList(a.GetValue("event_ids"));
    if (const char* text = a.GetValue("condition_formula"))
    {
        // The formula is built only to read the names in it and is deleted at the end of the
        // block.
        std::unique_ptr<Math::TIParametrizedFunction<Math::IConstant>> formula(
            Math::BuildParametrizedConstant(text));
        result = RecordFormulaReferences(m_log, *m_referencedIds, "ACTION_TRIGGER", formula.get());
    }
    // Recorded even if the condition formula failed; that failure alone decides the result.
    AddIdentifierList(a.GetValue("requires"));
    return result;
}

bool CSkinModelFactory::PreParamSource(const IConstNamedAttributes& a)
{
    // Serves PARAM_ANIMATOR and CURVE_FROM_PARAM_OVER_TIME, which both name their input in
    // param_id.
    m_referencedIds->Add(a.GetValue("param_id"));
    return PreMarked(a);
}

bool CSkinModelFactory::PreCurveValueParam(const IConstNamedAttributes& a)
{
    // The curve and the parameter giving the position on it are both inputs, so both are recorded.
    m_referencedIds->Add(a.GetValue("curve_id"));
    m_referencedIds->Add(a.GetValue("x_param_id"));
    return PreMarked(a);
}

bool CSkinModelFactory::PreSurfaceFromCurve(const IConstNamedAttributes& a)
{
    m_referencedIds->Add(a.GetValue("curve_id"));
    return PreMarked(a);
}

bool CSkinModelFactory::PreSurfaceValueParam(const IConstNamedAttributes& a)
{
    m_referencedIds->Add(a.GetValue("surface_id"));
    m_referencedIds->Add(a.GetValue("x_param_id"));
    m_referencedIds->Add(a.GetValue("y_param_id"));
    return PreMarked(a);
}

bool CSkinModelFactory::PreFormulaParam(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    bool result = true;
    // The formula is examined only when the element has an id, which also labels it in the call
    // that records the references.
    if (id != nullptr && *id != '\0')
    {
        std::unique_ptr<Math::TIParametrizedFunction<Math::IConstant>> formula(
            Math::BuildParametrizedConstant(a.GetValue("formula")));
        result = RecordFormulaReferences(m_log, *m_referencedIds, id, formula.get());
    }
    // The element's own marks are handled whatever became of the formula; only the formula can
    // make the result false.
    PreMarked(a);
    return result;
}

// The element's own variable names are used, so a formula over "t" does not record "t" as an
// object the skin refers to.
bool CSkinModelFactory::PreFormulaCurve(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    bool result = true;
    if (id != nullptr && *id != '\0')
    {
        const char* variable = a.GetValue("variable");
        // Without a variable attribute the name is "x", so "x" in the formula is the function's
        // argument, while other names are left to be recorded as references.
        std::unique_ptr<Math::TIParametrizedFunction<Math::IFunction>> formula(
            Math::BuildParametrizedFunction(a.GetValue("formula"), variable != nullptr ? variable : "x"));
        result = RecordFormulaReferences(m_log, *m_referencedIds, id, formula.get());
    }
    PreMarked(a);
    return result;
}

bool CSkinModelFactory::PreFormulaSurface(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    bool result = true;
    if (id != nullptr && *id != '\0')
    {
        const char* x = a.GetValue("x_variable");
        const char* y = a.GetValue("y_variable");
        // Each of the two argument names has its own default, "x" and "y", so one may be renamed
        // and the other left out.
        std::unique_ptr<Math::TIParametrizedFunction<Math::IBinaryFunction>> formula(
            Math::BuildParametrizedBinaryFunction(a.GetValue("formula"), x != nullptr ? x : "x",
                                                  y != nullptr ? y : "y"));
        result = RecordFormulaReferences(m_log, *m_referencedIds, id, formula.get());
    }
    PreMarked(a);
    return result;
}

bool CSkinModelFactory::PreIdentifierLists(const IConstNamedAttributes& a)
{
    // Both attributes are read for all three list elements, whichever of them the skin uses.
    AddIdentifierList(a.GetValue("object_ids"));
    AddIdentifierList(a.GetValue("param_ids"));
    return true;
}

bool CSkinModelFactory::PreGroup(const IConstNamedAttributes& a)
{
    // The members count as referenced through the group, even if nothing else names them.
    AddIdentifierList(a.GetValue("object_ids"));
    return PreMarked(a);
}

bool CSkinModelFactory::PreScript(const IConstNamedAttributes& a)
{
    AddIdentifierList(a.GetValue("requires"));
    return true;
}

bool CSkinModelFactory::PreCollectionStart(const IConstNamedAttributes& a)
{
    // The attributes are copied to the heap because they are needed again at the end tag. The
    // parser keeps the pointer with the recording, and ReplayRecordedContent takes it back and
    // deletes it.
    m_parser->StartContentRecording(new Containers::CNamedAttributes(a));
    const char* id = a.GetValue("id");
    if (id != nullptr && *id != '\0' &&
        (AttributeEquals(a, "persistent", "true") || AttributeEquals(a, "exposed", "true")))
        m_referencedIds->Add((std::string(id) + ".count").c_str());
    return true;
}

bool CSkinModelFactory::PreCollectionEnd()
{
    return ReplayRecordedContent(false);
}

bool CSkinModelFactory::PreForEachEnd()
{
    return ReplayRecordedContent(true);
}

// The recorded content is replayed once with the item variables standing for every item
// ("id[*]"), so what the items name counts as referenced for all of them.
bool CSkinModelFactory::ReplayRecordedContent(bool forEach)
{
    void* value = nullptr;
    // This call also fills in value, so it has to come before the attributes are taken from it.
    // Both results are held by smart pointers and released on every return.
    std::unique_ptr<IParsedTemplate> content(m_parser->StopContentRecording(&value));
    std::unique_ptr<Containers::CNamedAttributes> attributes(
        static_cast<Containers::CNamedAttributes*>(value));
    // Nothing was recorded, so there is nothing to replay and no failure to report.
    if (!content)
        return true;
    Containers::CNamedAttributes parameters;
    const char* itemName = attributes ? attributes->GetValue("item_name") : nullptr;
    // The item variable is called "item_id" unless item_name says otherwise. For id "list" it is
    // set to "list[*]".
    const std::string item = itemName != nullptr ? itemName : "item_id";
    const char* id = attributes ? attributes->GetValue("id") : nullptr;
    parameters.SetValue(item.c_str(), (std::string(id != nullptr ? id : "") + "[*]").c_str());
    if (forEach && attributes)
        for (const std::string& piece : SplitList(attributes->GetValue("collection_id")))
            parameters.SetValue((piece + "_" + item).c_str(), (piece + "[*]").c_str());
    // The content runs through the same parser, so the pre-parse handlers see its elements with
    // the variables filled in and record names such as "list[*]". A failure in one of them becomes
    // the result for the end tag.
    std::unique_ptr<IParsedTemplateInstance> instance(content->CreateInstance(parameters, m_parser));
    return instance ? instance->Continue() : true;
}

} // namespace Velto::AppEngine
