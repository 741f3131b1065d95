#pragma once

// What the checker's client (ScriptChecker.h) keeps of its checks: the interface records it was
// handed, under an id each (equal records share one); the answers about texts, keyed by the text,
// its place and its record's id, with the bounds each holds under; and the time each text spent on
// checkers that did not answer, which its next checks may not take again for a while. Apart from
// the checker's process and its asking because it is bookkeeping alone: it starts nothing, reads
// no socket and bounds what it keeps by itself, since a skin may hand a new text on every tick.
//
// Threads: the checker's lock.

#include "scripting/checker/ScriptChecker.h"
#include "scripting/checker/ScriptCheckProtocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velto::System
{
class ITimeSource;
} // namespace Velto::System

namespace Velto::AngelScriptEngine
{

class CScriptCheckVerdicts
{
public:
    // The bound of a check a refusal is about, if any: it holds again only under as little.
    enum class EBound
    {
        kNone,
        kMemory,
        kStack,
    };

    struct SAnswerKey
    {
        std::uint64_t record = 0;
        ScriptCheck::ECheckKind kind = ScriptCheck::ECheckKind::kFunction;
        int line = 0;
        std::string section;
        std::string text;

        bool operator==(const SAnswerKey& other) const
        {
            return record == other.record && kind == other.kind && line == other.line && section == other.section &&
                   text == other.text;
        }
    };

    struct SAnswerKeyHash
    {
        std::size_t operator()(const SAnswerKey& key) const;
    };

    // An answer kept, with the bounds it was given under and the memory the compile took.
    struct SKept
    {
        SScriptCheckResult result;
        EBound bound = EBound::kNone;
        std::uint64_t memory = 0;
        std::uint64_t stack = 0;
        std::uint64_t needed = 0;

        bool HoldsUnder(const SScriptCheckBounds& bounds) const;
    };

    // The id under which the record's content is known: equal records share one.
    std::uint64_t Intern(const std::shared_ptr<const std::string>& record);

    // The answer kept about a text that holds under the bounds given, or null.
    const SScriptCheckResult* Find(const SAnswerKey& key, const SScriptCheckBounds& bounds) const;
    // Keeps an answer in place of the one kept, unless it is too large to keep.
    void Keep(SAnswerKey key, SKept kept);
    // Forgets the answer kept about a text, if any.
    void Forget(const SAnswerKey& key);
    // Forgets every answer and every time spent (the records stay).
    void ForgetAnswers();

    // What is left of the text's budget after what it spent on checkers that did not answer, in
    // the spell that is going on.
    std::chrono::milliseconds BudgetLeft(const SAnswerKey& key, std::chrono::milliseconds budget) const;
    // The text spent `time` on a checker that did not answer.
    void NoteSpent(const SAnswerKey& key, std::chrono::milliseconds time);

private:
    // Records of interfaces kept, and the answers kept: enough for the engines of many skins,
    // bounded because exec() may be handed a new text at every timer tick.
    static constexpr std::size_t kMaxRecords = 64;
    static constexpr std::size_t kMaxRecordBytes = std::size_t{128} << 20;
    static constexpr std::size_t kMaxKeptAnswers = 4096;
    static constexpr std::size_t kMaxKeptAnswerBytes = std::size_t{32} << 20;
    // The texts whose time spent on checkers that did not answer is kept.
    static constexpr std::size_t kMaxSpent = 256;
    static constexpr std::size_t kMaxAliases = 8;

    struct SRecord
    {
        std::shared_ptr<const std::string> record;
        std::uint64_t id = 0;
        std::vector<std::shared_ptr<const std::string>> aliases; // equal records of other engines
    };

    // The time a text spent on checkers that did not answer, and when it last did, on the clock
    // that measured it.
    struct SSpent
    {
        std::chrono::milliseconds time{0};
        std::uint64_t last = 0;
        const System::ITimeSource* clock = nullptr;
    };

    using AnswerMap = std::unordered_map<SAnswerKey, SKept, SAnswerKeyHash>;

    void DropOldestRecord();
    AnswerMap::iterator EraseAnswer(AnswerMap::iterator answer);
    static std::size_t AnswerBytes(const SAnswerKey& key) { return key.text.size() + key.section.size() + 64; }

    std::uint64_t m_lastId = 0;
    std::unordered_map<std::uint64_t, SRecord> m_records;
    std::unordered_multimap<std::size_t, std::uint64_t> m_recordsByHash;
    // Kept records by address: each is held by m_records, so its address names it alone.
    std::unordered_map<const std::string*, std::uint64_t> m_recordsByAddress;
    std::deque<std::uint64_t> m_recordOrder;
    std::size_t m_recordBytes = 0;

    AnswerMap m_answers;
    std::deque<SAnswerKey> m_answerOrder;
    std::size_t m_answerBytes = 0;

    std::unordered_map<SAnswerKey, SSpent, SAnswerKeyHash> m_spent;
    std::deque<SAnswerKey> m_spentOrder;
};

} // namespace Velto::AngelScriptEngine
