/*
 * Keeps one control's MIDI mapping in separate atomic fields and moves it to and from a keyed
 * record. Single edits go through Store, which notifies on a real difference; copying, assignment
 * and reading a record go through a plain snapshot struct and SetValues, which stores without
 * notifying. Curve and type are indexes in memory but names in the record, so the two name tables
 * serve both directions. The automation default stays out of the snapshot and is used only when
 * old records are read.
 */
#include "audio/midi/MIDICCSetting.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace Velto::Audio::Plugin
{

// The audio thread reads the fields: they must not hide a lock.
static_assert(std::atomic<double>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

namespace
{

// The position is the index held in memory and the text is what records hold: moving an entry
// changes what a held index means, renaming one makes stored records unknown. "Linear" must stay
// at 6 to match kLinearCurve.
const char* const kCurveNames[CMIDICCSetting::kCurveCount] = {
    "Log3", "Log2",   "Log1", "Log0", "Square Root", "Log", "Linear",
    "Exp",  "Square", "Exp0", "Exp1", "Exp2",        "Exp3"};

const char* const kTypeNames[CMIDICCSetting::kTypeCount] = {"CC", "NoteOnOff", "Note"};

// Index of the name in the table (exact, case-sensitive), or -1.
int FindName(const char* const* names, int count, const char* text)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], text) == 0)
            return i;
    return -1;
}

// Reads a stored name and looks it up; -1 for a missing key or an unknown name.
int ReadName(const Velto::Serialization::IReadDataStream& stream, const char* key, const char* const* names,
             int count, bool& found)
{
    char* text = nullptr;
    // Kept apart from the index so the caller can tell a missing key (-1, found false) from an
    // unknown name (-1, found true).
    found = stream.ReadString(key, text);
    if (!found)
        return -1;
    const int index = text != nullptr ? FindName(names, count, text) : -1;
    // The text belongs to this function once read; the index does not refer to it, so it can be
    // freed here.
    delete[] text;
    return index;
}

} // namespace

CMIDICCSetting::CMIDICCSetting(bool automationEnabled)
    : m_automationEnabled(automationEnabled), m_automationDefault(automationEnabled)
{
}

CMIDICCSetting::CMIDICCSetting(const CMIDICCSetting& other)
    : IMIDICCSetting(), ISerialize(), IDeSerialize(), ISerializable(),
      m_automationEnabled(other.IsAutomationEnabled()), m_automationDefault(other.GetAutomationDefault())
{
    SetValues(other.GetValues());
}

CMIDICCSetting::CMIDICCSetting(const IMIDICCSetting& other)
    : m_automationEnabled(false), m_automationDefault(false)
{
    // The interface has no access to the automation default, so only the concrete type can supply
    // it.
    if (const auto* setting = dynamic_cast<const CMIDICCSetting*>(&other))
        m_automationDefault.store(setting->GetAutomationDefault(), std::memory_order_relaxed);
    CValues values{other.GetChannel(), other.GetNumber(), other.IsMIDIEnabled(), other.IsAutomationEnabled(),
                   other.GetMin(),     other.GetMax(),    other.GetType(),       other.GetCurve()};
    // SetValues does not filter NaN as SetMin and SetMax do, and another implementation may return
    // one. A NaN differs even from itself, so it would make a setting unequal to its own copy.
    if (std::isnan(values.min))
        values.min = 0.0;
    if (std::isnan(values.max))
        values.max = 0.0;
    SetValues(values);
}

CMIDICCSetting& CMIDICCSetting::operator=(const CMIDICCSetting& other)
{
    if (this != &other)
    {
        SetValues(other.GetValues());
        m_automationDefault.store(other.GetAutomationDefault(), std::memory_order_relaxed);
    }
    return *this;
}

bool CMIDICCSetting::operator==(const CMIDICCSetting& other) const
{
    return GetValues() == other.GetValues();
}

CMIDICCSetting::CValues CMIDICCSetting::GetValues() const
{
    // Filled by position: type and curve are both integers, so swapping them would compile and
    // exchange their meanings.
    return {GetChannel(), GetNumber(), IsMIDIEnabled(), IsAutomationEnabled(),
            GetMin(),     GetMax(),    GetType(),       GetCurve()};
}

void CMIDICCSetting::SetValues(const CValues& values)
{
    m_channel.store(values.channel, std::memory_order_relaxed);
    m_number.store(values.number, std::memory_order_relaxed);
    m_midiEnabled.store(values.midiEnabled, std::memory_order_relaxed);
    m_automationEnabled.store(values.automationEnabled, std::memory_order_relaxed);
    m_min.store(values.min, std::memory_order_relaxed);
    m_max.store(values.max, std::memory_order_relaxed);
    m_type.store(values.type, std::memory_order_relaxed);
    m_curve.store(values.curve, std::memory_order_relaxed);
}

// Compares in the field's own type and stores before notifying, so a listener that calls the
// getter sees the new value. SetCurve(6) on a fresh setting finds 6 already there and notifies
// nobody.
template <class T, class V> void CMIDICCSetting::Store(std::atomic<T>& field, V value)
{
    const T stored = static_cast<T>(value);
    if (field.load(std::memory_order_relaxed) == stored)
        return;
    field.store(stored, std::memory_order_relaxed);
    m_changedEvent.Notify();
}

void CMIDICCSetting::SetMIDIEnabled(bool enabled)
{
    Store(m_midiEnabled, enabled);
}
void CMIDICCSetting::SetType(int type)
{
    Store(m_type, type);
}
void CMIDICCSetting::SetChannel(int channel)
{
    Store(m_channel, channel);
}
void CMIDICCSetting::SetNumber(int number)
{
    Store(m_number, number);
}
void CMIDICCSetting::SetAutomationEnabled(bool enabled)
{
    Store(m_automationEnabled, enabled);
}
void CMIDICCSetting::SetCurve(int curve)
{
    Store(m_curve, curve);
}

void CMIDICCSetting::SetMin(double min)
{
    if (!std::isnan(min))
        Store(m_min, min);
}

void CMIDICCSetting::SetMax(double max)
{
    if (!std::isnan(max))
        Store(m_max, max);
}

const char* CMIDICCSetting::GetCurveName(int curve)
{
    return curve >= 0 && curve < kCurveCount ? kCurveNames[curve] : nullptr;
}

const char* CMIDICCSetting::GetTypeName(int type)
{
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : nullptr;
}

bool CMIDICCSetting::SerializeTo(Velto::Serialization::IWriteDataStream& stream) const
{
    bool result = stream.WriteInt("channel", GetChannel());
    // The write stands before "&& result" so that it still runs after an earlier failure; the
    // other way round, the first failure would skip the remaining keys.
    result = stream.WriteInt("version", kVersion) && result;
    result = stream.WriteInt("number", GetNumber()) && result;
    result = stream.WriteBool("midiEnabled", IsMIDIEnabled()) && result;
    result = stream.WriteBool("automationEnabled", IsAutomationEnabled()) && result;
    // Setters accept any index, so a curve of 13 is possible: it has no name, the key is left out
    // and the result is false.
    if (const char* curve = GetCurveName(GetCurve()))
        result = stream.WriteString("curve", curve) && result;
    else
        result = false;
    result = stream.WriteDouble("min", GetMin()) && result;
    result = stream.WriteDouble("max", GetMax()) && result;
    if (const char* type = GetTypeName(GetType()))
        result = stream.WriteString("type", type) && result;
    else
        result = false;
    return result;
}

bool CMIDICCSetting::DeSerializeFrom(const Velto::Serialization::IReadDataStream& stream)
{
    const CValues before = GetValues();
    // Reading fills this local copy, so the audio thread sees none of the new values until
    // SetValues runs.
    CValues values = before;
    const bool incremental = stream.IsIncremental();

    std::int32_t version = 0;
    bool result = stream.ReadInt("version", version);
    result = stream.ReadInt("channel", values.channel) && result;
    result = stream.ReadInt("number", values.number) && result;

    // An incremental snapshot may omit an unchanged version, so it is read with the current keys
    // whatever number was found.
    if (version > 2 || incremental)
    {
        result = stream.ReadBool("midiEnabled", values.midiEnabled) && result;
        result = stream.ReadBool("automationEnabled", values.automationEnabled) && result;
    }
    else
    {
        // The old single flag sets MIDI only. A version 2 record with "enabled" true, read into a
        // setting built with automation off, gives MIDI on and automation off.
        result = stream.ReadBool("enabled", values.midiEnabled) && result;
        values.automationEnabled = GetAutomationDefault();
    }

    bool found = false;
    // In a full record, a missing or unknown curve becomes linear. In an incremental one, only an
    // unknown name does.
    const int curve = ReadName(stream, "curve", kCurveNames, kCurveCount, found);
    if (curve >= 0)
        values.curve = curve;
    else
    {
        // An incremental snapshot leaves out what did not change: keep the curve then.
        if (found || !incremental)
            values.curve = kLinearCurve;
        result = false;
    }

    // A stored NaN would reach the control mapping on the audio thread: keep the old bound.
    for (auto [key, field] : {std::pair{"min", &values.min}, std::pair{"max", &values.max}})
    {
        // Read into a local so that a failed or NaN read cannot touch the old bound.
        double value = 0.0;
        if (stream.ReadDouble(key, value) && !std::isnan(value))
            *field = value;
        else
            result = false;
    }

    // Without a usable type the present one stays, unlike the curve: a version 1 record read into
    // a "Note" setting leaves it "Note", and the absent key is no failure.
    if (version > 1 || incremental)
    {
        const int type = ReadName(stream, "type", kTypeNames, kTypeCount, found);
        if (type >= 0)
            values.type = type;
        else
            result = false;
    }

    // All fields are stored before the single notification, so listeners see the complete record;
    // the setters would notify once per changed field, with the rest still old.
    SetValues(values);
    if (!(values == before))
        m_changedEvent.Notify();
    return result;
}

} // namespace Velto::Audio::Plugin
