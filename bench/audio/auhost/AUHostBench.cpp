// Reading property lists whose top dictionary has n keys, against an array of the same 2n objects
// read in the same run (the baseline: the reader's cost without any key look-up); the ratio stays
// flat when inserting a key costs constant time. Then an Audio Unit slot record whose unit state
// (a class-info dictionary) carries n extra keys, restored into the running unit.

#include "audio/auhost/AUIdentifier.h"
#include "audio/auhost/AUPluginPropertyValue.h"
#include "platform/audiounit/FakeUnits.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "serialization/XmlDataObject.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

CFStringRef Str(const std::string& text)
{
    return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

Bytes Write(CFPropertyListRef list)
{
    CFDataRef data = CFPropertyListCreateData(nullptr, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    Bytes bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    return bytes;
}

CFPropertyListRef Read(const Bytes& bytes)
{
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr);
    CFRelease(data);
    return list;
}

// "k<i>" = i, added to the dictionary.
void AddKeys(CFMutableDictionaryRef dictionary, int count)
{
    for (int i = 0; i < count; ++i)
    {
        CFStringRef key = Str("k" + std::to_string(i));
        CFNumberRef value = CFNumberCreate(nullptr, kCFNumberIntType, &i);
        CFDictionarySetValue(dictionary, key, value);
        CFRelease(key);
        CFRelease(value);
    }
}

Bytes WideDictionary(int count)
{
    CFMutableDictionaryRef dictionary =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    AddKeys(dictionary, count);
    Bytes bytes = Write(dictionary);
    CFRelease(dictionary);
    return bytes;
}

// The same objects as WideDictionary(count), in one array.
Bytes LongArray(int count)
{
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (int i = 0; i < count; ++i)
    {
        CFStringRef key = Str("k" + std::to_string(i));
        CFNumberRef value = CFNumberCreate(nullptr, kCFNumberIntType, &i);
        CFArrayAppendValue(array, key);
        CFArrayAppendValue(array, value);
        CFRelease(key);
        CFRelease(value);
    }
    Bytes bytes = Write(array);
    CFRelease(array);
    return bytes;
}

void ReadList(benchmark::State& state, const Bytes& bytes)
{
    for (auto _ : state)
    {
        CFPropertyListRef list = Read(bytes);
        if (list == nullptr)
        {
            state.SkipWithError("not read");
            return;
        }
        CFRelease(list);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void PropertyListArrayBaseline(benchmark::State& state)
{
    ReadList(state, LongArray(static_cast<int>(state.range(0))));
}
BENCHMARK(PropertyListArrayBaseline)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

void PropertyListDictionary(benchmark::State& state)
{
    ReadList(state, WideDictionary(static_cast<int>(state.range(0))));
}
BENCHMARK(PropertyListDictionary)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

// A slot record of the fake gain effect whose saved unit state has `extra` more keys, restored into
// the running unit (the codes do not change, so the unit is not opened again).
void AUSlotRecordRestore(benchmark::State& state)
{
    using Velto::Audio::AUHost::CAUPluginPropertyValue;
    AudioUnitStandIn::RegisterFakeAudioUnits();
    const ComponentDescription& gain = AudioUnitStandIn::kFakeGainEffect;
    const Velto::Audio::AUHost::CAUIdentifier id{gain.componentType, gain.componentSubType,
                                                 gain.componentManufacturer};
    CAUPluginPropertyValue value;
    value.Init({48000.0, 256, 2, 2, 1, 1});
    if (!value.OpenComponent(id, "Gain"))
    {
        state.SkipWithError("the fake unit did not open");
        return;
    }
    Velto::Serialization::CXmlDataObject record("Value");
    value.SerializeTo(record);
    const std::string key = CAUPluginPropertyValue::MakeStateKey(id).GetString();
    Velto::Serialization::CXmlBaseDataObject unitState(record.GetElement()->FirstChildElement(key.c_str()),
                                                       Velto::Serialization::CXmlBaseDataObject::kAttributeLayout,
                                                       nullptr);
    unsigned char* chunk = nullptr;
    std::int32_t length = 0;
    if (unitState.GetElement() == nullptr || !unitState.ReadData("chunk", chunk, length))
    {
        state.SkipWithError("no unit state in the record");
        return;
    }
    const std::unique_ptr<unsigned char[]> owned(chunk);
    CFPropertyListRef classInfo = Read(Bytes(chunk, chunk + length));
    AddKeys(static_cast<CFMutableDictionaryRef>(const_cast<void*>(classInfo)), static_cast<int>(state.range(0)));
    const Bytes wide = Write(classInfo);
    CFRelease(classInfo);
    unitState.WriteData("chunk", wide.data(), static_cast<std::int32_t>(wide.size()));
    for (auto _ : state)
    {
        if (!value.DeSerializeFrom(record) || value.GetPlugin() == nullptr)
        {
            state.SkipWithError("not restored");
            return;
        }
    }
    state.counters["stateBytes"] = static_cast<double>(wide.size());
}
BENCHMARK(AUSlotRecordRestore)->Arg(0)->Arg(1024)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace
