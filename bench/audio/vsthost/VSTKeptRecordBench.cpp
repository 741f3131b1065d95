// The record of a missing VST 2 plug-in kept with n parameter keys ("p0" ... in one element):
// reading it from a document and saving it again, against the same number of attributes spread
// over elements of 16 (the baseline, in the same run: the document's cost when no element is wide).

#include "audio/vsthost/VSTPluginPropertyValue.h"
#include "serialization/XmlDataObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using Velto::Audio::VSTHost::CVSTPluginPropertyValue;
using Velto::Serialization::CXmlDataObject;

// Tests how the cost of keeping a missing plug-in's record grows with its number of parameter
// keys. Two generators produce XML text with the same key attributes, one with all of them on a
// single element and one with them spread over many small elements. The baseline parses and prints
// the narrow document in one iteration, while the kept record has separate benchmarks for reading
// and for saving. Text is generated before the loops, so building it is not timed.
std::string KeptRecord(int keys)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Value type=\"vst\" path=\"Gone/Wide\" "
                       "pluginID=\"7\" savedState=\"1\"><plugin7 version=\"2\" bypassed=\"0\" uniqueID=\"7\" "
                       "programNumber=\"0\" programName=\"Init\"";
    for (int i = 0; i < keys; ++i)
        text += " p" + std::to_string(i) + "=\"0.123456789012345678\"";
    return text + "/></Value>";
}

std::string NarrowDocument(int keys)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Value>";
    // Starts a new element every 16 keys and names it after its first key. With 40 keys this gives
    // e0, e16 and e32, the last holding only p32 to p39 because of the second loop condition.
    for (int i = 0; i < keys; i += 16)
    {
        text += "<e" + std::to_string(i);
        for (int k = i; k < i + 16 && k < keys; ++k)
            text += " p" + std::to_string(k) + "=\"0.123456789012345678\"";
        text += "/>";
    }
    return text + "</Value>";
}

void NarrowDocumentBaseline(benchmark::State& state)
{
    const std::string text = NarrowDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CXmlDataObject xml("Value");
        benchmark::DoNotOptimize(xml.Parse(text.c_str(), text.size()));
        // SaveToString hands back an array through this pointer; the caller owns it and has to
        // free it with delete[].
        char* printed = nullptr;
        xml.SaveToString(printed);
        delete[] printed;
    }
}
// Seven sizes, each twice the one before. Time that doubles from step to step is linear growth;
// time that quadruples is quadratic.
BENCHMARK(NarrowDocumentBaseline)->RangeMultiplier(2)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

void KeptRecordParse(benchmark::State& state)
{
    const std::string text = KeptRecord(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        CXmlDataObject xml("Value");
        CVSTPluginPropertyValue value;
        // Parsing, reading and the presence of a saved state are checked in every pass, so a
        // record that was dropped ends the run with an error instead of giving a fast but
        // meaningless time.
        if (!xml.Parse(text.c_str(), text.size()) || !value.DeSerializeFrom(xml) || value.GetSavedState() == nullptr)
        {
            state.SkipWithError("not read");
            return;
        }
    }
}
BENCHMARK(KeptRecordParse)->RangeMultiplier(2)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

void KeptRecordSave(benchmark::State& state)
{
    const std::string text = KeptRecord(static_cast<int>(state.range(0)));
    CXmlDataObject in("Value");
    CVSTPluginPropertyValue value;
    // The record is read once before the loop, so the loop times only writing it to a new document
    // and printing that document.
    if (!in.Parse(text.c_str(), text.size()) || !value.DeSerializeFrom(in))
    {
        state.SkipWithError("not read");
        return;
    }
    for (auto _ : state)
    {
        CXmlDataObject out("Value");
        value.SerializeTo(out);
        char* printed = nullptr;
        out.SaveToString(printed);
        delete[] printed;
    }
}
BENCHMARK(KeptRecordSave)->RangeMultiplier(2)->Range(1024, 65536)->Unit(benchmark::kMillisecond);

} // namespace
