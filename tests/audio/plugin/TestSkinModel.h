/*
 * Provides a skin model made of up to four numbers and a loader that fills it from an XML file.
 * The loader creates the model, reads its name, count and defaults, and notes the arguments of the
 * last plug-in load for tests to compare. After that the model's values may be changed from
 * several threads, so they are atomics, while name, count and defaults are plain fields that must
 * be settled before other threads use the model. Saving and restoring go through a nested state
 * object that works directly on the model's values.
 */
#pragma once

// A small stand-in for the skin engine's models: a model file is an XML document
//   <Model name="…" count="n" default0="…" … error="1"/>
// whose model holds n numbers. Its record keeps them under "state"; a full record without
// "state" resets them to their defaults. An "error" attribute makes loading log an error.

#include "audio/plugin/SkinModel.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "core/MessageLog.h"
#include "core/Ownership.h"
#include "core/ThreadInvoker.h"
#include "serialization/XmlDataObject.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace PluginTest
{

class CTestSkinModel final : public Velto::Audio::Plugin::ISkinModel
{
public:
    static constexpr int kMaxValues = 4;

    // Construction and destruction keep live equal to the number of existing models, so a test can
    // detect one that was leaked.
    explicit CTestSkinModel(bool madeOnInvokerThread) : madeOnInvokerThread(madeOnInvokerThread) { ++live; }
    ~CTestSkinModel() override
    {
        // What the model owns goes first, while the model can still be read.
        m_owned.clear();
        --live;
    }

    const char* GetName() const override { return name.c_str(); }
    Velto::Core::IEventProvider& GetStateChangedEvent() override { return m_stateChanged; }
    Velto::Core::IEventProvider& GetStateModifiedEvent() override { return m_stateModified; }
    void SetMessageLog(Velto::Core::IMessageLog* log) override { m_log = log; }
    // Takes ownership: the object is deleted through IDestroy when the model is destroyed.
    void AdoptDestroy(Velto::Core::IDestroy* object) override { m_owned.emplace_back(object); }
    const Velto::Runtime::IConstDynamicObjectsDictionary* GetNamedObjects() const override { return nullptr; }

    bool IsEnabled() const override { return m_enabled.load(); }
    void SetEnabled(bool enabled) override
    {
        // The exchange yields the old value in the same atomic step, so when two threads set the
        // same new value only one of them notifies, and setting the current value again notifies
        // nobody.
        if (m_enabled.exchange(enabled) != enabled)
            m_enabledChanged.Notify();
    }
    Velto::Core::IEventProvider& GetEventProvider() override { return m_enabledChanged; }

    // Any thread: a persistent object changed.
    void SetValue(int index, double value)
    {
        // Stored before the events are raised, so a listener that reads the value sees the new
        // one. The events come even when the value is unchanged. The index must lie between 0 and
        // kMaxValues - 1.
        values[index].store(value);
        m_stateChanged.Notify();
        m_stateModified.Notify();
    }
    double GetValue(int index) const { return values[index].load(); }

    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        ++writes;
        // The state object serves reading and writing and so needs a non-const model; on this path
        // it only loads values. The counter above is mutable for the same reason, to be changed in
        // a const method.
        CState state(const_cast<CTestSkinModel&>(*this));
        return stream.WriteObject("state", state);
    }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
    {
        CState state(*this);
        if (stream.ReadObject("state", state))
            return true;
        // Reached only when the record has no "state". An incremental record then means no change
        // and the values stay; a full one puts, say, values 5 and 6 back to their defaults 1 and
        // 2.
        if (!stream.IsIncremental())
            for (int i = 0; i < count; ++i)
                values[i].store(defaults[i]);
        return true;
    }

    std::string name;
    int count = 0;
    std::array<double, kMaxValues> defaults{};
    std::array<std::atomic<double>, kMaxValues> values{};
    const bool madeOnInvokerThread;
    mutable std::atomic<int> writes{0};
    inline static std::atomic<int> live{0};

private:
    class CState : public Velto::Serialization::ISerializable
    {
    public:
        explicit CState(CTestSkinModel& model) : m_model(model) {}
        bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
        {
            bool ok = true;
            // The write stands before && ok, so one failed value does not stop the later ones from
            // being written, yet the failure still reaches the caller.
            for (int i = 0; i < m_model.count; ++i)
                ok = stream.WriteDouble(("v" + std::to_string(i)).c_str(), m_model.values[i].load()) && ok;
            return ok;
        }
        bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
        {
            for (int i = 0; i < m_model.count; ++i)
            {
                double value = 0.0;
                // A value missing from the record keeps what the model holds, so a record with
                // only "v1" changes that number alone.
                if (stream.ReadDouble(("v" + std::to_string(i)).c_str(), value))
                    m_model.values[i].store(value);
            }
            return true;
        }

    private:
        CTestSkinModel& m_model;
    };

    std::atomic<bool> m_enabled{true};
    Velto::System::CMTEventProvider m_enabledChanged;
    Velto::System::CMTEventProvider m_stateChanged;
    Velto::System::CMTEventProvider m_stateModified;
    Velto::Core::IMessageLog* m_log = nullptr;
    std::vector<std::unique_ptr<Velto::Core::IDestroy>> m_owned;
};

class CTestModelLoader final : public Velto::Audio::Plugin::ISkinModelLoader
{
public:
    Velto::Audio::Plugin::ISkinModel* CreateModel(Velto::System::ITimerProvider&,
                                                  Velto::System::IThreadInvoker& invoker) override
    {
        // Remembers whether creation ran on the invoker's own thread, which a test can check later
        // through madeOnInvokerThread.
        return new CTestSkinModel(invoker.IsInvokerThread());
    }
    bool LoadModelFile(const char* path, Velto::Audio::Plugin::ISkinModel& model,
                       Velto::Core::IMessageLog& log) override
    {
        // Counted before the file is read, so failed loads count too.
        ++fileLoads;
        // The reference cast throws std::bad_cast for a model that is not a CTestSkinModel.
        return Read(path, dynamic_cast<CTestSkinModel&>(model), log);
    }
    bool LoadPluginModel(const char* path, Velto::Audio::Plugin::ISkinModel& model,
                         const Velto::Audio::Plugin::IPluginGUIConnections& connections,
                         Velto::Core::IMessageLog& log, Velto::Core::ICommand* stateChanged,
                         Velto::Core::ICommand*, Velto::Audio::Plugin::ISkinModel* shared,
                         Velto::Audio::Plugin::ISkinModel* global) override
    {
        ++pluginLoads;
        // Kept as bare addresses without ownership and replaced by the next load. They are for
        // comparison, since the objects may be gone by the time a test looks.
        lastConnections = &connections;
        lastShared = shared;
        lastGlobal = global;
        lastStateChanged = stateChanged;
        return Read(path, dynamic_cast<CTestSkinModel&>(model), log);
    }

    std::atomic<int> fileLoads{0};
    std::atomic<int> pluginLoads{0};
    std::atomic<const Velto::Audio::Plugin::IPluginGUIConnections*> lastConnections{nullptr};
    std::atomic<Velto::Audio::Plugin::ISkinModel*> lastShared{nullptr};
    std::atomic<Velto::Audio::Plugin::ISkinModel*> lastGlobal{nullptr};
    std::atomic<Velto::Core::ICommand*> lastStateChanged{nullptr};

private:
    static bool Read(const char* path, CTestSkinModel& model, Velto::Core::IMessageLog& log)
    {
        Velto::Serialization::CXmlDataObject file("Model");
        if (!file.LoadFile(path))
        {
            log.Log(Velto::Core::kSeverityError, "unreadable model", 0);
            return false;
        }
        char* name = nullptr;
        if (file.ReadString("name", name))
            model.name = name;
        // The string read belongs to this function and is released here. Without a name the
        // pointer is still null, and delete[] on null does nothing.
        delete[] name;
        std::int32_t count = 0;
        file.ReadInt("count", count);
        // Held to 0 to kMaxValues because the loops index fixed arrays with it: 9 becomes 4 and -1
        // becomes 0.
        model.count =
            count < 0 ? 0 : (count > CTestSkinModel::kMaxValues ? CTestSkinModel::kMaxValues : count);
        for (int i = 0; i < model.count; ++i)
        {
            double value = 0.0;
            file.ReadDouble(("default" + std::to_string(i)).c_str(), value);
            model.defaults[i] = value;
            // Stored directly and not through SetValue, so loading raises no change events.
            model.values[i].store(value);
        }
        std::int32_t error = 0;
        // The model is already filled and the result stays true, unlike an unreadable file, which
        // logs and returns false.
        if (file.ReadInt("error", error) && error != 0)
            log.Log(Velto::Core::kSeverityError, "model error", 0);
        return true;
    }
};

} // namespace PluginTest
