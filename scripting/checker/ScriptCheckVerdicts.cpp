/*
 * Lets a check be answered from memory and caps what that memory may grow to. An interface record
 * is first turned into an id, which becomes part of the key under which an answer is looked up,
 * kept or forgotten. Maps give the lookup, queues beside them give the order of eviction, and byte
 * totals follow each insertion and removal, so they must change together. Dropping a record takes
 * its answers along. Time spent without an answer is tallied separately and fades after a spell.
 * Nothing here locks: the caller must.
 */
#include "scripting/checker/ScriptCheckVerdicts.h"

#include "core/TimeSource.h"
#include "scripting/contained/RestartHold.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace Velto::AngelScriptEngine
{

std::size_t CScriptCheckVerdicts::SAnswerKeyHash::operator()(const SAnswerKey& key) const
{
    std::size_t hash = std::hash<std::string_view>()(key.text);
    hash ^= std::hash<std::string_view>()(key.section) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    hash ^= std::hash<std::uint64_t>()(key.record * 31 + static_cast<std::uint64_t>(key.kind) * 7 +
                                       static_cast<std::uint64_t>(key.line)) +
            0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

bool CScriptCheckVerdicts::SKept::HoldsUnder(const SScriptCheckBounds& bounds) const
{
    // A compile that needed 10 MB holds for a bound of 10 MB or more, whatever bound it ran under.
    // For the stack only the bound itself is known, so less stack means asking again.
    if (result.verdict == SScriptCheckResult::EVerdict::kCompiled)
        return bounds.memory >= needed && bounds.stack >= stack;
    // Refused at 64 MB, a text is refused at 32 MB too, but at 128 MB it deserves a new check.
    if (bound == EBound::kMemory)
        return bounds.memory <= memory;
    if (bound == EBound::kStack)
        return bounds.stack <= stack;
    return true;
}

// The record must not be null: its content is read when its address is unknown.
std::uint64_t CScriptCheckVerdicts::Intern(const std::shared_ptr<const std::string>& record)
{
    // The record an engine hands over again is the very one kept: known without reading it.
    if (auto same = m_recordsByAddress.find(record.get()); same != m_recordsByAddress.end())
        return same->second;
    const std::size_t hash = std::hash<std::string_view>()(*record);
    auto [first, last] = m_recordsByHash.equal_range(hash);
    for (auto entry = first; entry != last; ++entry)
    {
        SRecord& kept = m_records[entry->second];
        // Equal hashes do not prove equal content, so the strings are compared before an id is
        // shared.
        if (kept.record == record || *kept.record == *record)
        {
            // Another engine's equal record: known by its address too from now on.
            if (kept.aliases.size() < kMaxAliases && m_recordsByAddress.emplace(record.get(), kept.id).second)
                kept.aliases.push_back(record);
            return kept.id;
        }
    }
    // A record larger than the byte bound is still kept, alone, once all others are dropped.
    while (m_records.size() >= kMaxRecords || (m_recordBytes + record->size() > kMaxRecordBytes && !m_records.empty()))
        DropOldestRecord();
    // Ids start at 1 and are not reused, so an id the running checker was given cannot come to
    // mean another record.
    const std::uint64_t id = ++m_lastId;
    m_records.emplace(id, SRecord{record, id, {}});
    m_recordsByAddress.emplace(record.get(), id);
    m_recordOrder.push_back(id);
    m_recordsByHash.emplace(hash, id);
    m_recordBytes += record->size();
    return id;
}

// Oldest means first interned, not least used. At least one record must be kept.
void CScriptCheckVerdicts::DropOldestRecord()
{
    const std::uint64_t id = m_recordOrder.front();
    m_recordOrder.pop_front();
    auto found = m_records.find(id);
    const std::size_t hash = std::hash<std::string_view>()(*found->second.record);
    m_recordBytes -= found->second.record->size();
    // Addresses go before the strings are released: a later string at the same address would
    // otherwise be taken for this record.
    m_recordsByAddress.erase(found->second.record.get());
    for (const auto& alias : found->second.aliases)
        m_recordsByAddress.erase(alias.get());
    for (auto [entry, last] = m_recordsByHash.equal_range(hash); entry != last; ++entry)
        if (entry->second == id)
        {
            m_recordsByHash.erase(entry);
            break;
        }
    m_records.erase(found);
    // The answers given against it can no longer be found.
    for (auto answer = m_answers.begin(); answer != m_answers.end();)
        answer = answer->first.record == id ? EraseAnswer(answer) : std::next(answer);
    std::erase_if(m_answerOrder, [id](const SAnswerKey& key) { return key.record == id; });
}

// Leaves m_answerOrder to the caller. The size is subtracted first, while the key still exists.
CScriptCheckVerdicts::AnswerMap::iterator CScriptCheckVerdicts::EraseAnswer(AnswerMap::iterator answer)
{
    m_answerBytes -= AnswerBytes(answer->first);
    return m_answers.erase(answer);
}

// The pointer lasts only until that answer is erased, so copy the result under the lock.
const SScriptCheckResult* CScriptCheckVerdicts::Find(const SAnswerKey& key, const SScriptCheckBounds& bounds) const
{
    if (auto kept = m_answers.find(key); kept != m_answers.end() && kept->second.HoldsUnder(bounds))
        return &kept->second.result;
    return nullptr;
}

void CScriptCheckVerdicts::Keep(SAnswerKey key, SKept kept)
{
    const std::size_t bytes = AnswerBytes(key);
    if (bytes > kMaxKeptAnswerBytes)
        return;
    // An answer given again under other bounds takes the place of the one kept.
    if (auto earlier = m_answers.find(key); earlier != m_answers.end())
    {
        EraseAnswer(earlier);
        std::erase(m_answerOrder, key);
    }
    // What it spent on checkers that did not answer is no longer the text's to count.
    m_spent.erase(key);
    // Makes room before adding: with 4096 answers kept, the oldest goes and the count returns to
    // 4096.
    while (!m_answerOrder.empty() && (m_answers.size() >= kMaxKeptAnswers || m_answerBytes + bytes > kMaxKeptAnswerBytes))
    {
        auto oldest = m_answers.find(m_answerOrder.front());
        m_answerOrder.pop_front();
        if (oldest != m_answers.end())
            EraseAnswer(oldest);
    }
    // The queue's copy is made before the key is moved into the map.
    m_answerOrder.push_back(key);
    m_answerBytes += bytes;
    m_answers.emplace(std::move(key), std::move(kept));
}

void CScriptCheckVerdicts::Forget(const SAnswerKey& key)
{
    if (auto kept = m_answers.find(key); kept != m_answers.end())
        EraseAnswer(kept);
    std::erase(m_answerOrder, key);
}

void CScriptCheckVerdicts::ForgetAnswers()
{
    m_answers.clear();
    m_answerOrder.clear();
    m_answerBytes = 0;
    m_spent.clear();
    m_spentOrder.clear();
}

std::chrono::milliseconds CScriptCheckVerdicts::BudgetLeft(const SAnswerKey& key,
                                                       std::chrono::milliseconds budget) const
{
    const auto spent = m_spent.find(key);
    if (spent == m_spent.end())
        return budget;
    const System::ITimeSource& clock = System::GetTimeSource();
    const std::uint64_t now = clock.GetAbsoluteTime();
    // Another clock, a clock set back or a spell gone by gives the full budget. Testing for a
    // clock set back first keeps the unsigned subtraction from wrapping.
    if (spent->second.clock != &clock || now < spent->second.last ||
        now - spent->second.last > Containment::ClockUnits(clock, CScriptChecker::kSpentSpell))
        return budget;
    // Of 1000 ms with 700 spent, 300 are left; with 1200 spent, 0, and the text is refused
    // unasked.
    return std::max(budget - spent->second.time, std::chrono::milliseconds(0));
}

void CScriptCheckVerdicts::NoteSpent(const SAnswerKey& key, std::chrono::milliseconds time)
{
    const System::ITimeSource& clock = System::GetTimeSource();
    auto [spent, added] = m_spent.try_emplace(key);
    SSpent& entry = spent->second;
    const std::uint64_t now = clock.GetAbsoluteTime();
    // A new entry has no clock yet, so it starts from zero here as well.
    if (entry.clock != &clock || now < entry.last ||
        now - entry.last > Containment::ClockUnits(clock, CScriptChecker::kSpentSpell))
        entry.time = std::chrono::milliseconds(0);
    entry.clock = &clock;
    // Each note restarts the spell: 300 ms and then 500 ms within it count as 800.
    entry.last = now;
    entry.time += time;
    if (!added)
        return;
    // The oldest go first, never the one just noted.
    m_spentOrder.push_back(key);
    while (m_spentOrder.size() > kMaxSpent)
    {
        m_spent.erase(m_spentOrder.front());
        m_spentOrder.pop_front();
    }
}

} // namespace Velto::AngelScriptEngine
