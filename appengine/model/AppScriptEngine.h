#pragma once

// What a skin model needs of its script engine: one engine per model, made on demand by the
// factory the model was given, disconnected and deleted with the model's other objects.

#include "datamodel/ControlInterfaces.h"

namespace Velto::Runtime
{
class IDynamicObjectsDictionary;
}

namespace Velto::AppEngine
{

class ISkinModel;

class IAppScriptEngine : public virtual Core::IDisconnect
{
public:
    // Declares the script types of the dictionary's objects, so scripts compile against them.
    virtual bool DeclareObjects(Runtime::IDynamicObjectsDictionary& objects) = 0;
    // Makes the script proxies of the dictionary's objects.
    virtual bool BindObjects(Runtime::IDynamicObjectsDictionary& objects) = 0;
};

class IAppScriptEngineFactory
{
public:
    // A new engine for the model (the caller owns it), or null.
    virtual IAppScriptEngine* CreateScriptEngine(ISkinModel& model) = 0;
    virtual ~IAppScriptEngineFactory() = default;
};

} // namespace Velto::AppEngine
