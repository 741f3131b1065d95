#pragma once

// What a skin model needs of its script engine: one engine per model, made on demand by the
// factory the model was given, disconnected and deleted with the model's other objects.

#include "datamodel/ControlInterfaces.h"

#include <functional>
#include <memory>

namespace Velto::Runtime
{
class IDynamicObjectsDictionary;
}

namespace Velto::Core
{
class ICommand;
class IMessageLog;
} // namespace Velto::Core

namespace Velto::AppEngine
{

class ISkinModel;

// What the skin model factory hands an engine while a MODEL section is read: script files, code
// sections and the statements of script actions; Build compiles them all at the end of MODEL.
class IScriptLoader
{
public:
    // A command that runs the statements, owned by the caller; null when none can be made. The
    // owner identifier may be null (an anonymous trigger script); line counts from 0.
    virtual Core::ICommand* AddCommand(const char* statements, const char* ownerId, const char* file,
                                       int line) = 0;
    virtual bool AddScriptFile(const char* path, Core::IMessageLog* log) = 0;
    virtual bool AddScriptCode(const char* sectionName, const char* code, Core::IMessageLog* log) = 0;
    virtual bool Build(Core::IMessageLog* log) = 0;
    // Makes an optional module ("OpenGL": the fixed-function OpenGL functions and constants)
    // available to the scripts compiled after the call; false when the engine has no such module.
    virtual bool ImportModule(const char* name)
    {
        (void)name;
        return false;
    }
    virtual ~IScriptLoader() = default;
};

class IAppScriptEngine : public virtual Core::IDisconnect
{
public:
    // Declares the script types of the dictionary's objects, so scripts compile against them.
    virtual bool DeclareObjects(Runtime::IDynamicObjectsDictionary& objects) = 0;
    // Makes the script proxies of the dictionary's objects.
    virtual bool BindObjects(Runtime::IDynamicObjectsDictionary& objects) = 0;
    // The loader of an engine that takes script code; null for one that does not.
    virtual IScriptLoader* GetScriptLoader() { return nullptr; }
    // The tree of skins the engine's model belongs to (a skin, the skins nested in it and its
    // collection items), stood for by an object that lives while the tree is loaded: the engines
    // of one tree share its budgets, and no tree takes another's. An engine told of none has
    // budgets of its own.
    virtual void JoinSkinTree(const std::shared_ptr<const void>& tree) { (void)tree; }
    // Charges memory a skin's element holds outside the scripts (a 3D view's surfaces, which a
    // script may resize) to the memory budget of the engine's skins. Each call of the charger
    // answers a token that gives its bytes back when the last copy goes, or null, with nothing
    // charged, when the budget does not hold them. The charger and its tokens hold the budget, not
    // the engine: they may outlive it.
    using SkinMemoryCharger = std::function<std::shared_ptr<void>(std::size_t bytes)>;
    virtual SkinMemoryCharger GetSkinMemoryCharger()
    {
        return [](std::size_t) { return std::make_shared<int>(0); };
    }
    // The model's teardown has begun: none of the engine's scripts runs from now on, whatever
    // reaches them (a callback, a timer, a trigger, posted work).
    virtual void BeginTeardown() {}
};

class IAppScriptEngineFactory
{
public:
    // A new engine for the model (the caller owns it), or null.
    virtual IAppScriptEngine* CreateScriptEngine(ISkinModel& model) = 0;
    // A skin may be loaded from the file soon (a plug-in instance has its GUI): what its scripts
    // will need can be made ready meanwhile. Never waits.
    virtual void SkinMayLoad(const char* path) { (void)path; }
    virtual ~IAppScriptEngineFactory() = default;
};

} // namespace Velto::AppEngine
