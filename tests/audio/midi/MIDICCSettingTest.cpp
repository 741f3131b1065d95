/*
 * Checks how a CC setting is written, read from records of several versions, changed, copied and
 * compared. CRecordingStream shows the exact keys and their order, while CMemDataObject serves for
 * round trips and for the handmade records in kRecords. CChangeCounter is attached before the call
 * under test and tells how many notifications that call caused; reading a whole record causes one
 * at most. The automation default passed to the constructor runs through many tests, as it sets
 * the initial flag and stands in for it when an older record is read.
 */
#include "audio/midi/MIDICCSetting.h"
#include "MIDITestSupport.h"
#include "serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using TessellarTest::CLoggingListener;
using Velto::Audio::Plugin::CInputMIDICCSetting;
using Velto::Audio::Plugin::CMIDICCSetting;
using Velto::Audio::Plugin::IMIDICCSetting;
using Velto::Serialization::CMemDataObject;

namespace
{

// Records every write as "key=value" in order.
class CRecordingStream : public Velto::Serialization::IWriteDataStream
{
public:
    bool WriteBool(const char* key, bool value) override { return Add(key, value ? "true" : "false"); }
    bool WriteInt(const char* key, std::int32_t value) override { return Add(key, std::to_string(value)); }
    bool WriteInt64(const char* key, std::int64_t value) override { return Add(key, std::to_string(value)); }
    bool WriteFloat(const char* key, float value) override { return Add(key, std::to_string(value)); }
    // std::to_string prints six decimals, hence the "0.000000" in the expected record.
    bool WriteDouble(const char* key, double value) override { return Add(key, std::to_string(value)); }
    bool WriteString(const char* key, const char* text) override
    {
        // The quotes tell a written string from a number or a flag.
        return Add(key, std::string("'") + text + "'");
    }
    bool WriteData(const char* key, const void*, std::int32_t) override { return Add(key, "data"); }
    bool WriteObject(const char* key, const Velto::Serialization::ISerialize&) override
    {
        return Add(key, "object");
    }
    const Velto::Containers::IConstNamedAttributes* GetContext() const override { return nullptr; }

    std::vector<std::string> m_writes;

private:
    // Succeeds every time, so a false from SerializeTo is the setting's own answer and not a
    // failed write.
    bool Add(const char* key, const std::string& value)
    {
        m_writes.push_back(std::string(key) + "=" + value);
        return true;
    }
};

// An undo snapshot: holds only what changed.
class CIncrementalDataObject : public CMemDataObject
{
public:
    // Tells the reader that absent keys mean "unchanged".
    bool IsIncremental() const override { return true; }
};

// Counts the changed notifications of one setting.
class CChangeCounter
{
public:
    explicit CChangeCounter(IMIDICCSetting& setting) : m_setting(setting)
    {
        m_setting.GetChangedEvent().AddListener(m_listener);
    }
    // The listener is a member, so it must leave the event first; the setting has to outlive its
    // counter.
    ~CChangeCounter() { m_setting.GetChangedEvent().DetachListener(&m_listener); }
    // Empties the log as well, so each call counts only what came after the previous one.
    int Take()
    {
        const int count = static_cast<int>(m_log.size());
        m_log.clear();
        return count;
    }

private:
    IMIDICCSetting& m_setting;
    std::vector<std::string> m_log;
    // Refers to m_log and so is declared after it.
    CLoggingListener m_listener{m_log, "changed"};
};

// The values are given by position in kRecords, so a new or moved field means changing every row
// there.
struct Fields
{
    int channel;
    int number;
    bool midiEnabled;
    bool automationEnabled;
    int curve;
    double min;
    double max;
    int type;
};

void ExpectFields(const CMIDICCSetting& setting, const Fields& fields)
{
    EXPECT_EQ(setting.GetChannel(), fields.channel);
    EXPECT_EQ(setting.GetNumber(), fields.number);
    EXPECT_EQ(setting.IsMIDIEnabled(), fields.midiEnabled);
    EXPECT_EQ(setting.IsAutomationEnabled(), fields.automationEnabled);
    EXPECT_EQ(setting.GetCurve(), fields.curve);
    // The bounds are stored and returned without arithmetic, so exact comparison is right.
    EXPECT_EQ(setting.GetMin(), fields.min);
    EXPECT_EQ(setting.GetMax(), fields.max);
    EXPECT_EQ(setting.GetType(), fields.type);
}

TEST(MIDICCSetting, ANewSettingWritesTheVersion3RecordInOrder)
{
    // The true given here comes out as automationEnabled=true, while the MIDI flag starts off.
    CInputMIDICCSetting setting(true);
    CRecordingStream stream;
    EXPECT_TRUE(setting.SerializeTo(stream));
    EXPECT_EQ(stream.m_writes,
              (std::vector<std::string>{"channel=0", "version=3", "number=0", "midiEnabled=false",
                                        "automationEnabled=true", "curve='Linear'", "min=0.000000",
                                        "max=0.000000", "type='CC'"}));
}

TEST(MIDICCSetting, CurvesAndTypesWithoutANameAreNotWritten)
{
    struct
    {
        int curve;
        int type;
        const char* missing;
    } const cases[] = {{13, 0, "curve"}, {-1, 0, "curve"}, {6, 3, "type"}, {6, -2, "type"}};
    for (const auto& c : cases)
    {
        CMIDICCSetting setting;
        setting.SetCurve(c.curve);
        setting.SetType(c.type);
        CRecordingStream stream;
        EXPECT_FALSE(setting.SerializeTo(stream)) << c.missing;
        // Eight of the nine keys are still written, so a missing name does not stop the rest of
        // the record.
        EXPECT_EQ(stream.m_writes.size(), 8u);
        // rfind with position 0 matches only at the start, which makes it a prefix test.
        for (const std::string& write : stream.m_writes)
            EXPECT_NE(write.rfind(std::string(c.missing) + "=", 0), 0u) << write;
    }
}

TEST(MIDICCSetting, EveryNameRoundTrips)
{
    for (int curve = 0; curve < CMIDICCSetting::kCurveCount; ++curve)
        for (int type = 0; type < CMIDICCSetting::kTypeCount; ++type)
        {
            CMIDICCSetting written(true);
            written.SetCurve(curve);
            written.SetType(type);
            // The channel, number, MIDI flag and bounds differ from those of a new setting, so one
            // that got lost on the way would break the comparison below.
            written.SetChannel(16);
            written.SetNumber(127);
            written.SetMIDIEnabled(true);
            written.SetAutomationEnabled(false);
            written.SetMin(-0.25);
            written.SetMax(1e6);
            CMemDataObject data;
            ASSERT_TRUE(written.SerializeTo(data));

            CMIDICCSetting read(false);
            EXPECT_TRUE(read.DeSerializeFrom(data));
            EXPECT_TRUE(read == written)
                << CMIDICCSetting::GetCurveName(curve) << " " << CMIDICCSetting::GetTypeName(type);
        }
}

// Stored records of every version, read into settings made with either automation default.
struct Record
{
    const char* what;
    void (*write)(CMemDataObject&);
    // What DeSerializeFrom returns. False does not mean that nothing was read: the fields below
    // are expected either way.
    bool answer;
    // Expected with automation default true; default false changes automationEnabled for versions
    // below 3 only.
    Fields fields;
    // When set, the test replaces the automationEnabled of the row with the default the setting
    // was made with.
    bool automationFollowsDefault;
};

// Writes the keys that do not depend on the version. The version, the flags and the type are left
// to each record.
void WriteCommon(CMemDataObject& data, const char* curve)
{
    data.WriteInt("channel", 3);
    data.WriteInt("number", 7);
    data.WriteString("curve", curve);
    data.WriteDouble("min", 0.2);
    data.WriteDouble("max", 0.9);
}

// Below version 3 a single "enabled" key supplies the MIDI flag, and the type is read from version
// 2 on. Curve numbers in the rows are 0 for "Log3", 4 for "Square Root", 6 for "Linear", 7 for
// "Exp" and 12 for "Exp3"; types are 0 for "CC", 1 for "NoteOnOff" and 2 for "Note".
const Record kRecords[] = {
    {"version 3",
     [](CMemDataObject& d)
     {
         d.WriteInt("version", 3);
         WriteCommon(d, "Exp");
         d.WriteBool("midiEnabled", true);
         d.WriteBool("automationEnabled", false);
         d.WriteBool("enabled", false); // ignored
         d.WriteString("type", "Note");
     },
     true,
     {3, 7, true, false, 7, 0.2, 0.9, 2},
     false},
    {"version 2",
     [](CMemDataObject& d)
     {
         // The MIDI flag comes from "enabled" here, and the automation flag from the setting's
         // default instead of the record.
         d.WriteInt("version", 2);
         WriteCommon(d, "Exp");
         d.WriteBool("enabled", true);
         d.WriteBool("automationEnabled", false); // ignored
         d.WriteString("type", "CC");
     },
     true,
     {3, 7, true, true, 7, 0.2, 0.9, 0},
     true},
    {"version 1 reads no type",
     [](CMemDataObject& d)
     {
         // The stored "Note" would be type 2. The expected 1 is what the setting held before
         // reading.
         d.WriteInt("version", 1);
         WriteCommon(d, "Square Root");
         d.WriteBool("enabled", true);
         d.WriteString("type", "Note");
     },
     true,
     {3, 7, true, true, 4, 0.2, 0.9, 1},
     true},
    {"version 0 without a version key",
     [](CMemDataObject& d)
     {
         // Without the key the record is read like an old one and the answer is false, yet the
         // channel, number, curve and bounds are taken.
         WriteCommon(d, "Log3");
         d.WriteBool("enabled", false);
     },
     false,
     {3, 7, false, true, 0, 0.2, 0.9, 1},
     true},
    {"version 2 with an unknown type",
     [](CMemDataObject& d)
     {
         d.WriteInt("version", 2);
         WriteCommon(d, "Exp3");
         d.WriteBool("enabled", true);
         // A name that is not known leaves the type at the 1 it had before, and the curve and the
         // other fields are still read.
         d.WriteString("type", "Aftertouch");
     },
     false,
     {3, 7, true, true, 12, 0.2, 0.9, 1},
     true},
    {"curve names are case-sensitive",
     [](CMemDataObject& d)
     {
         d.WriteInt("version", 3);
         // An unknown curve name falls back to 6, linear, and does not keep the 9 the setting had.
         // An unknown type, by contrast, keeps the old one.
         WriteCommon(d, "linear");
         d.WriteBool("midiEnabled", true);
         d.WriteBool("automationEnabled", true);
         d.WriteString("type", "NoteOnOff");
     },
     false,
     {3, 7, true, true, 6, 0.2, 0.9, 1},
     false},
    {"a missing curve reads as linear",
     [](CMemDataObject& d)
     {
         // The missing curve makes the answer false and gives 6, but reading goes on: the type
         // after it still becomes 0.
         d.WriteInt("version", 3);
         d.WriteInt("channel", 1);
         d.WriteInt("number", 2);
         d.WriteBool("midiEnabled", false);
         d.WriteBool("automationEnabled", true);
         d.WriteDouble("min", 1);
         d.WriteDouble("max", 2);
         d.WriteString("type", "CC");
     },
     false,
     {1, 2, false, true, 6, 1, 2, 0},
     false},
};

TEST(MIDICCSetting, RecordsOfEveryVersionAreReadAndWrittenBackAsVersion3)
{
    // Both defaults are tried, since only records below version 3 may depend on them.
    for (bool automationDefault : {true, false})
        for (const Record& record : kRecords)
        {
            SCOPED_TRACE(std::string(record.what) + (automationDefault ? ", default on" : ", default off"));
            CMemDataObject data;
            record.write(data);

            // Start from values that differ from every record, type "NoteOnOff".
            CMIDICCSetting setting(automationDefault);
            setting.SetType(1);
            // No record expects curve 9, so a curve left untouched would be noticed.
            setting.SetCurve(9);
            CChangeCounter changes(setting);
            EXPECT_EQ(setting.DeSerializeFrom(data), record.answer);
            // Several fields change in one read, but the listeners are told once, after which they
            // can read the setting as a whole.
            EXPECT_EQ(changes.Take(), 1);

            Fields expected = record.fields;
            if (record.automationFollowsDefault)
                expected.automationEnabled = automationDefault;
            ExpectFields(setting, expected);

            // Written back, the record is version 3 and reads into an equal setting.
            CMemDataObject again;
            EXPECT_TRUE(setting.SerializeTo(again));
            std::int32_t version = 0;
            EXPECT_TRUE(again.ReadInt("version", version));
            EXPECT_EQ(version, 3);
            // Made with the opposite default: a version 3 record carries the automation flag
            // itself, so the copy must be equal all the same.
            CMIDICCSetting copy(!automationDefault);
            EXPECT_TRUE(copy.DeSerializeFrom(again));
            EXPECT_TRUE(copy == setting);
        }
}

TEST(MIDICCSetting, ReadingWhatWasJustWrittenChangesNothing)
{
    CMIDICCSetting setting(true);
    setting.SetNumber(21);
    setting.SetMax(0.5);
    CMemDataObject data;
    ASSERT_TRUE(setting.SerializeTo(data));
    CChangeCounter changes(setting);
    // Each stored value equals the present one, so the read succeeds without a notification.
    EXPECT_TRUE(setting.DeSerializeFrom(data));
    EXPECT_EQ(changes.Take(), 0);
}

TEST(MIDICCSetting, SettersNotifyOnlyRealChanges)
{
    CMIDICCSetting setting;
    CChangeCounter changes(setting);
    // The cases run in order on one setting, so "number 5 again" is a repeat only because of the
    // case before it. Channel 200 and curve 99 are stored as given, without a range check.
    struct
    {
        const char* what;
        void (*set)(CMIDICCSetting&);
        int notifications;
    } const cases[] = {
        {"number 5", [](CMIDICCSetting& s) { s.SetNumber(5); }, 1},
        {"number 5 again", [](CMIDICCSetting& s) { s.SetNumber(5); }, 0},
        {"channel", [](CMIDICCSetting& s) { s.SetChannel(200); }, 1},
        {"midi on", [](CMIDICCSetting& s) { s.SetMIDIEnabled(true); }, 1},
        {"automation unchanged", [](CMIDICCSetting& s) { s.SetAutomationEnabled(false); }, 0},
        {"curve", [](CMIDICCSetting& s) { s.SetCurve(99); }, 1},
        {"type unchanged", [](CMIDICCSetting& s) { s.SetType(0); }, 0},
        {"min", [](CMIDICCSetting& s) { s.SetMin(-1); }, 1},
        {"max", [](CMIDICCSetting& s) { s.SetMax(1); }, 1},
        {"NaN min", [](CMIDICCSetting& s) { s.SetMin(std::numeric_limits<double>::quiet_NaN()); }, 0},
        {"NaN max", [](CMIDICCSetting& s) { s.SetMax(std::nan("")); }, 0},
    };
    for (const auto& c : cases)
    {
        c.set(setting);
        EXPECT_EQ(changes.Take(), c.notifications) << c.what;
    }
    // The NaN writes were ignored, so the bounds from the cases before them remain. NaN is unequal
    // even to itself, so a plain "has it changed" comparison would have let it through.
    EXPECT_EQ(setting.GetMin(), -1);
    EXPECT_EQ(setting.GetMax(), 1);
    EXPECT_EQ(setting.GetCurve(), 99);
}

TEST(MIDICCSetting, CopiesCarryTheAutomationDefaultButNotTheListeners)
{
    CMIDICCSetting source(true);
    source.SetChannel(4);
    source.SetMin(0.1);
    // Now the flag is false while the default is true, so the checks below can tell which of them
    // was copied.
    source.SetAutomationEnabled(false);

    const CMIDICCSetting copied(source);
    EXPECT_TRUE(copied == source);
    EXPECT_TRUE(copied.GetAutomationDefault());
    // The cast makes the copy go through the interface, and the default must arrive by that way
    // too.
    const CMIDICCSetting viaInterface(static_cast<const IMIDICCSetting&>(source));
    EXPECT_TRUE(viaInterface == source);
    EXPECT_TRUE(viaInterface.GetAutomationDefault());

    CMIDICCSetting target(false);
    CChangeCounter changes(target);
    target = source;
    // Assignment changes the channel from 0 to 4, among others, but does so silently. Code that
    // relies on the changed event will not hear of it.
    EXPECT_EQ(changes.Take(), 0);
    EXPECT_TRUE(target == source);
    EXPECT_TRUE(target.GetAutomationDefault());
    target.SetNumber(9); // still listened to
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_TRUE(target != source);

    // The default is not part of equality.
    EXPECT_TRUE(CMIDICCSetting(true) != CMIDICCSetting(false)); // automationEnabled differs
    CMIDICCSetting off(false);
    // The flag is now true and the default still false. Being equal to a setting with default true
    // shows that only the flag is compared.
    off.SetAutomationEnabled(true);
    EXPECT_TRUE(off == CMIDICCSetting(true));
}

TEST(MIDICCSetting, AStoredNaNBoundKeepsTheOldBound)
{
    CMIDICCSetting setting;
    setting.SetMin(0.25);
    setting.SetMax(0.75);
    CMemDataObject data;
    ASSERT_TRUE(setting.SerializeTo(data));
    // Replaces the good value under the same key, so the minimum is the only field that cannot be
    // read.
    data.WriteDouble("min", std::numeric_limits<double>::quiet_NaN());

    CChangeCounter changes(setting);
    EXPECT_FALSE(setting.DeSerializeFrom(data));
    EXPECT_EQ(setting.GetMin(), 0.25);
    EXPECT_EQ(setting.GetMax(), 0.75);
    // The old minimum stays and the other stored values equal the present ones, so there is
    // nothing to report even though the read answered false.
    EXPECT_EQ(changes.Take(), 0);
}

TEST(MIDICCSetting, IncrementalSnapshotsChangeOnlyWhatTheyHold)
{
    CMIDICCSetting setting(true);
    // These three values are not the initial ones, so a snapshot that reset an absent field would
    // show.
    setting.SetCurve(2);
    setting.SetType(2);
    setting.SetMIDIEnabled(true);

    // No version: still the two flags and the type, as in the newest record.
    CIncrementalDataObject snapshot;
    snapshot.WriteInt("channel", 8);
    snapshot.WriteBool("automationEnabled", false);
    snapshot.WriteString("type", "NoteOnOff");

    CChangeCounter changes(setting);
    EXPECT_FALSE(setting.DeSerializeFrom(snapshot)); // keys are missing
    // Channel, automation flag and type change together and are reported once.
    EXPECT_EQ(changes.Take(), 1);
    // Curve 2 and the MIDI flag survive because the snapshot lacks their keys; a full record
    // without a curve would have set it to 6. The type goes from 2 to 1 and the channel from 0 to
    // 8.
    ExpectFields(setting, {8, 0, true, false, 2, 0, 0, 1});
}

} // namespace
