#pragma once

// How one control of the plug-in is tied to MIDI: which controller number on which channel drives
// it (or is sent for it), over which part of the control's range (min, max) and with which response
// curve, and whether MIDI control and automation are on for it. The plug-in core keeps one per
// input control (CInputMIDICCSetting, built with automation on) and one per output control, and
// saves them in its global settings; the settings dialog, the MIDI learner and skins edit them.
//
// Stored record, newest version 3 (keys in the order written): "channel", "version", "number",
// "midiEnabled", "automationEnabled", "curve" (a name), "min", "max", "type" (a name). Versions 0 to
// 2 stored one "enabled" flag instead of the two flags; versions 0 and 1 had no "type".
//
// Threads: each field is atomic, because the core reads them on the audio thread while the user
// interface changes them; a reader may see some fields before and some after an edit. Setters and
// reading run off the audio thread: they notify the changed event (a CMTEventProvider, so listeners
// may be added on one thread while another notifies).

#include "core/DataStream.h"
#include "core/MTEventProvider.h"

#include <atomic>
#include <cstdint>

namespace Velto::Audio::Plugin
{

class IMIDICCSetting
{
public:
    virtual void SetMIDIEnabled(bool enabled) = 0;
    virtual bool IsMIDIEnabled() const = 0;
    // Index into the type names: 0 "CC", 1 "NoteOnOff", 2 "Note".
    virtual int GetType() const = 0;
    virtual void SetType(int type) = 0;
    // 1 to 16; 0 = any channel.
    virtual int GetChannel() const = 0;
    virtual void SetChannel(int channel) = 0;
    // Controller number, 0 to 127.
    virtual int GetNumber() const = 0;
    virtual void SetNumber(int number) = 0;
    virtual void SetAutomationEnabled(bool enabled) = 0;
    virtual bool IsAutomationEnabled() const = 0;
    // Index into the curve names, "Log3" (0) to "Exp3" (12); 6 is "Linear".
    virtual int GetCurve() const = 0;
    virtual void SetCurve(int curve) = 0;
    // Control values, in the control's own units, at the low and high end of the MIDI range.
    virtual double GetMin() const = 0;
    virtual void SetMin(double min) = 0;
    virtual double GetMax() const = 0;
    virtual void SetMax(double max) = 0;
    // Notified after a field changed.
    virtual Velto::Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~IMIDICCSetting() = default;
};

class CMIDICCSetting : public virtual IMIDICCSetting, public virtual Velto::Serialization::ISerializable
{
public:
    static constexpr int kCurveCount = 13;
    static constexpr int kLinearCurve = 6;
    static constexpr int kTypeCount = 3;
    static constexpr int kCCType = 0;
    static constexpr std::int32_t kVersion = 3;

    // Any channel, number 0, MIDI off, automation as given, min and max 0, linear, "CC". The flag
    // is also what automation takes when a record older than version 3 is read.
    explicit CMIDICCSetting(bool automationEnabled = false);
    // Every field; the copy's changed event is its own and empty.
    CMIDICCSetting(const CMIDICCSetting& other);
    // Through the interface. The automation default comes along when `other` is a CMIDICCSetting,
    // else it is false.
    explicit CMIDICCSetting(const IMIDICCSetting& other);
    // Every field, without notifying; this setting's listeners stay attached.
    CMIDICCSetting& operator=(const CMIDICCSetting& other);
    // Listeners must detach before; destruction notifies nothing.
    ~CMIDICCSetting() override = default;

    // Every stored field but the automation default.
    bool operator==(const CMIDICCSetting& other) const;
    bool operator!=(const CMIDICCSetting& other) const { return !(*this == other); }

    // Setters store and notify only when the value differs; no range test. A NaN min or max is
    // never stored.
    void SetMIDIEnabled(bool enabled) override;
    bool IsMIDIEnabled() const override { return m_midiEnabled.load(std::memory_order_relaxed); }
    int GetType() const override { return m_type.load(std::memory_order_relaxed); }
    void SetType(int type) override;
    int GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    void SetChannel(int channel) override;
    int GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    void SetNumber(int number) override;
    void SetAutomationEnabled(bool enabled) override;
    bool IsAutomationEnabled() const override { return m_automationEnabled.load(std::memory_order_relaxed); }
    int GetCurve() const override { return m_curve.load(std::memory_order_relaxed); }
    void SetCurve(int curve) override;
    double GetMin() const override { return m_min.load(std::memory_order_relaxed); }
    void SetMin(double min) override;
    double GetMax() const override { return m_max.load(std::memory_order_relaxed); }
    void SetMax(double max) override;
    Velto::Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }

    bool GetAutomationDefault() const { return m_automationDefault.load(std::memory_order_relaxed); }

    // Writes the version 3 record; false when the curve or type has no name (the other keys are
    // still written).
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override;
    // Reads a record of any version. False for a missing key or an unknown curve or type name;
    // what was read stays applied. Notifies once when a field changed.
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override;

    // The stored names, null outside the tables.
    static const char* GetCurveName(int curve);
    static const char* GetTypeName(int type);

private:
    // The fields compared for change detection and equality.
    struct CValues
    {
        std::int32_t channel;
        std::int32_t number;
        bool midiEnabled;
        bool automationEnabled;
        double min;
        double max;
        std::int32_t type;
        std::int32_t curve;

        bool operator==(const CValues& other) const = default;
    };

    CValues GetValues() const;
    void SetValues(const CValues& values);
    template <class T, class V> void Store(std::atomic<T>& field, V value);

    std::atomic<std::int32_t> m_channel{0};
    std::atomic<std::int32_t> m_number{0};
    std::atomic<bool> m_midiEnabled{false};
    std::atomic<bool> m_automationEnabled;
    std::atomic<bool> m_automationDefault; // never stored
    std::atomic<double> m_min{0.0};
    std::atomic<double> m_max{0.0};
    std::atomic<std::int32_t> m_curve{kLinearCurve};
    std::atomic<std::int32_t> m_type{kCCType};
    Velto::System::CMTEventProvider m_changedEvent;
};

// The settings of the plug-in's input controls; the same setting under its own type.
class CInputMIDICCSetting : public CMIDICCSetting
{
public:
    using CMIDICCSetting::CMIDICCSetting;
    CInputMIDICCSetting(const CInputMIDICCSetting& other) = default;
    CInputMIDICCSetting& operator=(const CInputMIDICCSetting& other) = default;
    ~CInputMIDICCSetting() override = default;
};

} // namespace Velto::Audio::Plugin
