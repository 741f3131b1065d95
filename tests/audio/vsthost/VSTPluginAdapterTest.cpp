/*
 * Tests how a loaded effect appears to the host as a plug-in: its category and texts, its programs
 * as presets, and above all how its state is saved to a record and restored. A state test changes
 * one instance, writes it with SerializeTo, reads the record into another with DeSerializeFrom,
 * and compares what the fixtures' probes saw. A record carries either one value per parameter or a
 * single chunk, depending on the effect. The probe's call log shows what was sent, and the
 * module's entry log covers what happens once an effect is closed.
 */
#include "VSTHostTestSupport.h"

#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/vsthost/VSTEffect.h"
#include "serialization/RecordKeyCopier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace VSTHostTest;
using Velto::Serialization::CMemDataObject;

TEST(VSTPluginAdapter, MapsEveryCategory)
{
    const struct
    {
        VstIntPtr category;
        // The synth flag overrides the category: 3 alone gives 0, but 3 with the flag gives 10,
        // and so does the unknown 99. Without the flag, categories that have no code of their own,
        // -1 included, give 14.
        VstInt32 flags;
        int code;
    } cases[] = {{0, 0, 13},
                 {1, 0, 2},
                 {2, 0, 10},
                 {3, 0, 0},
                 {4, 0, 1},
                 {5, 0, 14},
                 {6, 0, 7},
                 {7, 0, 14},
                 {8, 0, 14},
                 {9, 0, 14},
                 {10, 0, 14},
                 {11, 0, 11},
                 {12, 0, 14},
                 {-1, 0, 14},
                 {1, effFlagsIsSynth, 10},
                 {3, effFlagsIsSynth, 10},
                 {99, effFlagsIsSynth | effFlagsHasEditor, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(CVSTPluginAdapter::GetCategoryCode(c.category, c.flags), c.code)
            << c.category << " flags " << c.flags;
}

TEST(VSTPluginAdapter, DescribesTheEffect)
{
    const struct
    {
        const char* file;
        const char* name;
        int category;
    } cases[] = {{"VST2FixtureEffect.so", "Fixture Effect", 2},
                 // No name of its own: named after its file.
                 {"VST2FixtureLatent.so", "VST2FixtureLatent", 7},
                 {"VST2FixtureChunk.so", "Fixture Chunk", 10}};
    for (const auto& c : cases)
    {
        SLoaded loaded = LoadFixture(c.file);
        ASSERT_TRUE(loaded) << c.file;
        const auto* info = loaded.plugin->GetProductInfo();
        EXPECT_STREQ(info->GetName(), c.name);
        EXPECT_STREQ(info->GetVendor(), "Tessellar Fixtures");
        EXPECT_STREQ(info->GetCopyright(), "Tessellar Fixtures");
        EXPECT_STREQ(info->GetComment(), "VST 2 fixture");
        EXPECT_STREQ(info->GetVersion(), "");
        EXPECT_EQ(info->GetCategory(), c.category);
        EXPECT_EQ(loaded.plugin->GetEditor(), nullptr);
        EXPECT_EQ(loaded.plugin->GetAudioProcessor(), &loaded.Processor());
    }
}

// Texts that fill the host's buffers without a terminator end at the buffers' last byte.
TEST(VSTPluginAdapter, TerminatesTextsFromTheEffect)
{
    SLoaded loaded = LoadFixture("VST2FixtureGarbage.so");
    ASSERT_TRUE(loaded);
    const auto* info = loaded.plugin->GetProductInfo();
    // One character less than the buffer size, because the last byte is given up to the
    // terminator.
    EXPECT_EQ(std::string(info->GetName()), std::string(kFixtureProductTextSize - 1, 'G'));
    EXPECT_EQ(std::string(info->GetVendor()), std::string(kFixtureProductTextSize - 1, 'V'));
    EXPECT_EQ(info->GetCategory(), 14);
    EXPECT_EQ(std::string(loaded.Processor().GetProcessInfo().GetInputs().GetAt(0).GetName()),
              std::string(63, 'L'));
    EXPECT_EQ(loaded.plugin->GetPresets().GetCount(), 0);

    CMemDataObject record;
    // The result is left unchecked because this effect makes SerializeTo answer false over its
    // chunk; the program name is written all the same.
    loaded.plugin->SerializeTo(record);
    char* name = nullptr;
    ASSERT_TRUE(record.ReadString("programName", name));
    // ReadString allocates the text, and the caller takes it over.
    std::unique_ptr<char[]> owned(name);
    EXPECT_EQ(std::string(name), std::string(kFixtureProgramNameSize - 1, 'P'));
}

TEST(VSTPluginAdapter, OffersOnePresetPerProgram)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    auto& presets = loaded.plugin->GetPresets();
    ASSERT_EQ(presets.GetCount(), kFixturePrograms);
    EXPECT_STREQ(presets.GetAt(0).GetName(), "First");
    EXPECT_STREQ(presets.GetAt(1).GetName(), "Second");
    EXPECT_TRUE(presets.GetAt(1).Load());
    EXPECT_EQ(loaded.Probe().program, 1);
    // The program number travels in the value argument of effSetProgram.
    EXPECT_EQ(FindLastFixtureCall(loaded.Probe(), effSetProgram)->value, 1);

    // Names are asked each time: a renamed program shows its new name.
    std::strcpy(loaded.Probe().programNames[1], "Renamed");
    EXPECT_STREQ(presets.GetAt(1).GetName(), "Renamed");

    // Taken before the refused loads and compared after them, so it shows that none of them
    // reached the effect. The indices tried are one past the last program and -1, and a default
    // preset has no effect at all.
    const int sent = CountFixtureCalls(loaded.Probe(), effSetProgram);
    EXPECT_FALSE(Velto::Audio::VSTHost::CVSTPreset(kFixturePrograms, loaded.Effect()).Load());
    EXPECT_FALSE(Velto::Audio::VSTHost::CVSTPreset(-1, loaded.Effect()).Load());
    EXPECT_FALSE(Velto::Audio::VSTHost::CVSTPreset().Load());
    EXPECT_STREQ(Velto::Audio::VSTHost::CVSTPreset().GetName(), "");
    EXPECT_EQ(CountFixtureCalls(loaded.Probe(), effSetProgram), sent);

    SLoaded latent = LoadFixture("VST2FixtureLatent.so");
    ASSERT_TRUE(latent);
    EXPECT_EQ(latent.plugin->GetPresets().GetCount(), 0);
}

TEST(VSTPluginAdapter, WritesParametersInOrder)
{
    SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(loaded);
    loaded.Processor().SetBypass(true);
    // 0.125 is exact in single precision, so it can be compared with == after passing through the
    // effect's float.
    loaded.Processor().GetParams().GetAt(2).SetValue(0.125);
    // Selecting program 1 is what makes programNumber 1 in the record.
    loaded.plugin->GetPresets().GetAt(1).Load();

    CKeyOrderStream record;
    EXPECT_TRUE(loaded.plugin->SerializeTo(record));
    // The exact order is checked, with the version and the effect's identity ahead of the values
    // and the program last. Parameter keys are p followed by the index.
    EXPECT_EQ(record.keys, (std::vector<std::string>{"version", "bypassed", "uniqueID", "p0", "p1", "p2",
                                                     "programNumber", "programName"}));
    std::int32_t value = 0;
    bool bypassed = false;
    double p2 = 0.0;
    EXPECT_TRUE(record.ReadInt("version", value) && value == 2);
    EXPECT_TRUE(record.ReadBool("bypassed", bypassed) && bypassed);
    EXPECT_TRUE(record.ReadInt("uniqueID", value) && value == kFixtureEffectID);
    EXPECT_TRUE(record.ReadDouble("p2", p2) && p2 == 0.125);
    EXPECT_TRUE(record.ReadInt("programNumber", value) && value == 1);
}

TEST(VSTPluginAdapter, WritesAChunkForEffectsThatKeepOne)
{
    SLoaded loaded = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(loaded);
    CKeyOrderStream record;
    EXPECT_TRUE(loaded.plugin->SerializeTo(record));
    // The single chunk key takes the place of p0, p1 and so on; the keys around it are the same.
    EXPECT_EQ(record.keys, (std::vector<std::string>{"version", "bypassed", "uniqueID", "chunk",
                                                     "programNumber", "programName"}));
    // Index 0 asks for the whole bank, which matches how a version 2 record's chunk is applied on
    // restore.
    EXPECT_EQ(FindLastFixtureCall(loaded.Probe(), effGetChunk)->index, 0);
    unsigned char* data = nullptr;
    std::int32_t length = 0;
    ASSERT_TRUE(record.ReadData("chunk", data, length));
    // Takes over the buffer before the next assertion, which could leave the test early.
    std::unique_ptr<unsigned char[]> chunk(data);
    ASSERT_EQ(length, static_cast<std::int32_t>(sizeof(loaded.Probe().chunk)));
    EXPECT_EQ(std::memcmp(data, "TFXC", 4), 0);
}

// A size without data is a failure to capture the state, and writes no chunk.
TEST(VSTPluginAdapter, RefusesAChunkSizeWithoutData)
{
    SLoaded loaded = LoadFixture("VST2FixtureGarbage.so");
    ASSERT_TRUE(loaded);
    CKeyOrderStream record;
    // The failure does not end the writing: the chunk key is left out, but the program name after
    // it is still there.
    EXPECT_FALSE(loaded.plugin->SerializeTo(record));
    EXPECT_FALSE(record.HasValue("chunk"));
    EXPECT_TRUE(record.HasValue("programName"));
}

TEST(VSTPluginAdapter, RestoresParametersIntoASecondInstance)
{
    SLoaded first = LoadFixture("VST2FixtureEffect.so");
    SLoaded second = LoadFixture("VST2FixtureEffect.so");
    ASSERT_TRUE(first && second);
    first.Processor().GetParams().GetAt(0).SetValue(0.9);
    first.Processor().GetParams().GetAt(2).SetValue(0.4);
    first.plugin->GetPresets().GetAt(1).Load();
    // Renamed in the first instance only, so the second can get this name only from the record.
    std::strcpy(first.Probe().programNames[1], "Kept");
    first.Processor().SetBypass(true);

    CMemDataObject record;
    ASSERT_TRUE(first.plugin->SerializeTo(record));
    CCounter changed;
    // Listens to parameter 1, which the first instance never changed. Its stored value equals the
    // one already in the second instance, so it is sent to the effect but must not be reported.
    second.Processor().GetParams().GetAt(1).GetValueChangedEvent().AddListener(changed);
    EXPECT_TRUE(second.plugin->DeSerializeFrom(record));

    for (int i = 0; i < kFixtureParams; ++i)
        EXPECT_EQ(second.Probe().params[i], first.Probe().params[i]) << i;
    // Every stored value reaches the effect; only changed ones are reported.
    EXPECT_EQ(second.Probe().setParameterCalls, kFixtureParams);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(second.Probe().program, 1);
    EXPECT_STREQ(second.Probe().programNames[1], "Kept");
    EXPECT_TRUE(second.Processor().IsBypassed());
    EXPECT_EQ(second.adapter->GetStateVersion(), 2);
    second.Processor().GetParams().GetAt(1).GetValueChangedEvent().DetachListener(&changed);
}

TEST(VSTPluginAdapter, RestoresAChunkIntoASecondInstance)
{
    SLoaded first = LoadFixture("VST2FixtureChunk.so");
    SLoaded second = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(first && second);
    // Set straight in the fixture, past the parameter list, so the chunk is what has to carry
    // them.
    first.Probe().params[0] = 0.875f;
    first.Probe().params[1] = 0.125f;
    CMemDataObject record;
    ASSERT_TRUE(first.plugin->SerializeTo(record));
    ASSERT_TRUE(second.plugin->DeSerializeFrom(record));
    EXPECT_EQ(second.Probe().chunkIndexSet, 0) << "a bank chunk";
    EXPECT_EQ(second.Probe().chunkSizeSet, static_cast<VstIntPtr>(sizeof(first.Probe().chunk)));

    // Saves the restored instance again. Equal chunks, byte for byte, show that nothing was lost
    // on the way through the second effect.
    CMemDataObject again;
    ASSERT_TRUE(second.plugin->SerializeTo(again));
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    std::int32_t lengthA = 0, lengthB = 0;
    ASSERT_TRUE(record.ReadData("chunk", a, lengthA));
    ASSERT_TRUE(again.ReadData("chunk", b, lengthB));
    std::unique_ptr<unsigned char[]> ownedA(a), ownedB(b);
    ASSERT_EQ(lengthA, lengthB);
    EXPECT_EQ(std::memcmp(a, b, static_cast<std::size_t>(lengthA)), 0);
}

TEST(VSTPluginAdapter, AppliesAnOldRecordsChunkAsAProgramChunk)
{
    SLoaded loaded = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(loaded);
    // No version key is written, so the record counts as version 1. Its chunk is then applied with
    // index 1, as a single program, and the program number and name are not sent.
    CMemDataObject record;
    record.WriteBool("bypassed", false);
    record.WriteInt("uniqueID", kFixtureChunkID);
    // Only the first four bytes are given; the other twelve are zero.
    const unsigned char chunk[16] = {'T', 'F', 'X', 'C'};
    record.WriteData("chunk", chunk, sizeof(chunk));
    record.WriteInt("programNumber", 1);
    record.WriteString("programName", "Ignored");
    EXPECT_TRUE(loaded.plugin->DeSerializeFrom(record));
    EXPECT_EQ(loaded.adapter->GetStateVersion(), 1);
    EXPECT_EQ(loaded.Probe().chunkIndexSet, 1);
    EXPECT_EQ(CountFixtureCalls(loaded.Probe(), effSetProgram), 0);
    EXPECT_EQ(CountFixtureCalls(loaded.Probe(), effSetProgramName), 0);

    // An empty chunk is not sent.
    record.WriteInt("version", 2);
    record.WriteData("chunk", chunk, 0);
    // Set back to -1 so that a chunk sent now would be visible. Without this the 1 from the first
    // restore would remain.
    loaded.Probe().chunkIndexSet = -1;
    loaded.plugin->DeSerializeFrom(record);
    EXPECT_EQ(loaded.Probe().chunkIndexSet, -1);
}

// The identity is checked first: a record of another effect changes nothing at all.
TEST(VSTPluginAdapter, RefusesARecordOfAnotherEffectWhole)
{
    SLoaded loaded = LoadFixture("VST2FixtureChunk.so");
    ASSERT_TRUE(loaded);
    CMemDataObject record;
    // Differs from the adapter's initial state version of 2, so the last check can tell whether
    // the refused record's version was adopted. The bypass flag is set to true for the same
    // reason.
    record.WriteInt("version", 1);
    record.WriteBool("bypassed", true);
    record.WriteInt("uniqueID", kFixtureEffectID);
    const unsigned char chunk[32] = {'T', 'F', 'X', 'C', 1, 2, 3};
    record.WriteData("chunk", chunk, sizeof(chunk));
    record.WriteInt("programNumber", 1);
    record.WriteString("programName", "Foreign");
    // The total is compared rather than single opcodes, so even a harmless query to the effect
    // would fail the test.
    const int callsBefore = loaded.Probe().callCount;

    EXPECT_FALSE(loaded.plugin->DeSerializeFrom(record));
    EXPECT_EQ(loaded.Probe().callCount, callsBefore) << "nothing sent to the effect";
    EXPECT_EQ(loaded.Probe().chunkIndexSet, -1);
    EXPECT_FALSE(loaded.Processor().IsBypassed());
    EXPECT_EQ(loaded.adapter->GetStateVersion(), 2);
}

TEST(VSTPluginAdapter, ReportsIncompleteRecordsUnlessIncremental)
{
    const struct
    {
        bool incremental;
        bool withUniqueID;
        bool withVersion;
        // A missing uniqueID makes a complete record answer false, yet the rest of it is still
        // applied, as the checks at the end of the loop show. A missing version means version 1 in
        // a complete record, but in an incremental one it means unchanged, so the adapter stays at
        // 2.
        bool answer;
        std::int32_t version;
    } cases[] = {{false, true, true, true, 2},
                 {false, false, true, false, 2},
                 {false, true, false, true, 1},
                 {true, false, true, true, 2},
                 {true, true, false, true, 2}};
    for (const auto& c : cases)
    {
        SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
        ASSERT_TRUE(loaded);
        std::unique_ptr<CMemDataObject> record =
            c.incremental ? std::make_unique<CIncrementalStream>() : std::make_unique<CMemDataObject>();
        if (c.withVersion)
            record->WriteInt("version", 2);
        record->WriteBool("bypassed", true);
        if (c.withUniqueID)
            record->WriteInt("uniqueID", kFixtureEffectID);
        // 0.625 is exact as a float and so compares equal after the restore.
        for (const char* key : {"p0", "p1", "p2"})
            record->WriteDouble(key, 0.625);
        record->WriteInt("programNumber", 0);
        record->WriteString("programName", "Name");
        EXPECT_EQ(loaded.plugin->DeSerializeFrom(*record), c.answer)
            << c.incremental << c.withUniqueID << c.withVersion;
        EXPECT_EQ(loaded.adapter->GetStateVersion(), c.version);
        EXPECT_TRUE(loaded.Processor().IsBypassed());
        EXPECT_EQ(loaded.Probe().params[2], 0.625f);
    }
}

// A record as an object that writes it.
class CRecordWriter final : public Velto::Serialization::ISerialize
{
public:
    // Keeps a reference, not a copy, so the record must outlive the writer.
    explicit CRecordWriter(const CMemDataObject& record) : m_record(record) {}
    bool SerializeTo(Velto::Serialization::IWriteDataStream& stream) const override { return m_record.CopyTo(stream); }

private:
    const CMemDataObject& m_record;
};

// An effect that keeps its sound in a chunk and loads a program's own sound when the program is
// selected (as synthesizers with a bank do) comes back as it was saved, whichever program it was
// in and whichever the instance restored into is in: the same sound, program and record.
TEST(VSTPluginAdapter, AChunkStaysInForceWhicheverProgramTheRecordNames)
{
    struct SCase
    {
        const char* what;
        int selected;        // the program chosen before the save; -1: none
        bool tweaked;        // its sound changed after that
        // Differs from the program in the record in two of the cases, so that restoring has to
        // change the program and still keep the chunk's sound.
        int restoredFrom;    // the program the instance restored into is in
    };
    const SCase cases[] = {
        {"the sound it starts with", -1, false, 0},
        {"program 0, tweaked", 0, true, 0},
        {"program 2, tweaked", 2, true, 0},
        {"program 1 as it is, into an instance in program 2", 1, false, 2},
        {"program 0, tweaked, into an instance in program 1", 0, true, 1},
    };
    const auto sound = [](const SLoaded& loaded)
    {
        // Asks the effect itself rather than the host's parameter list, so this is the sound
        // actually in force.
        return std::vector<float>{loaded.Effect()->getParameter(loaded.Effect(), 0),
                                  loaded.Effect()->getParameter(loaded.Effect(), 1)};
    };
    const auto chunkOf = [](const CMemDataObject& record)
    {
        unsigned char* data = nullptr;
        std::int32_t length = 0;
        if (!record.ReadData("chunk", data, length))
            return std::string("(none)");
        const std::unique_ptr<unsigned char[]> owned(data);
        // Built with an explicit length because a chunk is binary and may contain zero bytes.
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SLoaded first = LoadFixture("VST2FixtureProgramChunk.so");
        SLoaded second = LoadFixture("VST2FixtureProgramChunk.so");
        ASSERT_TRUE(first && second);
        if (c.selected >= 0)
        {
            ASSERT_TRUE(first.plugin->GetPresets().GetAt(c.selected).Load());
        }
        if (c.tweaked)
        {
            // Changed after the preset was loaded: selecting a program loads its own sound and
            // would overwrite these two values.
            first.Effect()->setParameter(first.Effect(), 0, 0.5f);
            first.Effect()->setParameter(first.Effect(), 1, 0.25f);
        }
        ASSERT_TRUE(second.plugin->GetPresets().GetAt(c.restoredFrom).Load());
        CMemDataObject saved;
        ASSERT_TRUE(first.plugin->SerializeTo(saved));

        // Selecting the recorded program after applying the chunk would replace the saved sound
        // with the program's own. In the last case the second instance starts in program 1 and
        // must end in program 0, still with 0.5 and 0.25.
        EXPECT_TRUE(second.plugin->DeSerializeFrom(saved));
        EXPECT_EQ(sound(second), sound(first));
        EXPECT_EQ(Velto::Audio::VSTHost::Dispatch(second.Effect(), effGetProgram),
                  Velto::Audio::VSTHost::Dispatch(first.Effect(), effGetProgram));
        // Saving once more catches differences that the two parameters do not show: first the
        // chunk alone, then the record as a whole.
        CMemDataObject again;
        ASSERT_TRUE(second.plugin->SerializeTo(again));
        EXPECT_EQ(chunkOf(again), chunkOf(saved));
        EXPECT_TRUE(Velto::Serialization::CRecordKeyCopier::Matches(saved, CRecordWriter(again)))
            << "the record saved again is another";
    }
}

// Whatever a host did with it, an effect is suspended before it is closed.
TEST(VSTPluginAdapter, SuspendsAResumedEffectBeforeClosingIt)
{
    // The log belongs to the module, which stays loaded, so the reference remains valid after the
    // effects in the loop are gone.
    SVST2FixtureEntryLog& log = EntryLog("VST2FixtureEffect.so");
    for (const bool resumed : {true, false})
    {
        // Other tests in the same run also close this fixture's effects, so the count is compared
        // with its value at this point.
        const int closes = log.closes;
        {
            SLoaded loaded = LoadFixture("VST2FixtureEffect.so");
            ASSERT_TRUE(loaded);
            if (resumed)
                loaded.Processor().Init(48000.0, MakeSetup(256));
            // Confirms the starting point: Init resumes the effect, and without it the effect was
            // never started.
            ASSERT_EQ(loaded.Probe().started, resumed);
        }
        // Read after the inner scope, because the close happens when the loaded plug-in is
        // destroyed.
        EXPECT_EQ(log.closes, closes + 1);
        // Compared with 0 and not with an earlier value, so it also covers closes that the log
        // noted before this test.
        EXPECT_EQ(log.closedResumed, 0) << "closed while resumed";
    }
}

} // namespace
