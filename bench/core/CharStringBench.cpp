// CCharString against std::string on the same work: building a text by appends, and comparing texts.
// Read the figures as ratios of each CCharString case to its std::string twin.

#include "core/CharString.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

using Velto::Core::CCharString;

const char* const kPieces[] = {"Control ", "01", "; ", "Gain", " dB", "/", "plug-in slot ", "12345678"};
constexpr int kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);

// Builds a text of state.range(0) appends, starting from a fresh string each time.
void CCharStringAppend(benchmark::State& state)
{
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        CCharString s;
        for (int i = 0; i < appends; ++i)
            s.Append(kPieces[i % kPieceCount]);
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

void StdStringAppend(benchmark::State& state)
{
    const int appends = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::string s;
        for (int i = 0; i < appends; ++i)
            s.append(kPieces[i % kPieceCount]);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

// Reuses one string: Clear keeps the buffer, as clear() does for std::string.
void CCharStringAppendReused(benchmark::State& state)
{
    const int appends = static_cast<int>(state.range(0));
    CCharString s;
    for (auto _ : state)
    {
        s.Clear(false);
        for (int i = 0; i < appends; ++i)
            s.Append(kPieces[i % kPieceCount]);
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

void StdStringAppendReused(benchmark::State& state)
{
    const int appends = static_cast<int>(state.range(0));
    std::string s;
    for (auto _ : state)
    {
        s.clear();
        for (int i = 0; i < appends; ++i)
            s.append(kPieces[i % kPieceCount]);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

// Equal texts of state.range(0) characters that differ only in the last one, plus an equal pair.
std::string MakeText(int length, char last)
{
    std::string text(static_cast<std::size_t>(length), 'k');
    if (length > 0)
        text.back() = last;
    return text;
}

void CCharStringCompare(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const CCharString a(MakeText(length, 'a').c_str());
    const CCharString b(MakeText(length, 'b').c_str());
    const CCharString c(MakeText(length, 'a').c_str());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a == b);
        benchmark::DoNotOptimize(a == c);
        benchmark::DoNotOptimize(a < b);
    }
}

void StdStringCompare(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const std::string a = MakeText(length, 'a');
    const std::string b = MakeText(length, 'b');
    const std::string c = MakeText(length, 'a');
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a == b);
        benchmark::DoNotOptimize(a == c);
        benchmark::DoNotOptimize(a < b);
    }
}

} // namespace

BENCHMARK(CCharStringAppend)->Arg(16)->Arg(1024);
BENCHMARK(StdStringAppend)->Arg(16)->Arg(1024);
BENCHMARK(CCharStringAppendReused)->Arg(16)->Arg(1024);
BENCHMARK(StdStringAppendReused)->Arg(16)->Arg(1024);
BENCHMARK(CCharStringCompare)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK(StdStringCompare)->Arg(8)->Arg(64)->Arg(1024);
