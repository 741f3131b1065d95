/*
 * Supplies two property values that tests can clone, compare, store and query by interface id. One
 * holds two numbers and counts how often it is read back. The other also accepts a sample rate and
 * audio settings and counts those calls, so a test can tell whether it was read before or after it
 * was initialised. The fields are public and have no locking, so an object should be used by one
 * thread at a time.
 */
#pragma once

// A custom property value of two numbers for the plug-in tests; registered with the type registry
// by InputObjectsSerializerTest.cpp. It counts the reads of its fields.

#include "audio/dsp/AudioInit.h"
#include "core/ObjectsFactory.h"
#include "datamodel/DynamicPropertyValue.h"

#include <cstring>

namespace PluginTest
{

class CTestProperty final : public virtual Velto::DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{5B0F3E51-7C2A-4D1E-9A63-2E8B7C4D9F10}";

    CTestProperty(double a = 0.0, double b = 0.0) : a(a), b(b) {}

    const void* GetInterface(const char* id) const override
    {
        return id != nullptr && std::strcmp(id, kTypeId) == 0 ? this : nullptr;
    }
    void* GetInterface(const char* id) override
    {
        return id != nullptr && std::strcmp(id, kTypeId) == 0 ? this : nullptr;
    }
    // Built from the two numbers alone, so a clone starts with reads at 0.
    IDynamicPropertyValue* Clone() const override { return new CTestProperty(a, b); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        // The base is virtual, so a static_cast straight down from it would not compile. The
        // lookup by id gives the address as a CTestProperty, or null for another type, which then
        // compares unequal.
        const auto* value = static_cast<const CTestProperty*>(other.GetInterface(kTypeId));
        return value != nullptr && value->a == a && value->b == b;
    }
    const char* GetTypeId() const override { return kTypeId; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("a", a) && stream.WriteDouble("b", b);
    }
    // Each field on its own: an incremental record may carry one of them.
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
    {
        ++reads;
        // Both reads run before their results are combined; a direct && would skip b whenever a is
        // missing. With only one field present, a full record returns false and an incremental one
        // true.
        const bool readA = stream.ReadDouble("a", a);
        const bool readB = stream.ReadDouble("b", b);
        return (readA && readB) || stream.IsIncremental();
    }

    double a;
    double b;
    int reads = 0;
};

} // namespace PluginTest

// The literal repeats kTypeId, the one id GetInterface answers to, so the two have to be changed
// together.
VELTO_TYPE_INFO(PluginTest::CTestProperty, "PluginTest::CTestProperty",
                "{5B0F3E51-7C2A-4D1E-9A63-2E8B7C4D9F10}")

namespace PluginTest
{

// A value that asks for the audio set-up, as a hosted plug-in does.
class CHostedProperty final : public virtual Velto::DataModel::Objects::IDynamicPropertyValue,
                              public virtual Velto::Audio::DSP::ISampleRate,
                              public virtual Velto::Audio::DSP::IAudioInit
{
public:
    static constexpr const char* kTypeId = "{A4C0D1E2-3B4F-4A5D-8E6F-7081920A1B2C}";

    const void* GetInterface(const char* id) const override
    {
        return const_cast<CHostedProperty*>(this)->GetInterface(id);
    }
    void* GetInterface(const char* id) override
    {
        if (id == nullptr)
            return nullptr;
        // The result travels as void*, so each branch first converts to the interface asked for,
        // and the caller must cast back to that same type. For kTypeId that is
        // IDynamicPropertyValue, not CHostedProperty.
        if (std::strcmp(id, kTypeId) == 0)
            return static_cast<IDynamicPropertyValue*>(this);
        if (std::strcmp(id, Velto::Runtime::TTypeInfo<Velto::Audio::DSP::ISampleRate>::TypeId) == 0)
            return static_cast<Velto::Audio::DSP::ISampleRate*>(this);
        if (std::strcmp(id, Velto::Runtime::TTypeInfo<Velto::Audio::DSP::IAudioInit>::TypeId) == 0)
            return static_cast<Velto::Audio::DSP::IAudioInit*>(this);
        return nullptr;
    }
    // The copy takes over the counters and the last settings as well, unlike a clone of
    // CTestProperty.
    IDynamicPropertyValue* Clone() const override { return new CHostedProperty(*this); }
    // Identity only: even a fresh clone is unequal to its source.
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return kTypeId; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteInt("id", id);
    }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream) override
    {
        // Taken before the read: 0 means the record arrived before any Init, and the initial -1
        // means nothing has been read yet.
        initsBeforeRead = inits;
        return stream.ReadInt("id", id);
    }

    double GetSampleRate() const override { return sampleRate; }
    void SetSampleRate(double rate) override
    {
        sampleRate = rate;
        // Counts calls, not differences: setting the same rate twice adds 2.
        ++rateChanges;
    }
    void Init(Velto::Audio::DSP::AudioInitInfo info) override
    {
        lastInit = info;
        ++inits;
    }

    std::int32_t id = 0;
    double sampleRate = 0.0;
    int rateChanges = 0;
    int inits = 0;
    int initsBeforeRead = -1;
    Velto::Audio::DSP::AudioInitInfo lastInit;
};

} // namespace PluginTest

VELTO_TYPE_INFO(PluginTest::CHostedProperty, "PluginTest::CHostedProperty",
                "{A4C0D1E2-3B4F-4A5D-8E6F-7081920A1B2C}")
