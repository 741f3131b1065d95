#pragma once

// What the plug-in framework needs of a skin model (the model section of a skin document, built
// without any user interface) and of the skin engine that builds one. A product registers the skin
// engine's loader (AppEngine::CPluginModelLoader) with SetSkinModelLoader when its bundle loads;
// while none is registered a plug-in has no models.
//
// Threads: a model is made, loaded, read, written and deleted on the thread whose timer provider
// and invoker it was given (the process-wide message loop for plug-in models). Its two change
// events may be notified on other threads. The loader registration is any-thread.

#include "core/DataStream.h"
#include "core/Enable.h"

namespace Velto::Core
{
class ICommand;
class IDestroy;
class IEventProvider;
class IMessageLog;
} // namespace Velto::Core

namespace Velto::System
{
class ITimerProvider;
class IThreadInvoker;
} // namespace Velto::System

namespace Velto::Runtime
{
class IConstDynamicObjectsDictionary;
}

namespace Velto::Audio::Plugin
{

class IPluginGUIConnections;

// Its record holds the model state under "state"; reading a full (not incremental) record without
// it resets the model's objects to their defaults. Its enabled state is the IEnable.
class ISkinModel : public virtual Serialization::ISerializable, public virtual Core::IEnable
{
public:
    // "" when the file names none.
    virtual const char* GetName() const = 0;
    // Notified when one of its persistent objects changes.
    virtual Core::IEventProvider& GetStateChangedEvent() = 0;
    // Notified when one of the objects registered for it changes.
    virtual Core::IEventProvider& GetStateModifiedEvent() = 0;
    // Receives the errors met while its objects are made (borrowed; null detaches).
    virtual void SetMessageLog(Core::IMessageLog* log) = 0;
    // Takes ownership: the object is destroyed with the model.
    virtual void AdoptDestroy(Core::IDestroy* object) = 0;
    // Its named objects, which other objects may connect to; null when it offers none.
    virtual const Runtime::IConstDynamicObjectsDictionary* GetNamedObjects() const = 0;
    ~ISkinModel() override = default;
};

class ISkinModelLoader
{
public:
    // A new empty model whose timers and commands run on the given provider and invoker; the
    // caller owns it. Null when none can be made.
    virtual ISkinModel* CreateModel(System::ITimerProvider& timers, System::IThreadInvoker& invoker) = 0;
    // Reads a model file; problems go to the log. False when nothing could be read.
    virtual bool LoadModelFile(const char* path, ISkinModel& model, Core::IMessageLog& log) = 0;
    // Reads a plug-in's model file, binding it to the plug-in's objects: the two commands are
    // attached to the change events of the bound plug-in objects, and the objects of the shared
    // and global models (either may be null) become visible in it.
    virtual bool LoadPluginModel(const char* path, ISkinModel& model,
                                 const IPluginGUIConnections& connections, Core::IMessageLog& log,
                                 Core::ICommand* stateChanged, Core::ICommand* stateModified,
                                 ISkinModel* sharedModel, ISkinModel* globalModel) = 0;
    virtual ~ISkinModelLoader() = default;
};

// The process-wide loader (borrowed; null removes it). Answers the previous one.
ISkinModelLoader* SetSkinModelLoader(ISkinModelLoader* loader);
ISkinModelLoader* GetSkinModelLoader();

} // namespace Velto::Audio::Plugin
