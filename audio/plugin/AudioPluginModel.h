#pragma once

// The plug-in models of one plug-in core: skin models built from model files of the factory data
// folder, without a user interface.
//   instance model  "model.model", one per core, bound to the core's objects, saved in its state
//   shared model    "shared.model", one per process and file, shared by every core that uses it
//   global model    "global.model", shared like the shared model; its state is also kept in the
//                   user's preferences ("<name>.xml", or "global.model.xml" for an unnamed model)
// A missing model file, or one whose loading logs an error, gives no model. The instance model is
// rebuilt on every connection; the shared and global models are loaded once and counted.
//
// All work on models runs on one process-wide message-loop thread (TSharedMessageLoop), created
// when the first plug-in model needs it and deleted when the last one that used it goes. Callers
// wait for each step. The models' table of shared and global models is used on that thread only.
//
// Threads: SetConnections, SerializeTo, DeSerializeFrom, IsEnabled and SetEnabled from any thread
// but the loop's own (they wait for it); the model getters from any thread. The state changed,
// state modified and enabled events are CMTEventProviders that relay the models' events on the
// thread that notified them. Destroy on the owner thread, never on the loop's.

#include "audio/plugin/GUIConnections.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/Enable.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoopThread.h"

#include <atomic>

namespace Velto::Audio::Plugin
{

class ISkinModel;
class ISkinModelLoader;

class IAudioPluginModel : public virtual Core::IEnable
{
public:
    // IEnable: the instance model's enabled state (true without one), its event, and setting it.
    Core::IEventProvider& GetEnableEvent() { return GetEventProvider(); }
    virtual const ISkinModel* GetModel() const = 0;
    virtual ISkinModel* GetModel() = 0;
    virtual const ISkinModel* GetSharedModel() const = 0;
    virtual ISkinModel* GetSharedModel() = 0;
    virtual const ISkinModel* GetGlobalModel() const = 0;
    virtual ISkinModel* GetGlobalModel() = 0;
    virtual Core::IEventProvider& GetStateChangedEvent() = 0;
    virtual Core::IEventProvider& GetStateModifiedEvent() = 0;
    ~IAudioPluginModel() override = default;
};

class CAudioPluginModel : public virtual IAudioPluginModel, public virtual Serialization::ISerializable
{
public:
    // The loader builds the models (borrowed); null uses the process-wide one at each load.
    explicit CAudioPluginModel(ISkinModelLoader* loader = nullptr);
    // Lets go of all three models (the global model's pending state is saved first).
    ~CAudioPluginModel() override;

    CAudioPluginModel(const CAudioPluginModel&) = delete;
    CAudioPluginModel& operator=(const CAudioPluginModel&) = delete;

    bool IsEnabled() const override;
    Core::IEventProvider& GetEventProvider() override { return m_enabledEvent; }
    void SetEnabled(bool enabled) override;

    const ISkinModel* GetModel() const override { return m_model.load(std::memory_order_acquire); }
    ISkinModel* GetModel() override { return m_model.load(std::memory_order_acquire); }
    const ISkinModel* GetSharedModel() const override
    {
        return m_sharedModel.load(std::memory_order_acquire);
    }
    ISkinModel* GetSharedModel() override { return m_sharedModel.load(std::memory_order_acquire); }
    const ISkinModel* GetGlobalModel() const override
    {
        return m_globalModel.load(std::memory_order_acquire);
    }
    ISkinModel* GetGlobalModel() override { return m_globalModel.load(std::memory_order_acquire); }
    Core::IEventProvider& GetStateChangedEvent() override { return m_stateChangedEvent; }
    Core::IEventProvider& GetStateModifiedEvent() override { return m_stateModifiedEvent; }

    // The instance model as a child object under its name ("model" when unnamed). Always true.
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override;
    // Reads the instance model back; a full stream without it resets the model to its defaults.
    // Always true.
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override;

    // With connections: loads the global and shared models when not held and rebuilds the instance
    // model. Null: lets go of all three.
    void SetConnections(const IPluginGUIConnections* connections);

    // The data path's model files, "" without one.
    void GetModelFile(Core::CCharString& out) const;
    void GetSharedModelFile(Core::CCharString& out) const;
    void GetGlobalModelFile(Core::CCharString& out) const;

    // Saves the global model's pending state now (waits for the loop).
    void FlushGlobalModel();

private:
    template <class F> bool RunOnLoop(F&& function) const;

    // Loop thread.
    void LoadInstanceModel(const char* file);
    void UnloadInstanceModel();
    ISkinModel* LoadCountedModel(const char* file, bool global);
    void UnloadCountedModel(Core::CCharString& file, std::atomic<ISkinModel*>& slot, bool global);
    ISkinModelLoader* GetLoader() const;

    void RelayStateChanged() { m_stateChangedEvent.Notify(); }
    void RelayStateModified() { m_stateModifiedEvent.Notify(); }
    void RelayEnabled() { m_enabledEvent.Notify(); }

    std::atomic<ISkinModel*> m_model{nullptr};       // owned; written on the loop
    std::atomic<ISkinModel*> m_sharedModel{nullptr}; // counted in the table; written on the loop
    std::atomic<ISkinModel*> m_globalModel{nullptr}; // counted in the table; written on the loop
    CGUIConnections m_connections;                   // the owner thread, before loads
    mutable System::TSharedMessageLoop m_loop;
    Core::CCharString m_modelFile;       // loop
    Core::CCharString m_sharedModelFile; // loop
    Core::CCharString m_globalModelFile; // loop
    System::CMTEventProvider m_stateChangedEvent;
    Core::TCommand<CAudioPluginModel> m_stateChangedRelay{this, &CAudioPluginModel::RelayStateChanged};
    System::CMTEventProvider m_stateModifiedEvent;
    Core::TCommand<CAudioPluginModel> m_stateModifiedRelay{this, &CAudioPluginModel::RelayStateModified};
    System::CMTEventProvider m_enabledEvent;
    Core::TCommand<CAudioPluginModel> m_enabledRelay{this, &CAudioPluginModel::RelayEnabled};
    ISkinModelLoader* m_loader; // borrowed, may be null
};

} // namespace Velto::Audio::Plugin
