#pragma once

// The script engine of one skin model. The model's objects become script globals of namespace "Vt"
// types: each first segment of an identifier is a global, every further segment a member of its
// parent's class, and an indexed segment an element of a collection. The skin's script files,
// texts and snippets are built into one module; snippets run as commands.
//
// Declaring computes a layout (every proxy's offset in its block) and registers the classes;
// binding places proxies exactly where the layout says, whatever the bound objects are: an object
// missing or of another kind leaves a dead proxy there, never a hole or an overlap. Objects that
// leave the bound dictionary have their proxies disconnected at once.
//
// Threads: the thread that builds and drives the skin model (the GUI thread).

#include "appengine/model/AppScriptEngine.h"
#include "core/Command.h"
#include "core/DynamicObjectsDictionary.h"
#include "scripting/engine/ASEngine.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Velto::AngelScriptEngine
{
class CASCommand;
}

namespace Velto::AppEngineAngelScript
{

class CASObjectNode;
class CASProxyBlock;
class CASProxyBase;
class CSkinTreeBudgets;

class CASAppScriptEngine : public AppEngine::IAppScriptEngine, public AppEngine::IScriptLoader
{
public:
    CASAppScriptEngine();
    ~CASAppScriptEngine() override;

    CASAppScriptEngine(const CASAppScriptEngine&) = delete;
    CASAppScriptEngine& operator=(const CASAppScriptEngine&) = delete;

    // Creates the AngelScript engine and registers the base script types.
    bool Initialize();

    // IAppScriptEngine
    void Disconnect() override;
    bool DeclareObjects(Runtime::IDynamicObjectsDictionary& objects) override;
    bool BindObjects(Runtime::IDynamicObjectsDictionary& objects) override;
    AppEngine::IScriptLoader* GetScriptLoader() override { return this; }
    void JoinSkinTree(const std::shared_ptr<const void>& tree) override;
    SkinMemoryCharger GetSkinMemoryCharger() override;
    void BeginTeardown() override { m_engine.Close(); }

    // Where the scripts' commands report what goes wrong while they run (exceptions, budgets);
    // borrowed, may be null. For the commands added from now on.
    void SetRunLog(Core::IMessageLog* log) { m_runLog = log; }
    void SetSkinTreeBudgets(std::shared_ptr<CSkinTreeBudgets> budgets) { m_treeBudgets = std::move(budgets); }

    // IScriptLoader
    Core::ICommand* AddCommand(const char* code, const char* thisName, const char* section, int line) override;
    bool AddScriptFile(const char* path, Core::IMessageLog* log) override;
    bool AddScriptCode(const char* section, const char* code, Core::IMessageLog* log) override;
    bool Build(Core::IMessageLog* log) override;
    // Imports an optional module ("OpenGL") once.
    bool ImportModule(const char* name) override;

    AngelScriptEngine::CASEngine& GetEngine() { return m_engine; }
    // Builds, in the checking process, the interface an engine of the host recorded
    // (CASEngine::GetInterfaceRecord) with this engine's own registrations, its messages going to
    // the log. Answers whether its last build (if any) compiled; false for a record it cannot read.
    bool ReplayInterface(std::string_view record, Core::IMessageLog* log);
    // Where a replay given a record in parts stands between them: the parts one after the other
    // build what the whole record does. Answers as above, for the record so far.
    struct SReplay
    {
        bool created = false;
        bool readable = true;
        bool built = true; // the last build so far compiled (none: true)
        std::vector<std::pair<std::string, std::string>> pending; // sections waiting for their build
    };
    bool ReplayInterface(std::string_view part, Core::IMessageLog* log, SReplay& replay);
    int GetDeclaredSize() const { return m_declaredSize; }
    CASProxyBlock* GetGlobalBlock() const { return m_globalBlock; }

    void BeginCollectionChange();
    void EndCollectionChange();

    // Replaces every whole-word "this" outside string literals and comments by the name.
    static std::string ReplaceThis(const std::string& code, const std::string& name);

private:
    // What the declaration laid out for one generic path.
    struct SLayout
    {
        int offset = 0; // in the global block, or in the element block for paths inside an element
        int kind = 0;
        int size = 0;
        std::vector<std::pair<std::string, std::string>> members; // name, generic path
        std::string element;                                     // generic path of the element, if any
    };
    struct SPending
    {
        std::string code;
        std::string section;
        int line = 0;
        AngelScriptEngine::CASCommand* command = nullptr; // not owned; valid while alive is true
        std::shared_ptr<bool> alive;
    };

    void BuildTree(Runtime::IConstDynamicObjectsDictionary& objects, CASObjectNode& root) const;
    std::pair<int, std::string> DeclareNode(const CASObjectNode& node, int offset);
    void BindNode(const std::string& path, const CASObjectNode* node, CASProxyBlock& block, int offset);
    void RefreshNode(const std::string& path, const CASObjectNode* node, CASProxyBlock& block, int offset);
    void BindElements(const SLayout& layout, const CASObjectNode* node, CASProxyBase& proxy, bool refresh);
    CASProxyBase* ConstructProxy(int kind, CASProxyBlock& block, int offset, Runtime::IDynamicObject* object,
                                 int elementSize);
    bool RegisterAppTypes();
    void RegisterDeclared(int kind, const std::string& space, const std::string& declaration, void* address);
    bool RegisterClass(int kind, const char* name, const char* elementType);
    // Registers, and notes for the checking process, a class of the skin's objects and a member.
    void DeclareClass(int kind, const std::string& name, const std::string& elementType);
    void DeclareMember(const std::string& className, const std::string& declaration, int offset);
    bool TypeExists(const std::string& type) const;
    void OnObjectRemoved(AppEngine::IConstSkinDynamicObjectsDictionary::Entry& entry);
    void DetachDictionary();

    int m_classCounter = 0;
    std::unordered_map<std::string, std::string> m_globalTypes;
    std::unordered_set<std::string> m_registeredGlobals; // names the script engine holds
    std::unordered_map<std::string, SLayout> m_layout; // keyed by generic path; "" is the root
    std::unordered_map<std::string, SLayout> m_boundLayout; // the layout the global block was bound with
    AngelScriptEngine::CASEngine m_engine;
    CASProxyBlock* m_globalBlock = nullptr; // one reference
    std::vector<CASProxyBlock*> m_retiredBlocks; // earlier global blocks, still named by globals
    int m_declaredSize = 0;
    Runtime::IDynamicObjectsDictionary* m_dictionary = nullptr; // not owned
    AppEngine::IConstSkinDynamicObjectsDictionary* m_skinDictionary = nullptr; // the same, when it tells removals
    Core::TCommand<CASAppScriptEngine> m_changeBegin{this, &CASAppScriptEngine::BeginCollectionChange};
    Core::TCommand<CASAppScriptEngine> m_changeEnd{this, &CASAppScriptEngine::EndCollectionChange};
    Core::TArgCommand<CASAppScriptEngine, AppEngine::IConstSkinDynamicObjectsDictionary::Entry&> m_removed{
        this, &CASAppScriptEngine::OnObjectRemoved};
    int m_changeDepth = 0;
    std::vector<SPending> m_pending;
    bool m_built = false;
    Core::IMessageLog* m_runLog = nullptr;
    std::shared_ptr<CSkinTreeBudgets> m_treeBudgets;
};

// The memory budgets of the skin trees an engine factory serves, one per tree while it is loaded.
class CSkinTreeBudgets
{
public:
    CSkinTreeBudgets() = default;
    ~CSkinTreeBudgets();
    CSkinTreeBudgets(const CSkinTreeBudgets&) = delete;
    CSkinTreeBudgets& operator=(const CSkinTreeBudgets&) = delete;

    // The tree's budget (no reference added), made when the tree has none yet.
    AngelScriptEngine::CScriptMemoryBudget* Find(const std::shared_ptr<const void>& tree);

private:
    struct STree
    {
        std::weak_ptr<const void> tree;
        AngelScriptEngine::CScriptMemoryBudget* budget; // one reference
    };
    std::vector<STree> m_trees;
};

// Makes the engines of skin models. The engines of one skin tree share one memory budget, which
// no other tree's scripts draw on; their commands report to the run log.
class CASAppScriptEngineFactory : public AppEngine::IAppScriptEngineFactory
{
public:
    CASAppScriptEngineFactory();
    ~CASAppScriptEngineFactory() override;
    CASAppScriptEngineFactory(const CASAppScriptEngineFactory&) = delete;
    CASAppScriptEngineFactory& operator=(const CASAppScriptEngineFactory&) = delete;

    // A new engine owned by the caller, or null when AngelScript cannot start.
    AppEngine::IAppScriptEngine* CreateScriptEngine(AppEngine::ISkinModel& model) override;
    // Starts the script checker when the skin names scripts (CScriptChecker::StartSoonForSkin).
    void SkinMayLoad(const char* path) override;

    // Borrowed, may be null; for the engines made from now on.
    void SetRunLog(Core::IMessageLog* log) { m_runLog = log; }

private:
    std::shared_ptr<CSkinTreeBudgets> m_budgets;
    Core::IMessageLog* m_runLog = nullptr;
};

} // namespace Velto::AppEngineAngelScript
