// The elements that make a skin do things or shape what it keeps: actions, triggers, timers,
// custom properties, persistence and exposure lists, groups and script files.

#include "appengine/factory/ActionTrigger.h"
#include "appengine/factory/AppEngineTimer.h"
#include "appengine/factory/CustomActionFactory.h"
#include "appengine/factory/CustomActionType.h"
#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "appengine/factory/ParametrizedCaptureObject.h"
#include "appengine/factory/SkinModelFactory.h"
#include "appengine/model/AppScriptEngine.h"
#include "appengine/model/SkinModel.h"
#include "appengine/parser/SkinParser.h"
#include "core/File.h"
#include "core/MessageLog.h"
#include "core/Path.h"
#include "datamodel/CaptureCustomProperty.h"
#include "datamodel/CustomActionWrapper.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/wrappers/ConnectCommand.h"
#include "datamodel/wrappers/DestroyAdapter.h"
#include "math/formula/FormulaCompiler.h"

#include <sys/stat.h>

namespace Velto::AppEngine
{

using Containers::AttributeEquals;
using Containers::IConstNamedAttributes;
using namespace DataModel;
using namespace DataModel::Objects;

namespace
{

// Treats a missing attribute and an attribute with no text alike. Handlers that must tell the two
// apart compare with nullptr directly instead.
bool IsEmpty(const char* text)
{
    return text == nullptr || *text == '\0';
}

// Adds the model object of an identifier to a group at link time, under its alias or identifier.
// A member that leaves the dictionary (its collection item deleted) leaves the group as well.
class CGroupMemberCommand : public Core::TIReturnCommand<bool>, public IConnectBinding
{
public:
    // The dictionary and the group are kept as bare pointers and never deleted here, so both must
    // outlive the command. The identifier and alias are held as strings of their own, because the
    // command runs long after the element's attributes were read.
    CGroupMemberCommand(ISkinDynamicObjectsDictionary* dictionary, CObjectsGroup* group, std::string id,
                        std::string alias)
        : m_dictionary(dictionary), m_group(group), m_id(std::move(id)), m_alias(std::move(alias))
    {
    }
    // Runs with the queued links, when the model's objects exist. It returns false when the
    // identifier finds no object or the group refuses it, and m_bound is set only after the group
    // accepted the member, so a failed command reports a null entry.
    bool Execute() override
    {
        Runtime::IDynamicObject* object =
            FindTypedObject<Runtime::IDynamicObject>(*m_dictionary, m_id.c_str(), true);
        if (object == nullptr || !m_group->AddObject(Name().c_str(), object))
            return false;
        m_bound = object;
        return true;
    }

    CBinding GetBinding() const override
    {
        CBinding binding;
        binding.entry = m_bound;
        // The lambda holds the group pointer and a copy of the name, not this, so it stays usable
        // after the command itself is gone. It has to remove the same name Execute added, which is
        // why both go through Name().
        binding.release = [group = m_group, name = Name()]
        { group->GetMembers().RemoveObject(name.c_str()); };
        return binding;
    }

private:
    // An empty alias falls back to the identifier, so a member always joins under one of the two.
    const std::string& Name() const { return m_alias.empty() ? m_id : m_alias; }

    ISkinDynamicObjectsDictionary* m_dictionary;
    CObjectsGroup* m_group;
    std::string m_id;
    std::string m_alias;
    // Stays null until Execute succeeds; GetBinding is meaningful only after that.
    Runtime::IDynamicObject* m_bound = nullptr;
};

// True when a path names a parent folder: a skin's script must stay inside the skin's folder.
bool HasParentComponent(const char* path)
{
    // The path must not be null, since a std::string is built from it; OnScript checks its src
    // attribute before calling.
    const std::string text = path;
    std::size_t start = 0;
    // Walks the path piece by piece, taking both slashes as separators. For "a/../b.js" the pieces
    // are "a" (0 to 1) and ".." (2 to 4), which ends the search with true. The last piece ends at
    // size(), so start becomes size() + 1 and the loop stops; an empty path makes one pass and
    // gives false.
    while (start <= text.size())
    {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        // The whole piece has to be "..", so a name that merely contains dots, such as "a..b", is
        // let through.
        if (text.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Actions

bool CSkinModelFactory::OnFunctionInvokeAction(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "action");
    if (id == nullptr)
        return false;
    // An action nobody references is skipped with success before its other attributes are looked
    // at, so mistakes in them are not reported.
    if (!IsReferenced(id))
        return true;
    const char* function = a.GetValue("function");
    if (IsEmpty(function))
    {
        Log(Core::kSeverityError, "Cannot create action, 'function' field is empty.");
        return false;
    }
    if (std::string(function) != "OpenUrl")
    {
        Log(Core::kSeverityError, std::string(function) + ": unkown function");
        return false;
    }
    const char* url = a.GetValue("arg_url");
    if (url == nullptr)
    {
        Log(Core::kSeverityError, "Cannot create action, 'arg_url' field is empty.");
        return false;
    }
    auto* command = new COpenUrlFunctionWrapperCommand();
    // Registered as borrowed because ownership goes to the guarded command made below; the model
    // must not delete it a second time.
    m_model->AddDisconnectable(command, Core::kBorrowed);
    if (IsQuotedLiteral(url))
    {
        // Drops the first and last character, the quotes: a literal of 5 characters gives a text
        // of 3, starting at index 1.
        const std::string literal(url + 1, std::strlen(url) - 2);
        auto* text = new CConstCaptureString(literal.c_str());
        // The command is connected to this text by reference, so the model takes the text over to
        // keep it alive.
        m_model->TakeOwnership(new CoreUtilities::TDestroyAdapter<CConstCaptureString>(text));
        command->Connect(*text);
    }
    else
    {
        // An unquoted value is the identifier of a string object that may be declared later in the
        // document, so the connection waits for the link commands.
        QueueLink(new TConnectByRefCommand<COpenUrlFunctionWrapperCommand, IConstCaptureString>(
            m_objects, command, &COpenUrlFunctionWrapperCommand::Connect, url));
    }
    m_model->AddAction(id, new CAction(GuardActionCommand(id, command, Core::kOwned), Core::kOwned), m_referencedIds,
                       Core::kOwned);
    return true;
}

// Handles the built-in type "Script" itself and passes every other type to the factory registered
// under that name. Only the script branch tests whether the identifier is referenced; a custom
// action type has IsIdentifierReferenced for that purpose.
bool CSkinModelFactory::OnAction(const IConstNamedAttributes& a)
{
    const char* id = a.GetValue("id");
    const char* type = a.GetValue("type");
    if (AttributeEquals(a, "type", "Script"))
    {
        IAppScriptEngine* engine = GetScriptEngine();
        if (engine == nullptr)
        {
            Log(Core::kSeverityError, "no script engine available, cannot use script actions.");
            return false;
        }
        if (IsEmpty(id))
        {
            Log(Core::kSeverityError, "cannot create script action, id field is empty");
            return false;
        }
        // Comes before the reference test, so the objects a script requires are added to the
        // exposed set even when the action itself is then skipped.
        AddIdentifierList(a.GetValue("requires"), m_exposedIds);
        if (!IsReferenced(id))
            return true;
        // Stays null in a model-only build or when the engine has no script loader. The action is
        // still created, so its identifier, enabled state and object information exist in the
        // model.
        Core::ICommand* command = nullptr;
        if (!m_dynamicBuild && engine->GetScriptLoader() != nullptr)
            command = engine->GetScriptLoader()->AddCommand(
                a.GetValue("script") != nullptr ? a.GetValue("script") : "", id, m_parser->GetCurrentFile(),
                m_parser->GetCurrentLine() - 1);
        auto* action = new CAction(GuardActionCommand(id, command, Core::kOwned), Core::kOwned);
        ExposeEnabledParam(*action, a, "");
        ReadObjectInfo(action->GetActionInfo(), a, "");
        m_model->AddWrappedAction(id, action, m_referencedIds, Core::kOwned);
        ApplyPersistenceFlags(id, a);
        return true;
    }

    // A missing type takes the same path as an unregistered one, since a null pointer cannot be
    // used as the map's string key.
    auto found = type != nullptr ? m_customActionFactories.find(type) : m_customActionFactories.end();
    bool result = false;
    if (found != m_customActionFactories.end())
        result = found->second->CreateAction(a);
    // Runs whatever CreateAction returned, and for an unknown type too; the result handed back is
    // still that of the creation.
    if (!IsEmpty(id))
        ApplyPersistenceFlags(id, a);
    if (found == m_customActionFactories.end())
        LogUnknownActionType(type);
    return result;
}

// Makes one trigger for each event in the list. The action is either an inline script, built here
// and shared by all those triggers, or an existing action found by action_id at link time. When an
// inline action was made, action_id is not used.
bool CSkinModelFactory::OnActionTrigger(const IConstNamedAttributes& a)
{
    const char* actionId = a.GetValue("action_id");
    const char* script = a.GetValue("script");
    if (IsEmpty(actionId) && IsEmpty(script))
    {
        Log(Core::kSeverityError, "Cannot create action trigger: empty 'action_id' and 'script' attributes.");
        return false;
    }
    const char* eventIds = a.GetValue("event_ids");
    // The plural attribute wins when it has text; event_id is the fallback and is split in the
    // same way.
    const char* eventList = !IsEmpty(eventIds) ? eventIds : a.GetValue("event_id");
    if (IsEmpty(eventList))
    {
        Log(Core::kSeverityError, "Cannot create action trigger: 'event_id' field is empty.");
        return false;
    }

    CAction* inlineAction = nullptr;
    if (script != nullptr)
    {
        IAppScriptEngine* engine = GetScriptEngine();
        if (engine == nullptr)
        {
            Log(Core::kSeverityError, "no script engine available, cannot use script actions.");
        }
        else
        {
            AddIdentifierList(a.GetValue("requires"), m_exposedIds);
            Core::ICommand* command = nullptr;
            if (!m_dynamicBuild && engine->GetScriptLoader() != nullptr)
                command = engine->GetScriptLoader()->AddCommand(script, nullptr, m_parser->GetCurrentFile(),
                                                                m_parser->GetCurrentLine() - 1);
            // An inline action has no identifier, so the guard gets a descriptive name built from
            // the event list, for example "the trigger of ok.click".
            inlineAction = new CAction(
                GuardActionCommand((std::string("the trigger of ") + eventList).c_str(), command, Core::kOwned),
                Core::kOwned);
            // The model owns the inline action; the triggers below only point to it.
            m_model->AddDisconnectable(inlineAction, Core::kOwned);
        }
    }

    bool result = true;
    CActionTrigger::Condition condition;
    if (const char* text = a.GetValue("condition_formula"))
    {
        if (auto* formula = Math::BuildParametrizedConstant(text))
        {
            auto* object = new CFormulaParam(formula);
            condition.reset(object);
            // The formula's inputs are queued as links as well, so the condition has its values
            // only once the link commands have run.
            QueueFormulaInputs(*object);
        }
        else
        {
            Log(Core::kSeverityError, "Cannot create action trigger, invalid condition formula.");
            result = false;
        }
    }

    // With "a;b" two triggers are made, each connected to its own event but given the same
    // condition and the same action.
    for (const std::string& piece : SplitList(eventList))
    {
        auto* trigger = new CActionTrigger(m_model->GetThreadInvoker(), m_userInterfaceCapture);
        m_model->AddLink(trigger, Core::kOwned);
        trigger->SetAsync(AttributeEquals(a, "async", "true"));
        trigger->SetCondition(condition);
        // The inline action already exists and is set at once; a named action may stand further
        // down in the document and has to be looked up later.
        if (inlineAction != nullptr)
            trigger->SetAction(inlineAction);
        else
            QueueLink(new TConnectCommand<CActionTrigger, IConstAction>(
                m_objects, trigger, &CActionTrigger::SetAction, actionId));
        QueueLink(new TConnectCommand<CActionTrigger, Core::IEventProvider>(
            m_objects, trigger, &CActionTrigger::SetEvent, piece.c_str()));
    }
    return result;
}

// Publishes the timer to the rest of the skin through its event, under the identifier plus
// ".elapsed": a timer "t1" is reached as "t1.elapsed". Unlike the other elements it makes no
// reference test of its own; the referenced set is passed on to the model.
bool CSkinModelFactory::OnTimer(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "timer");
    if (id == nullptr)
        return false;
    auto* timer = new CAppEngineTimer(m_model->GetTimerProvider());
    ExposeEnabledParam(*timer, a, "");
    ExposeRefreshTimeParam(*timer, a, nullptr);
    // The event is part of the timer, so it is lent to the model; ownership of the whole timer is
    // handed over separately below.
    m_model->AddEventProvider((std::string(id) + ".elapsed").c_str(), &timer->GetElapsedEvent(),
                              m_referencedIds, Core::kBorrowed);
    m_model->TakeOwnership(new CoreUtilities::TDestroyAdapter<CAppEngineTimer>(timer));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Properties, lists, groups, scripts

bool CSkinModelFactory::OnProperty(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "property");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* property = new CCaptureCustomProperty();
    ReadObjectInfo(property->GetCustomPropertyInfo(), a, "");
    m_model->AddCustomProperty(id, property, m_referencedIds, Core::kOwned);
    ApplyPersistenceFlags(id, a);
    return true;
}

// Only gathers identifiers; they are applied at the end of MODEL, so the listed objects may be
// declared after this element. A param_ids attribute that is present wins over object_ids, even
// when it is empty.
bool CSkinModelFactory::OnPersistentObjects(const IConstNamedAttributes& a)
{
    const char* list = a.GetValue("param_ids");
    AddIdentifierList(list != nullptr ? list : a.GetValue("object_ids"), &m_persistentIds);
    return true;
}

bool CSkinModelFactory::OnExposedObjects(const IConstNamedAttributes& a)
{
    AddIdentifierList(a.GetValue("object_ids"), m_exposedIds);
    return true;
}

// Creates the group empty and queues one command per member, so members may be declared anywhere
// in the model.
bool CSkinModelFactory::OnGroup(const IConstNamedAttributes& a)
{
    const char* id = RequiredId(a, "group");
    if (id == nullptr)
        return false;
    if (!IsReferenced(id))
        return true;
    auto* group = new CObjectsGroup();
    ReadObjectInfo(group->GetObjectInfo(), a, "");
    bool result = true;
    const std::vector<std::string> members = SplitList(a.GetValue("object_ids"));
    const std::vector<std::string> aliases = SplitList(a.GetValue("object_aliases"));
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        std::string alias;
        // Aliases pair with members by position, and members beyond the end of the alias list keep
        // their identifier. Members "a;b;c" with aliases "x;y" join as x, y and c. An empty alias
        // inside the list is an error, though the remaining members are still queued.
        if (i < aliases.size())
        {
            alias = aliases[i];
            if (alias.empty())
            {
                Log(Core::kSeverityError, "Cannot create group with empty alias.");
                result = false;
            }
        }
        QueueLink(new CGroupMemberCommand(m_objects, group, members[i], alias));
    }
    m_model->AddObjectsGroup(id, group, m_referencedIds, Core::kOwned);
    ApplyPersistenceFlags(id, a);
    return result;
}

// Loads a script file into the engine's script loader, either as it stands or after the reader has
// expanded it. Loading happens while the document is read, so scripts are added in document order.
bool CSkinModelFactory::OnScript(const IConstNamedAttributes& a)
{
    const char* source = a.GetValue("src");
    if (source == nullptr)
    {
        Log(Core::kSeverityError, "SCRIPT: missing mandatory src attribute.");
        return false;
    }
    IScriptLoader* loader = GetScriptLoader();
    if (loader == nullptr)
    {
        Log(Core::kSeverityWarning, "SCRIPT: current engine does not supports scripts.");
        return false;
    }
    if (m_outerModel != nullptr)
    {
        Log(Core::kSeverityError, "cannot use SCRIPT tag inside of a collection - tag is ignored.");
        return false;
    }
    AddIdentifierList(a.GetValue("requires"), m_exposedIds);
    // Scripts come from the skin's own folder: a skin names no file outside it.
    if (HasParentComponent(source))
    {
        Log(Core::kSeverityError, std::string("SCRIPT: '") + source + "' leaves the skin folder.");
        return false;
    }
    // An absolute path is taken as written: the skin's file rule judges (and names) it as it is.
    const bool absolute = System::CPath(source).IsAbsolute();
    // A relative source is resolved against the skin's root folder, not the folder of the file
    // that holds the element.
    System::CPath path(absolute ? source : m_parser->GetRootFolder());
    if (!absolute)
        path.Append(source);
    const bool preprocess = AttributeEquals(a, "preprocess", "true");

    struct stat info
    {
    };
    // A file of exactly 4194304 bytes still passes. When stat fails nothing is reported here; the
    // read below deals with it.
    if (::stat(path.GetString(), &info) == 0 && info.st_size > kMaxTextFileSize)
    {
        Log(Core::kSeverityError, std::string("Failed to load file '") + path.GetString() + "'");
        return false;
    }
    // Read by the skin's rule, on the file that was opened: a link out of the skin folder or a
    // FIFO is refused with its reason. The text keeps the file's path as its section name.
    std::string text;
    if (!m_parser->ReadSkinFile(path.GetString(), text, "use", false))
    {
        if (!System::FileExists(path.GetString()))
            Log(Core::kSeverityError, std::string("Failed to open file '") + path.GetString() + "'");
        return preprocess;
    }
    if (!preprocess)
        return loader->AddScriptCode(path.GetString(), text.c_str(), m_log);

    char* expanded = nullptr;
    m_parser->ExpandText(text.c_str(), &expanded);
    // The same file may be expanded more than once with different variable values, so each
    // expansion gets its own section name: the first is "main.js#1", the second "main.js#2", after
    // the full path.
    const int count = ++m_scriptSectionCounts[path.GetString()];
    const std::string section = std::string(path.GetString()) + "#" + std::to_string(count);
    const bool added = loader->AddScriptCode(section.c_str(), expanded != nullptr ? expanded : "", m_log);
    // The expanded text is a new[] buffer that belongs to this method and is freed once the loader
    // has been given it; a null buffer was passed on as an empty script.
    delete[] expanded;
    return added;
}

} // namespace Velto::AppEngine
