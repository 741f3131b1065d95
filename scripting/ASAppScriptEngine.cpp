/*
 * Exposes a skin's dynamic objects to AngelScript as typed globals. Declaring arranges the object
 * names as a tree, registers script classes and records each node's byte offset in a layout;
 * binding constructs proxies at those offsets in one block and registers the top-level ones as
 * globals. So DeclareObjects comes before BindObjects, and both before Build, which builds the
 * module and then compiles the queued commands. Later collection changes and object removals are
 * carried into the bound block. ReplayInterface repeats a record of such steps on an engine that
 * only checks scripts.
 */
#include "scripting/ASAppScriptEngine.h"

#include "appengine/model/SkinModel.h"
#include "core/DynamicObject.h"
#include "core/Iterator.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/Collection.h"
#include "datamodel/wrappers/EventProviderTypeInfo.h"
#include "scripting/proxies/ASCaptureProxies.h"
#include "scripting/proxies/ASCollectionProxy.h"
#include "scripting/proxies/ASCommand.h"
#include "scripting/proxies/ASEventProviderProxy.h"
#include "scripting/proxies/ASObjectNode.h"
#include "scripting/proxies/ASProxy.h"
#include "scripting/checker/ScriptCheckProtocol.h"
#include "scripting/checker/ScriptChecker.h"

#include <algorithm>
#include <memory>

namespace Velto::AppEngineAngelScript
{

using namespace AngelScript;
using AngelScriptEngine::CASCommand;
using AngelScriptEngine::CASEngine;
using AngelScriptEngine::IASScript;

namespace
{

template <class I> I* Query(Runtime::IDynamicObject* object)
{
    return Runtime::QueryInterface<I>(object);
}

// Plain ASCII ranges, independent of the locale. A byte of a UTF-8 sequence matches none of them,
// so IsScriptIdentifier refuses such a name and ReplaceThis treats the byte as a separator.
bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// AngelScript takes a refused registration as a broken configuration and then builds nothing at
// all: every name is checked before it is registered.
bool IsScriptIdentifier(const std::string& name)
{
    static const char* const kReserved[] = {
        "and",   "auto",   "bool",   "break",    "case",     "cast",   "catch",  "class",     "const",
        "continue", "default", "do", "double",   "else",     "enum",   "false",  "float",     "for",
        "funcdef", "if",   "import", "in",       "inout",    "int",    "interface", "int8",   "int16",
        "int32", "int64",  "is",     "mixin",    "namespace", "not",   "null",   "or",        "out",
        "private", "protected", "return", "switch", "true",  "try",    "typedef", "uint",     "uint8",
        "uint16", "uint32", "uint64", "void",    "while",    "xor",    "this",   "super",     "function"};
    // The character loop below would let both of these through: an empty name has nothing to fail
    // on, and digits are allowed in later places. "2nd" is refused here, "nd2" passes.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (!IsIdentifierCharacter(c))
            return false;
    // Whole words are compared, with case: "in" is refused, while "In" and "input" pass.
    for (const char* word : kReserved)
        if (name == word)
            return false;
    return true;
}

// A proxy of the declared kind over the object's interface: an object that is missing or does not
// answer that interface leaves a dead proxy there.
template <class Proxy, class Interface, class... Extra>
CASProxyBase* ConstructOver(CASProxyBlock& block, int offset, Runtime::IDynamicObject* object, Extra... extra)
{
    // Object and interface go into the proxy together or not at all, so a proxy never names a
    // source whose interface it could not get.
    Interface* target = Query<Interface>(object);
    return block.Construct<Proxy>(offset, target != nullptr ? object : nullptr, target, extra...);
}

// The proxy constructed at that offset of the block, or null.
CASProxyBase* ProxyAt(const CASProxyBlock& block, int offset)
{
    const void* address = block.GetAt(offset);
    if (address == nullptr)
        return nullptr;
    // The address is looked up in the block's own list instead of being cast, so an offset where
    // nothing was constructed gives null. This relies on the CASProxyBase part lying at the very
    // start of each proxy.
    for (CASProxyBase* proxy : block.GetProxies())
        if (static_cast<const void*>(proxy) == address)
            return proxy;
    return nullptr;
}

// What a function registered in the checking process by its declaration does: it is compiled
// against, never run.
void DoNothing(asIScriptGeneric*) {}

// Cuts off the proxies bound to this object in the block and, by recursion through collection
// elements, in the blocks below it. One object can be the source of several proxies, so the walk
// goes on after a match.
void DisconnectSource(CASProxyBlock& block, const Runtime::IDynamicObject* object)
{
    const std::vector<CASProxyBase*>& proxies = block.GetProxies();
    // Walked by index with the size asked on each pass, so no iterator into the list is held
    // across Disconnect.
    for (std::size_t i = 0; i < proxies.size(); ++i)
    {
        CASProxyBase* proxy = proxies[i];
        if (proxy->GetSource() == object)
        {
            proxy->Disconnect();
        }
        else if (proxy->GetKind() == CASCollectionProxy::kKind)
        {
            auto* collection = static_cast<CASCollectionProxy*>(proxy);
            for (int e = 0; e < collection->GetElementCount(); ++e)
                DisconnectSource(*collection->GetElement(e), object);
        }
    }
}

} // namespace

CASAppScriptEngine::CASAppScriptEngine()
{
    m_engine.SetMessageLog(nullptr);
}

CASAppScriptEngine::~CASAppScriptEngine()
{
    Disconnect();
}

// Starts from nothing each time: what an earlier run declared or bound is let go first, so a
// second call gives one fresh engine and not a second set of types in the old one.
bool CASAppScriptEngine::Initialize()
{
    Disconnect();
    if (!m_engine.Create(nullptr))
        return false;
    // Noted before any other step, because ReplayInterface accepts kAppTypes only as the first
    // one.
    m_engine.NoteInterface(CASEngine::EInterfaceStep::kAppTypes, 0, {});
    return RegisterAppTypes();
}

// Each registration stands to the left of && so that it runs even after an earlier one failed; the
// answer is false if one of them did. Collections are absent because their class takes an element
// type, which is known only when DeclareNode meets a collection.
bool CASAppScriptEngine::RegisterAppTypes()
{
    asIScriptEngine* engine = m_engine.GetEngine();
    bool ok = CASProxyBase::RegisterScriptType(engine, nullptr);
    ok = CASEventProviderProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASConstCaptureParamProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASCaptureParamProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASConstCaptureCurveProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASCaptureCurveProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASConstCaptureSurfaceProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASCaptureSurfaceProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASConstCaptureStringProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASCaptureStringProxy::RegisterScriptType(engine, nullptr) && ok;
    ok = CASConstActionProxy::RegisterScriptType(engine, nullptr) && ok;
    return ok;
}

// The listener is removed while the dictionary pointer is still held. Clearing m_dictionary also
// makes a late EndCollectionChange return early instead of walking a dictionary that is no longer
// bound.
void CASAppScriptEngine::DetachDictionary()
{
    if (m_skinDictionary != nullptr)
        m_skinDictionary->GetObjectRemovedEventProvider().DetachListener(&m_removed);
    m_skinDictionary = nullptr;
    m_dictionary = nullptr;
}

// Brings the object back to its state before Initialize. The order matters: pending commands are
// emptied, the engine is released, the dictionary is detached, and only then are the proxies
// disconnected and their blocks let go.
void CASAppScriptEngine::Disconnect()
{
    m_built = false;
    // Commands are handed out by AddCommand and never deleted here, so a holder may already have
    // destroyed one. The flag outlives the command and is read before the pointer is touched.
    for (SPending& pending : m_pending)
        if (*pending.alive)
            pending.command->SetScript(nullptr, Core::kBorrowed);
    m_pending.clear();
    // The engine ends first: what the module's globals and the scripts' leftovers hold (proxies
    // bound to the skin's objects, delegates added to their events) is let go while those objects
    // are still there to be let go from. No script code runs in it: script classes may not declare
    // destructors.
    m_engine.Release();
    DetachDictionary();
    if (m_globalBlock != nullptr)
    {
        m_globalBlock->DisconnectAll();
        m_retiredBlocks.push_back(m_globalBlock);
        m_globalBlock = nullptr;
    }
    // A run of the engine on the stack still reads its globals, which lie in these blocks: they
    // stay, dead, until the engine is gone.
    if (!m_engine.IsReleasePending())
    {
        for (CASProxyBlock* block : m_retiredBlocks)
            block->Release();
        m_retiredBlocks.clear();
    }
    m_declaredSize = 0;
    m_layout.clear();
    m_boundLayout.clear();
    m_globalTypes.clear();
    m_registeredGlobals.clear();
    // A change left open under the old binding must not hold back the refreshes of the next one.
    m_changeDepth = 0;
}

// ---------------------------------------------------------------------------------------------
// Declaring

void CASAppScriptEngine::BuildTree(Runtime::IConstDynamicObjectsDictionary& objects, CASObjectNode& root) const
{
    // The iterator is owned here. A null one leaves the root without children, which later
    // declares and binds nothing.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.GetNames());
    if (!names)
        return;
    for (names->GoToFirst(); !names->IsEnd(); names->GoToNext())
    {
        const char* name = names->GetValue();
        root.AddObjectPath(name, objects.FindObject(name));
    }
}

// The cases have to mirror ConstructProxy: if a kind were registered as one class and constructed
// as another, scripts would call methods on the wrong C++ type. elementType matters to collections
// only, and an unknown kind gets the plain proxy class in both places.
bool CASAppScriptEngine::RegisterClass(int kind, const char* name, const char* elementType)
{
    asIScriptEngine* engine = m_engine.GetEngine();
    switch (kind)
    {
    case CASCaptureParamProxy::kKind:
        return CASCaptureParamProxy::RegisterScriptType(engine, name);
    case CASConstCaptureParamProxy::kKind:
        return CASConstCaptureParamProxy::RegisterScriptType(engine, name);
    case CASCaptureStringProxy::kKind:
        return CASCaptureStringProxy::RegisterScriptType(engine, name);
    case CASConstCaptureStringProxy::kKind:
        return CASConstCaptureStringProxy::RegisterScriptType(engine, name);
    case CASCaptureCurveProxy::kKind:
        return CASCaptureCurveProxy::RegisterScriptType(engine, name);
    case CASConstCaptureCurveProxy::kKind:
        return CASConstCaptureCurveProxy::RegisterScriptType(engine, name);
    case CASCaptureSurfaceProxy::kKind:
        return CASCaptureSurfaceProxy::RegisterScriptType(engine, name);
    case CASConstCaptureSurfaceProxy::kKind:
        return CASConstCaptureSurfaceProxy::RegisterScriptType(engine, name);
    case CASConstActionProxy::kKind:
        return CASConstActionProxy::RegisterScriptType(engine, name);
    case CASCollectionProxy::kKind:
        return CASCollectionProxy::RegisterScriptType(engine, name, elementType);
    case CASEventProviderProxy::kKind:
        return CASEventProviderProxy::RegisterScriptType(engine, name);
    default:
        return CASProxyBase::RegisterScriptType(engine, name);
    }
}

// Noted in the order of registration. DeclareNode declares children first, so on replay an
// element's class exists before the collection class that names it.
void CASAppScriptEngine::DeclareClass(int kind, const std::string& name, const std::string& elementType)
{
    m_engine.NoteInterface(CASEngine::EInterfaceStep::kClass, kind, {name, elementType});
    RegisterClass(kind, name.c_str(), elementType.c_str());
}

// The offset counts from the start of the owning proxy, as RegisterObjectProperty expects, not
// from the start of the block. DeclareNode subtracts the owner's offset before calling.
void CASAppScriptEngine::DeclareMember(const std::string& className, const std::string& declaration, int offset)
{
    m_engine.NoteInterface(CASEngine::EInterfaceStep::kMember, offset, {className, declaration});
    CASNamespaceScope scope(*m_engine.GetEngine());
    m_engine.GetEngine()->RegisterObjectProperty(className.c_str(), declaration.c_str(), offset);
}

// Takes a whole record at once with fresh state. To feed a record in parts, call the other
// overload with the same SReplay each time.
bool CASAppScriptEngine::ReplayInterface(std::string_view record, Core::IMessageLog* log)
{
    SReplay replay;
    return ReplayInterface(record, log, replay);
}

// Repeats the steps of one part on this engine and answers the result of the latest build. The
// engine's creation, the sections waiting for a build and that result live in replay, so they
// carry over from part to part. Each part must end on a step's boundary, since the reader sees
// only that part. Once a part was unreadable, later ones are refused at once.
bool CASAppScriptEngine::ReplayInterface(std::string_view part, Core::IMessageLog* log, SReplay& replay)
{
    using EStep = CASEngine::EInterfaceStep;
    AngelScriptEngine::ScriptCheck::CFrameReader reader(part);
    // Proxies are never bound here: the globals of the skin's objects only need an address.
    alignas(16) static char unbound[256] = {};
    const auto unreadable = [&replay]
    {
        replay.readable = false;
        return false;
    };
    if (!replay.readable)
        return false;
    while (!reader.AtEnd())
    {
        std::uint8_t step = 0;
        std::uint32_t number = 0;
        std::uint32_t count = 0;
        // The count is checked before the texts are read because texts has room for two: a step
        // that claims three ends the replay instead of writing past the array.
        if (!reader.Byte(step) || !reader.Number(number) || !reader.Number(count) || count > 2)
            return unreadable();
        std::string texts[2];
        for (std::uint32_t n = 0; n < count; ++n)
        {
            std::string_view text;
            if (!reader.String(text))
                return unreadable();
            texts[n] = std::string(text);
        }
        if (!replay.created)
        {
            // An engine of the application's has its types first; a plain engine has none.
            replay.created = true;
            if (!(step == static_cast<std::uint8_t>(EStep::kAppTypes) ? Initialize() : m_engine.Create(nullptr)))
                return unreadable();
            m_engine.SetCompilingForChecker();
            m_engine.SetMessageLog(log);
            // Initialize has already registered the types; going on to the switch would reach the
            // kAppTypes case and end the replay. Another kind of first step does go on, and is
            // carried out on the plain engine just created.
            if (step == static_cast<std::uint8_t>(EStep::kAppTypes))
                continue;
        }
        switch (static_cast<EStep>(step))
        {
        case EStep::kAppTypes:
            // Only as an engine's first step: registered again, the types abort the compiler.
            return unreadable();
        case EStep::kClass:
            DeclareClass(static_cast<int>(number), texts[0], texts[1]);
            break;
        case EStep::kMember:
            DeclareMember(texts[0], texts[1], static_cast<int>(number));
            break;
        case EStep::kGlobal:
            m_engine.RegisterGlobalProperty(texts[0].c_str(), unbound, nullptr);
            break;
        case EStep::kImport:
            m_engine.LoadModule(texts[0].c_str());
            break;
        case EStep::kModule:
            // Sections collected for an earlier module that was never built go with it, so they
            // cannot slip into the new one.
            replay.pending.clear();
            // An empty text stands for a null module name.
            m_engine.StartNewModule(texts[0].empty() ? nullptr : texts[0].c_str(), nullptr);
            break;
        case EStep::kSection:
            // A section counts only once its module is built: the host may have refused to build
            // it (too large, say), and then reading it here would only cost time.
            replay.pending.emplace_back(std::move(texts[0]), std::move(texts[1]));
            break;
        case EStep::kBuild:
            for (const auto& [name, code] : replay.pending)
                m_engine.AddScriptSection(name.c_str(), code.c_str(), nullptr);
            replay.pending.clear();
            // Only the latest result is kept: a failed build after a good one makes the whole
            // replay answer false.
            replay.built = m_engine.BuildModule(nullptr);
            break;
        case EStep::kDeclared:
            RegisterDeclared(static_cast<int>(number), texts[0], texts[1], unbound);
            break;
        default:
            return unreadable();
        }
    }
    // A first part without steps still leaves a usable engine, but a plain one. A later part that
    // opens with kAppTypes is then unreadable, since the engine already exists.
    if (!replay.created)
    {
        replay.created = true;
        if (!m_engine.Create(nullptr))
            return unreadable();
        m_engine.SetCompilingForChecker();
        m_engine.SetMessageLog(log);
    }
    return replay.built;
}

void CASAppScriptEngine::RegisterDeclared(int kind, const std::string& space, const std::string& declaration,
                                          void* address)
{
    // Kind 0 is a global function, 1 a global property and 2 a variable of the current module;
    // another kind changes nothing. The engine's default namespace is set before the lookups as
    // well as the registrations, because both work in it, and it is put back so that the next step
    // is not registered in the wrong place.
    asIScriptEngine* engine = m_engine.GetEngine();
    const std::string previous = engine->GetDefaultNamespace();
    engine->SetDefaultNamespace(space.c_str());
    // Only what the steps before did not make: registering a name twice breaks the configuration.
    if (kind == 0 && engine->GetGlobalFunctionByDecl(declaration.c_str()) == nullptr)
        engine->RegisterGlobalFunction(declaration.c_str(), asFUNCTION(DoNothing), asCALL_GENERIC);
    else if (kind == 1 && engine->GetGlobalPropertyIndexByDecl(declaration.c_str()) < 0)
        engine->RegisterGlobalProperty(declaration.c_str(), address);
    engine->SetDefaultNamespace(previous.c_str());
    asIScriptModule* module = m_engine.GetModule();
    // A module has a default namespace of its own, apart from the engine's, so it is switched and
    // restored separately. Without a module the variable is skipped.
    if (kind == 2 && module != nullptr)
    {
        const std::string kept = module->GetDefaultNamespace();
        module->SetDefaultNamespace(space.c_str());
        // CompileGlobalVar takes a statement, hence the added semicolon: "int x" is compiled as
        // "int x;".
        if (module->GetGlobalVarIndexByDecl(declaration.c_str()) < 0)
            module->CompileGlobalVar("globals", (declaration + ";").c_str(), 0);
        module->SetDefaultNamespace(kept.c_str());
    }
}

// Takes a bare name: "Vt::X" holds colons and is refused, as the scope below sets the namespace
// for the lookup. Before an engine exists, no type does.
bool CASAppScriptEngine::TypeExists(const std::string& type) const
{
    asIScriptEngine* engine = m_engine.GetEngine();
    if (engine == nullptr || !IsScriptIdentifier(type))
        return false;
    CASNamespaceScope scope(*engine);
    return engine->GetTypeInfoByName(type.c_str()) != nullptr;
}

// Places the node's proxy at offset and its named children right behind it, depth first, and
// answers the bytes taken and the script type. Say A needs 32 bytes and its member B needs 16:
// with A at 0, B lies at 32, A answers 48, and A's next sibling starts at 48. The offsets kept in
// the layout count from the start of the block.
std::pair<int, std::string> CASAppScriptEngine::DeclareNode(const CASObjectNode& node, int offset)
{
    struct SMember
    {
        std::string name, path, type;
        int offset;
    };
    std::vector<SMember> members;
    const int kind = node.IsRoot() ? 0 : node.GetKind();
    const int own = node.IsRoot() ? 0 : GetKindProxySize(kind);
    int running = offset + own;
    for (const auto& [name, child] : node.GetNamedChildren())
    {
        auto [size, type] = DeclareNode(*child, running);
        // A skipped child does not advance running, so the next one takes the same offset.
        if (size == 0 || type.empty() || name.empty())
            continue;
        members.push_back({name, child->GetGenericPath(), type, running});
        running += size;
    }

    SLayout layout;
    layout.offset = offset;
    layout.kind = kind;
    for (const SMember& member : members)
        layout.members.emplace_back(member.name, member.path);

    // The root has no proxy of its own: its members become the script globals, and its layout is
    // stored under the empty path, where BindObjects looks for it.
    if (node.IsRoot())
    {
        for (const SMember& member : members)
            m_globalTypes[member.name] = member.type;
        layout.size = running - offset;
        m_layout[""] = std::move(layout);
        return {running - offset, std::string()};
    }

    std::string elementType;
    std::string elementPath;
    int elementSize = 0;
    if (!node.GetIndexChildren().empty())
    {
        // The first indexed child stands for all elements, because a collection has one element
        // type. It is laid out from 0 since each element lives in a block of its own. An element
        // that lacks one of the first one's members gets a dead proxy there.
        const auto& first = *node.GetIndexChildren().begin();
        auto [size, type] = DeclareNode(*first.second, 0);
        if (size != 0 && !type.empty() && !first.first.empty() && TypeExists(type))
        {
            elementType = type;
            elementSize = size;
            elementPath = first.second->GetGenericPath();
        }
    }

    std::string typeName = GetKindTypeName(kind);
    asIScriptEngine* engine = m_engine.GetEngine();
    // A node without members or a usable element needs no class of its own and keeps the type name
    // of its kind.
    if ((!members.empty() || elementSize != 0) && engine != nullptr)
    {
        // The counter goes on across declarations, since classes of an earlier DeclareObjects stay
        // registered in the engine and a repeated name would break its configuration. From a
        // counter of 4 the next suffix is _Class5.
        const std::string className = "_" + typeName + "_Class" + std::to_string(++m_classCounter);
        DeclareClass(kind, className, elementType);
        if (kind == CASCollectionProxy::kKind && elementSize != 0 && !node.GetGenericPath().empty())
            layout.element = elementPath;
        // A member whose name is no identifier, such as "2nd", or whose type is not registered
        // stays invisible to scripts. It remains in the layout all the same, so its bytes are
        // counted and its proxy is still constructed.
        for (const SMember& member : members)
            if (IsScriptIdentifier(member.name) && TypeExists(member.type))
                DeclareMember(className, member.type + " " + member.name, member.offset - offset);
        typeName = className;
    }
    layout.size = running - offset;
    m_layout[node.GetGenericPath()] = std::move(layout);
    return {running - offset, typeName};
}

bool CASAppScriptEngine::DeclareObjects(Runtime::IDynamicObjectsDictionary& objects)
{
    // Each declaration replaces the last: the layout, the global types and the element sizes
    // always describe one and the same set of classes.
    m_layout.clear();
    m_globalTypes.clear();
    CASObjectNode root(true);
    BuildTree(objects, root);
    // The offsets in m_layout hold only for a block of this many bytes, which BindObjects
    // allocates.
    m_declaredSize = DeclareNode(root, 0).first;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Binding

CASProxyBase* CASAppScriptEngine::ConstructProxy(int kind, CASProxyBlock& block, int offset,
                                                 Runtime::IDynamicObject* object, int elementSize)
{
    using namespace DataModel;
    switch (kind)
    {
    case CASCaptureParamProxy::kKind:
        return ConstructOver<CASCaptureParamProxy, ICaptureParam>(block, offset, object);
    case CASConstCaptureParamProxy::kKind:
        return ConstructOver<CASConstCaptureParamProxy, IConstCaptureParam>(block, offset, object);
    case CASCaptureStringProxy::kKind:
        return ConstructOver<CASCaptureStringProxy, ICaptureString>(block, offset, object);
    case CASConstCaptureStringProxy::kKind:
        return ConstructOver<CASConstCaptureStringProxy, IConstCaptureString>(block, offset, object);
    case CASCaptureCurveProxy::kKind:
        return ConstructOver<CASCaptureCurveProxy, ICaptureCurve>(block, offset, object);
    case CASConstCaptureCurveProxy::kKind:
        return ConstructOver<CASConstCaptureCurveProxy, IConstCaptureCurve>(block, offset, object);
    case CASCaptureSurfaceProxy::kKind:
        return ConstructOver<CASCaptureSurfaceProxy, ICaptureSurface>(block, offset, object);
    case CASConstCaptureSurfaceProxy::kKind:
        return ConstructOver<CASConstCaptureSurfaceProxy, IConstCaptureSurface>(block, offset, object);
    case CASConstActionProxy::kKind:
        return ConstructOver<CASConstActionProxy, IConstAction>(block, offset, object);
    case CASCollectionProxy::kKind:
        return ConstructOver<CASCollectionProxy, IConstCollection>(
            block, offset, object, elementSize, static_cast<Core::ICommand*>(&m_changeBegin),
            static_cast<Core::ICommand*>(&m_changeEnd));
    case CASEventProviderProxy::kKind:
        return ConstructOver<CASEventProviderProxy, Core::IEventProvider>(block, offset, object);
    default:
        // No interface is asked for here: the plain proxy takes the object as it is, null
        // included.
        return block.Construct<CASProxyBase>(offset, object, CASProxyBase::kKind);
    }
}

void CASAppScriptEngine::BindNode(const std::string& path, const CASObjectNode* node, CASProxyBlock& block,
                                  int offset)
{
    // Constructs the proxy at offset, then those of its members. A null node does not stop the
    // walk: its proxies are constructed dead, so the properties a script class declares lead to a
    // proxy and not to raw memory.
    auto found = m_boundLayout.find(path);
    if (found == m_boundLayout.end() || m_engine.GetEngine() == nullptr || block.GetAt(0) == nullptr)
        return;
    const SLayout& layout = found->second;
    // Offset 0 is the block's first proxy. BindElements reads this mark to tell an element that is
    // already bound from a new one.
    if (offset == 0)
        block.MarkBound();
    // The empty path belongs to the root's layout, so it must not be looked up here. A collection
    // without a declared element gets an element size of 0.
    auto element = layout.element.empty() ? m_boundLayout.end() : m_boundLayout.find(layout.element);
    const int elementSize = element != m_boundLayout.end() ? element->second.size : 0;
    CASProxyBase* proxy =
        ConstructProxy(layout.kind, block, offset, node != nullptr ? node->GetObject() : nullptr, elementSize);
    if (proxy == nullptr)
        return;
    if (layout.kind == CASCollectionProxy::kKind)
        BindElements(layout, node, *proxy, false);
    for (const auto& [name, memberPath] : layout.members)
    {
        // A member's own layout already holds its offset in the block, so it is passed on as it
        // is; adding this node's offset would count it twice.
        auto member = m_boundLayout.find(memberPath);
        if (member != m_boundLayout.end())
            BindNode(memberPath, node != nullptr ? node->FindNamed(name) : nullptr, block, member->second.offset);
    }
}

void CASAppScriptEngine::BindElements(const SLayout& layout, const CASObjectNode* node, CASProxyBase& proxy,
                                      bool refresh)
{
    // Grows the collection to fit the node's indexed children and binds the elements that are new.
    // With refresh set, elements bound earlier are searched for nested changes instead of being
    // left alone.
    auto& collection = static_cast<CASCollectionProxy&>(proxy);
    auto element = m_boundLayout.find(layout.element);
    if (collection.GetCollection() == nullptr || node == nullptr || element == m_boundLayout.end())
        return;
    // Read before SetElementCount, so that elements that were already there can be told from those
    // added now.
    const int noted = collection.GetElementCount();
    // The count starts from the number of children and rises to the highest index plus one. With
    // [0] and [2] it starts at 2 and ends at 3, leaving element 1 without an object. It stays
    // within kMaxElements.
    int count = static_cast<int>(std::min<std::size_t>(node->GetIndexChildren().size(), CASCollectionProxy::kMaxElements));
    for (const auto& [text, child] : node->GetIndexChildren())
    {
        long index = 0;
        // The index is compared with the limit while it is still a long, so a huge one cannot wrap
        // into a valid int.
        if (CASObjectNode::ParseIndex(text, index) && index >= 0 && index < CASCollectionProxy::kMaxElements)
            count = std::max(count, static_cast<int>(index) + 1);
    }
    collection.SetElementCount(count);
    for (const auto& [text, child] : node->GetIndexChildren())
    {
        long index = 0;
        if (!CASObjectNode::ParseIndex(text, index) || index < 0 || index >= collection.GetElementCount())
            continue;
        CASProxyBlock& block = *collection.GetElement(static_cast<int>(index));
        // Two texts of one index ([1] and [01]) bind the element once.
        if (refresh && index < noted && block.IsBound())
            RefreshNode(layout.element, child.get(), block, 0);
        else if (!block.IsBound())
            BindNode(layout.element, child.get(), block, 0);
    }
}

void CASAppScriptEngine::RefreshNode(const std::string& path, const CASObjectNode* node, CASProxyBlock& block,
                                     int offset)
{
    // Walks a bound block to find collections that have gained elements. Proxies already
    // constructed are not replaced, because the script engine keeps their addresses; new ones
    // appear only in new elements. So an ordinary proxy that was bound dead stays dead.
    auto found = m_boundLayout.find(path);
    if (found == m_boundLayout.end() || m_engine.GetEngine() == nullptr || block.GetAt(0) == nullptr)
        return;
    const SLayout& layout = found->second;
    if (layout.kind == CASCollectionProxy::kKind && node != nullptr &&
        Query<DataModel::IConstCollection>(node->GetObject()) != nullptr)
    {
        // The constructed proxy's kind is checked as well as the layout's, because BindElements
        // casts it to a collection without asking.
        CASProxyBase* proxy = ProxyAt(block, offset);
        if (proxy != nullptr && proxy->GetKind() == CASCollectionProxy::kKind)
            BindElements(layout, node, *proxy, true);
    }
    for (const auto& [name, memberPath] : layout.members)
    {
        auto member = m_boundLayout.find(memberPath);
        if (member != m_boundLayout.end())
            RefreshNode(memberPath, node != nullptr ? node->FindNamed(name) : nullptr, block, member->second.offset);
    }
}

// Builds a new block for the layout of the last DeclareObjects, fills it with proxies over the
// objects and registers new top-level names as script globals. The dictionary is kept by pointer
// for later refreshes, so it has to stay alive until Disconnect or the next binding.
bool CASAppScriptEngine::BindObjects(Runtime::IDynamicObjectsDictionary& objects)
{
    DetachDictionary();
    m_dictionary = &objects;
    // Removals are reported only by a skin's dictionary; with another kind the pointer is null and
    // no listener is added.
    m_skinDictionary = dynamic_cast<AppEngine::IConstSkinDynamicObjectsDictionary*>(&objects);
    if (m_skinDictionary != nullptr)
        m_skinDictionary->GetObjectRemovedEventProvider().AddListener(m_removed);

    CASObjectNode root(true);
    BuildTree(objects, root);
    if (m_globalBlock != nullptr)
    {
        // The script engine keeps the globals that name the old block: keep it, dead, until the
        // engine goes.
        m_globalBlock->DisconnectAll();
        m_retiredBlocks.push_back(m_globalBlock);
        m_globalBlock = nullptr;
    }
    // Copied, because a later DeclareObjects clears m_layout while refreshes of this block still
    // need the offsets it was built with.
    m_boundLayout = m_layout;
    m_globalBlock = new CASProxyBlock(m_declaredSize);

    auto rootLayout = m_boundLayout.find("");
    if (rootLayout != m_boundLayout.end() && m_engine.GetEngine() != nullptr && m_globalBlock->GetAt(0) != nullptr)
    {
        m_globalBlock->MarkBound();
        for (const auto& [name, path] : rootLayout->second.members)
        {
            auto member = m_boundLayout.find(path);
            // A top-level object that has gone since it was declared gets neither a proxy nor a
            // global, unlike a missing member, which gets a dead proxy.
            const CASObjectNode* child = root.FindNamed(name);
            if (member == m_boundLayout.end() || child == nullptr)
                continue;
            BindNode(path, child, *m_globalBlock, member->second.offset);
            // The tests run from left to right, and the name enters m_registeredGlobals only after
            // its type, proxy and spelling have passed. A name turned down here can therefore
            // still be registered by a later binding. The engine itself is asked last, in case the
            // name was taken in another way.
            auto type = m_globalTypes.find(name);
            // A name registered by an earlier binding keeps naming the earlier block.
            if (type != m_globalTypes.end() && ProxyAt(*m_globalBlock, member->second.offset) != nullptr &&
                IsScriptIdentifier(name) && TypeExists(type->second) && m_registeredGlobals.insert(name).second &&
                m_engine.GetEngine()->GetGlobalPropertyIndexByName(name.c_str()) < 0)
                m_engine.RegisterGlobalProperty(("Vt::" + type->second + " " + name).c_str(),
                                                m_globalBlock->GetAt(member->second.offset), nullptr);
        }
    }
    // The types are used up: binding again without a new DeclareObjects makes new proxies but
    // registers no globals.
    m_globalTypes.clear();
    return true;
}

void CASAppScriptEngine::BeginCollectionChange()
{
    ++m_changeDepth;
}

// Changes may nest, and only the outermost end refreshes: begin, begin, end, end gives one
// refresh, at the second end. An end without a begin leaves the depth at 0 and refreshes too.
void CASAppScriptEngine::EndCollectionChange()
{
    if (m_changeDepth > 0)
        --m_changeDepth;
    if (m_changeDepth != 0 || m_dictionary == nullptr || m_globalBlock == nullptr)
        return;
    // The tree used for binding was local to BindObjects, so the present names are read from the
    // dictionary again.
    CASObjectNode root(true);
    BuildTree(*m_dictionary, root);
    auto rootLayout = m_boundLayout.find("");
    if (rootLayout == m_boundLayout.end())
        return;
    for (const auto& [name, path] : rootLayout->second.members)
    {
        auto member = m_boundLayout.find(path);
        if (member != m_boundLayout.end())
            RefreshNode(path, root.FindNamed(name), *m_globalBlock, member->second.offset);
    }
}

// Only the current block is searched: retired ones had their proxies disconnected when they were
// retired.
void CASAppScriptEngine::OnObjectRemoved(AppEngine::IConstSkinDynamicObjectsDictionary::Entry& entry)
{
    // A proxy never outlives its model object: the object is still there while this runs.
    if (m_globalBlock != nullptr && entry.object != nullptr)
        DisconnectSource(*m_globalBlock, entry.object);
}

// ---------------------------------------------------------------------------------------------
// Scripts

bool CASAppScriptEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    return m_engine.AddScriptFile(path, log);
}

bool CASAppScriptEngine::AddScriptCode(const char* section, const char* code, Core::IMessageLog* log)
{
    return m_engine.AddScriptSection(section, code, log);
}

bool CASAppScriptEngine::ImportModule(const char* name)
{
    return m_engine.LoadModule(name);
}

// Answers a command at once, before its code is compiled, so that it can be wired up while the
// module is still being filled; Build gives it its script. The caller is responsible for deleting
// it. The pending entry keeps its own copy of the texts and the alive flag.
Core::ICommand* CASAppScriptEngine::AddCommand(const char* code, const char* thisName, const char* section, int line)
{
    auto* command = new CASCommand(nullptr, Core::kBorrowed, m_runLog);
    SPending pending;
    pending.code = code != nullptr ? code : "";
    if (thisName != nullptr && thisName[0] != '\0')
        pending.code = ReplaceThis(pending.code, thisName);
    pending.section = section != nullptr ? section : "";
    pending.line = line;
    pending.command = command;
    pending.alive = command->GetAliveFlag();
    m_pending.push_back(std::move(pending));
    return command;
}

// The first call builds the module, and later calls compile only the commands added since. If the
// module fails, the commands stay pending and are not tried in that call.
bool CASAppScriptEngine::Build(Core::IMessageLog* log)
{
    if (!m_built)
    {
        // Set before the attempt, so the module is built at most once until Disconnect clears the
        // flag.
        m_built = true;
        if (!m_engine.BuildModule(log))
            return false;
    }
    bool result = true;
    for (SPending& pending : m_pending)
    {
        // Commands destroyed before the build are passed over, and so are those that have been
        // given a script in the meantime.
        if (!*pending.alive || pending.command->HasScript())
            continue;
        IASScript* script = m_engine.CompileScript(pending.code.c_str(), log, pending.section.c_str(), pending.line);
        // A failed compilation hands over null, and the loop goes on, so one bad command neither
        // stops the others nor hides their messages.
        pending.command->SetScript(script, Core::kOwned);
        if (script == nullptr)
            result = false;
    }
    m_pending.clear();
    return result;
}

// Puts name in place of the word this, in code only. With the name Knob, "this.x = thisOne; //
// this" becomes "Knob.x = thisOne; // this". The scan is by characters, without parsing, so it
// also works on code that will not compile.
std::string CASAppScriptEngine::ReplaceThis(const std::string& code, const std::string& name)
{
    std::string out;
    out.reserve(code.size());
    const std::size_t n = code.size();
    std::size_t i = 0;
    while (i < n)
    {
        const char c = code[i];
        // Comments and literals are copied as they are.
        if (c == '/' && i + 1 < n && (code[i + 1] == '/' || code[i + 1] == '*'))
        {
            const bool line = code[i + 1] == '/';
            std::size_t end = line ? code.find('\n', i + 2) : code.find("*/", i + 2);
            end = end == std::string::npos ? n : end + (line ? 0 : 2);
            out.append(code, i, end - i);
            i = end;
            continue;
        }
        // Tested before the single quote mark: otherwise three of them would read as an empty
        // string and the start of another.
        if (c == '"' && code.compare(i, 3, "\"\"\"") == 0)
        {
            std::size_t end = code.find("\"\"\"", i + 3);
            end = end == std::string::npos ? n : end + 3;
            out.append(code, i, end - i);
            i = end;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            std::size_t end = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal.
            while (end < n && code[end] != c)
                end += code[end] == '\\' ? 2 : 1;
            // A backslash as the last character carries end past n; the minimum brings it back,
            // and also closes an unfinished literal at the end of the code.
            end = std::min(end + 1, n);
            out.append(code, i, end - i);
            i = end;
            continue;
        }
        if (IsIdentifierCharacter(c))
        {
            // The whole run of characters is taken before comparing, so "thisOne" and "_this" are
            // left alone.
            std::size_t end = i;
            while (end < n && IsIdentifierCharacter(code[end]))
                ++end;
            if (end - i == 4 && code.compare(i, 4, "this") == 0)
                out += name;
            else
                out.append(code, i, end - i);
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

CSkinTreeBudgets::~CSkinTreeBudgets()
{
    // The table owns one reference to each budget, the one from Create, and gives it back here.
    for (STree& entry : m_trees)
        entry.budget->Release();
}

// Answers the one budget shared by the engines of a skin tree, creating it when the tree is first
// seen. The reference stays with the table, so a caller that keeps the budget needs its own.
AngelScriptEngine::CScriptMemoryBudget* CSkinTreeBudgets::Find(const std::shared_ptr<const void>& tree)
{
    AngelScriptEngine::CScriptMemoryBudget* found = nullptr;
    // Trees that went are forgotten on the way; their engines hold their budgets while they live.
    for (auto entry = m_trees.begin(); entry != m_trees.end();)
    {
        if (entry->tree.expired())
        {
            entry->budget->Release();
            entry = m_trees.erase(entry);
            continue;
        }
        // Neither ordering before the other means that both pointers share one owner. The weak
        // pointer keeps that control block in being, so a new tree at a reused address is not
        // mistaken for an old one.
        if (!entry->tree.owner_before(tree) && !tree.owner_before(entry->tree))
            found = entry->budget;
        // No early exit on a match, so expired entries further on are swept as well.
        ++entry;
    }
    if (found == nullptr)
    {
        found = AngelScriptEngine::CScriptMemoryBudget::Create();
        m_trees.push_back({tree, found});
    }
    return found;
}

// Without a tree or a table of budgets the engine keeps the budget it has.
void CASAppScriptEngine::JoinSkinTree(const std::shared_ptr<const void>& tree)
{
    if (tree && m_treeBudgets)
        m_engine.SetMemoryBudget(m_treeBudgets->Find(tree));
}

// Answers a function that charges bytes to the budget and returns a token; when the token's last
// copy goes, the same bytes are given back. A charge of 4096 that is granted returns 4096 later,
// while a refused one gives null and owes nothing.
AppEngine::IAppScriptEngine::SkinMemoryCharger CASAppScriptEngine::GetSkinMemoryCharger()
{
    using AngelScriptEngine::CScriptMemoryBudget;
    CScriptMemoryBudget* budget = m_engine.GetMemoryBudget();
    if (budget == nullptr)
        return IAppScriptEngine::GetSkinMemoryCharger();
    // The charger and its tokens hold the budget they charge, whichever the engine has later and
    // whether or not the engine is still there.
    budget->AddRef();
    // Takes over the reference added just above; the deleter releases it once the charger and its
    // last token are gone.
    std::shared_ptr<CScriptMemoryBudget> held(budget, [](CScriptMemoryBudget* b) { b->Release(); });
    return [held](std::size_t bytes) -> std::shared_ptr<void>
    {
        if (!held->TryCharge(bytes))
            return nullptr;
        // The pointer only makes the token differ from the null of a refusal. The deleter ignores
        // it and gives back the bytes, and its copy of held keeps the budget alive until then.
        return std::shared_ptr<void>(held.get(), [held, bytes](void*) { held->Give(bytes); });
    };
}

// One table serves the engines made by this factory, which is how engines of one skin tree come to
// share a budget.
CASAppScriptEngineFactory::CASAppScriptEngineFactory() : m_budgets(std::make_shared<CSkinTreeBudgets>()) {}

CASAppScriptEngineFactory::~CASAppScriptEngineFactory() = default;

void CASAppScriptEngineFactory::SkinMayLoad(const char* path)
{
    if (path != nullptr)
        AngelScriptEngine::CScriptChecker::StartSoonForSkin(path);
}

// The caller owns the engine. If its types cannot be registered, it is deleted and null is
// returned, so a half-made engine is not handed out.
AppEngine::IAppScriptEngine* CASAppScriptEngineFactory::CreateScriptEngine(AppEngine::ISkinModel& model)
{
    // A skin's scripts begin to load: the checker they will need starts meanwhile.
    AngelScriptEngine::CScriptChecker::StartSoon();
    auto* engine = new CASAppScriptEngine();
    engine->SetSkinTreeBudgets(m_budgets);
    // AddCommand gives each command the log known at that moment, so it is set before commands can
    // be added.
    engine->SetRunLog(m_runLog);
    engine->GetEngine().SetSkinActivity(model.GetSkinActivity());
    if (!engine->Initialize())
    {
        delete engine;
        return nullptr;
    }
    return engine;
}

} // namespace Velto::AppEngineAngelScript
