#pragma once

#include <array>
#include <cstdint>

namespace Velto::Core
{

// The 32-bit Mersenne Twister MT19937 with the reference initialisation, twist and tempering:
// a seed yields the reference sequence (std::mt19937's). Not thread-safe: each user keeps its own.
class CRandomGenerator
{
public:
    static constexpr std::uint32_t kDefaultSeed = 5489u;

    // Seeds with the calendar time in seconds: two generators made in the same second agree.
    CRandomGenerator();
    explicit CRandomGenerator(std::uint32_t seed);

    void Seed(std::uint32_t seed);
    std::uint32_t GetNext();

    // min + (max - min) * output / (2^32 - 1): both ends can occur.
    double GetRandom(double min, double max);
    float GetRandomFloat(float min, float max);
    // min + output mod (max - min); max itself never occurs. An empty range answers min.
    std::uint32_t GetRandomInt(std::uint32_t min, std::uint32_t max);

private:
    static constexpr int kStateSize = 624;
    static constexpr int kNeedsTwist = 624;
    static constexpr int kNeverSeeded = 625;

    void Twist();

    std::array<std::uint32_t, kStateSize> m_state{};
    std::int32_t m_index = kNeverSeeded;
};

} // namespace Velto::Core
