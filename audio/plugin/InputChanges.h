#pragma once

// What a host layer tells the plug-in core of its input values, so that a block compares only the
// values that moved (CAudioPluginInternalsBase::SetInputChangeCount and SetInputChangedWords): a
// bit per value, in words of 64 (bit i % 64 of word i / 64), and a count. A value's bit is raised
// after the value is stored and before the count is: a block that takes the bit reads the new
// value, or the next block does. The core takes a word's bits by exchanging it with 0.
//
// Threads: sized on the control thread before the core is connected; marks note on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Velto::Audio::Plugin
{

// One value's bit and the count; a default mark notes nothing.
class CInputChangeMark
{
public:
    CInputChangeMark() = default;
    CInputChangeMark(std::atomic<std::uint64_t>* count, std::atomic<std::uint64_t>* word, std::uint64_t bit)
        : m_count(count), m_word(word), m_bit(bit)
    {
    }

    // After the value is stored.
    void Note() const
    {
        if (m_word != nullptr)
            m_word->fetch_or(m_bit, std::memory_order_acq_rel);
        if (m_count != nullptr)
            m_count->fetch_add(1, std::memory_order_acq_rel);
    }

private:
    std::atomic<std::uint64_t>* m_count = nullptr;
    std::atomic<std::uint64_t>* m_word = nullptr;
    std::uint64_t m_bit = 0;
};

// The words and the count of a set of values, owned; the values' marks point into them.
class CInputChanges
{
public:
    // Room for `count` values, none noted. Allocates: set-up only, before any mark is handed out.
    void Reset(int count)
    {
        m_wordCount = count > 0 ? (count + 63) / 64 : 0;
        m_words = m_wordCount > 0 ? std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(m_wordCount))
                                  : nullptr;
    }
    CInputChangeMark MarkFor(int index)
    {
        return {&m_count, &m_words[static_cast<std::size_t>(index / 64)], std::uint64_t{1} << (index % 64)};
    }
    // The count alone, as after a store of every value.
    void RaiseCount() { m_count.fetch_add(1, std::memory_order_acq_rel); }

    const std::atomic<std::uint64_t>& GetCount() const { return m_count; }
    std::atomic<std::uint64_t>* GetWords() const { return m_words.get(); }
    int GetWordCount() const { return m_wordCount; }

private:
    std::atomic<std::uint64_t> m_count{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_words;
    int m_wordCount = 0;
};

} // namespace Velto::Audio::Plugin
