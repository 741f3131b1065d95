/*
 * Produces 32-bit pseudo-random numbers and scales them into ranges. Seed fills the state, Twist
 * renews all of it at once, and GetNext hands out one tempered word per call. Each range method
 * uses up exactly one output.
 */
#include "core/RandomGenerator.h"

#include <ctime>

namespace Velto::Core
{

CRandomGenerator::CRandomGenerator()
{
    Seed(static_cast<std::uint32_t>(std::time(nullptr)));
}

CRandomGenerator::CRandomGenerator(std::uint32_t seed)
{
    Seed(seed);
}

void CRandomGenerator::Seed(std::uint32_t seed)
{
    m_state[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    // Marks every word as used, so the next GetNext twists before it reads.
    m_index = kNeedsTwist;
}

void CRandomGenerator::Twist()
{
    for (int k = 0; k < kStateSize; ++k)
    {
        const std::uint32_t y = (m_state[k] & 0x80000000u) | (m_state[(k + 1) % kStateSize] & 0x7FFFFFFFu);
        // From k = 227 on, the index wraps to words this pass has already replaced, so the update
        // must run in place and in ascending order.
        m_state[k] = m_state[(k + 397) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    m_index = 0;
}

std::uint32_t CRandomGenerator::GetNext()
{
    if (m_index >= kNeedsTwist)
    {
        if (m_index == kNeverSeeded)
            Seed(kDefaultSeed);
        Twist();
    }
    std::uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

double CRandomGenerator::GetRandom(double min, double max)
{
    return min + (max - min) * (GetNext() / 4294967295.0);
}

float CRandomGenerator::GetRandomFloat(float min, float max)
{
    constexpr float kScale = 1.0f / 4294967296.0f;
    return min + (max - min) * (static_cast<float>(GetNext()) * kScale);
}

std::uint32_t CRandomGenerator::GetRandomInt(std::uint32_t min, std::uint32_t max)
{
    const std::uint32_t range = max - min;
    // Drawn before the range test, so an empty range advances the sequence too.
    const std::uint32_t next = GetNext();
    // An empty range would divide by zero; its only sensible answer is min.
    if (range == 0)
        return min;
    // For min 10, max 13 and output 7: 10 + 7 % 3 = 11.
    return min + next % range;
}

} // namespace Velto::Core
