// Base64 throughput, and a 1,000-field object written to and read back from the XML data object,
// against the same document built, printed, parsed and read with tinyxml2 directly (the baseline,
// measured in the same run); reading records of growing size.

#include "core/Encodings.h"
#include "serialization/XmlDataObject.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Serialization;

constexpr std::uint32_t kMegabyte = 1u << 20;
constexpr int kFields = 1000;

std::vector<unsigned char> RandomBytes(std::uint32_t n)
{
    std::mt19937 random(42);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

void Base64Encode1MB(benchmark::State& state)
{
    const auto bytes = RandomBytes(kMegabyte);
    for (auto _ : state)
    {
        std::unique_ptr<char[]> text(Velto::Core::Base64Encode(bytes.data(), kMegabyte));
        benchmark::DoNotOptimize(text.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMegabyte);
}
BENCHMARK(Base64Encode1MB);

void Base64Decode1MB(benchmark::State& state)
{
    const auto bytes = RandomBytes(kMegabyte);
    std::unique_ptr<char[]> text(Velto::Core::Base64Encode(bytes.data(), kMegabyte));
    const std::size_t length = std::strlen(text.get());
    std::vector<unsigned char> out(kMegabyte);
    for (auto _ : state)
    {
        std::uint32_t written = 0;
        benchmark::DoNotOptimize(Velto::Core::Base64Decode(text.get(), length, out.data(), kMegabyte, written));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMegabyte);
}
BENCHMARK(Base64Decode1MB);

std::vector<std::string> FieldNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kFields; ++i)
        names.push_back("field" + std::to_string(i));
    return names;
}

double FieldValue(int i)
{
    return i * 0.001 - 0.3;
}

// Write 1,000 doubles, print, parse, read them all back.
void XmlDataObject1000Fields(benchmark::State& state)
{
    const auto names = FieldNames();
    for (auto _ : state)
    {
        CXmlDataObject out("Preset");
        for (int i = 0; i < kFields; ++i)
            out.WriteDouble(names[i].c_str(), FieldValue(i));
        char* text = nullptr;
        out.SaveToString(text);
        std::unique_ptr<char[]> owned(text);

        CXmlDataObject in("Preset");
        in.Parse(text, std::strlen(text));
        double sum = 0;
        for (int i = 0; i < kFields; ++i)
        {
            double v = 0;
            in.ReadDouble(names[i].c_str(), v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(XmlDataObject1000Fields)->Unit(benchmark::kMicrosecond);

// The same document with tinyxml2's own calls.
void RawTinyXml1000Fields(benchmark::State& state)
{
    const auto names = FieldNames();
    for (auto _ : state)
    {
        tinyxml2::XMLDocument out;
        out.InsertEndChild(out.NewDeclaration());
        tinyxml2::XMLElement* root = out.NewElement("Preset");
        out.InsertEndChild(root);
        for (int i = 0; i < kFields; ++i)
            root->SetAttribute(names[i].c_str(), FieldValue(i));
        tinyxml2::XMLPrinter printer(nullptr, true);
        out.Print(&printer);

        tinyxml2::XMLDocument in;
        in.Parse(printer.CStr());
        double sum = 0;
        for (int i = 0; i < kFields; ++i)
        {
            double v = 0;
            in.RootElement()->QueryDoubleAttribute(names[i].c_str(), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(RawTinyXml1000Fields)->Unit(benchmark::kMicrosecond);

// Reading every key of one record of n keys, the document parsed once beforehand: each key is
// found through the element's index, so the time per key stays flat as n grows (complexity O(n)
// for the whole record, where a scan per key made it O(n^2)).
void XmlReadEveryKeyOfARecord(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string text = "<R";
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
    {
        names.push_back("p" + std::to_string(i));
        text += " " + names.back() + "=\"0.5\"";
    }
    text += "/>";
    CXmlDataObject in("R");
    in.Parse(text.c_str(), text.size());
    for (auto _ : state)
    {
        CXmlBaseDataObject view(in.GetElement(), CXmlBaseDataObject::kAttributeLayout, nullptr);
        double sum = 0;
        for (int i = 0; i < n; ++i)
        {
            double v = 0;
            view.ReadDouble(names[static_cast<std::size_t>(i)].c_str(), v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(n);
}
BENCHMARK(XmlReadEveryKeyOfARecord)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMicrosecond)->Complexity();

} // namespace
