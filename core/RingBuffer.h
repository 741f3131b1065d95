#pragma once

// A ring of power-of-two size: the delay lines and sample histories of the audio framework.
// `position` is the index of the most recently written element; a write advances it first:
//     position = (position + 1) & mask; buffer[position] = value;
// The element written d writes ago is at (position - d) & mask, with the position taken after the
// current write; for a delay of d samples, read before writing at (position - d + 1) & mask.
//
// Resizing keeps the position and does not keep the content: the user clears the ring (`Clear`) and
// resets or masks the position afterwards. Not thread-safe; resizing allocates, so it is not done on
// the audio thread.

#include "core/VectorInterfaces.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Velto::Core
{

template <class T> class TCircularBuffer : public virtual Containers::ICount
{
public:
    // The largest ring; larger requests are cut to it.
    static constexpr std::uint32_t kMaxSize = 1u << 30;

    TCircularBuffer() : m_buffer(new T[1]()), m_mask(0), m_position(0), m_size(1) {}

    // Same size, position and elements.
    TCircularBuffer(const TCircularBuffer& other)
        : IConstCount(), ICount(), m_buffer(new T[other.m_size]), m_mask(other.m_mask),
          m_position(other.m_position), m_size(other.m_size)
    {
        std::copy(other.m_buffer, other.m_buffer + other.m_size, m_buffer);
    }

    TCircularBuffer& operator=(const TCircularBuffer& other)
    {
        if (this != &other)
        {
            T* buffer = new T[other.m_size];
            std::copy(other.m_buffer, other.m_buffer + other.m_size, buffer);
            delete[] m_buffer;
            m_buffer = buffer;
            m_mask = other.m_mask;
            m_position = other.m_position;
            m_size = other.m_size;
        }
        return *this;
    }

    ~TCircularBuffer() override { delete[] m_buffer; }

    int GetCount() const override { return static_cast<int>(m_size); }

    // The size becomes the smallest power of two of at least 2 that holds n, except that 0 gives 1
    // (0 -> 1, 1 -> 2, 3 -> 4, 6 -> 8, 8 -> 8). Negative counts count as 0.
    void SetCount(int count) override
    {
        const std::uint32_t size = RoundSize(count);
        if (size == m_size)
            return;
        // Value-initialised: a ring that is read before the user clears it reads zeros.
        T* buffer = new T[size]();
        delete[] m_buffer;
        m_buffer = buffer;
        m_size = size;
        m_mask = static_cast<std::int32_t>(size - 1);
    }

    static std::uint32_t RoundSize(int count)
    {
        std::uint32_t n = count > 0 ? static_cast<std::uint32_t>(count) : 0u;
        if (n > kMaxSize)
            n = kMaxSize;
        if (n < 2 || !std::has_single_bit(n))
            n = 1u << std::bit_width(n);
        return n;
    }

    T* GetBuffer() { return m_buffer; }
    const T* GetBuffer() const { return m_buffer; }
    std::int32_t GetMask() const { return m_mask; }
    std::int32_t GetPosition() const { return m_position; }
    void SetPosition(std::int32_t position) { m_position = position & m_mask; }

    void Write(const T& value)
    {
        m_position = (m_position + 1) & m_mask;
        m_buffer[m_position] = value;
    }

    // The element written `ago` writes before the newest one (0: the newest).
    const T& GetWritten(std::int32_t ago) const { return m_buffer[(m_position - ago) & m_mask]; }

    // Before the write of the current sample: the sample of `delay` samples ago.
    const T& GetDelayed(std::int32_t delay) const { return m_buffer[(m_position - delay + 1) & m_mask]; }

    void Clear() { std::fill(m_buffer, m_buffer + m_size, T()); }

private:
    T* m_buffer;
    std::int32_t m_mask;
    std::int32_t m_position;
    std::uint32_t m_size;
};

} // namespace Velto::Core
