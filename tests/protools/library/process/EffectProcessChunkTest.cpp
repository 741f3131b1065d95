#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/process/ChunkDataParser.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/util/ControlValues.h"
#include "support/RunProgram.h"

namespace
{

// A chunk record allocated for exactly the size it announces, so that ASan sees any read past it.
class CChunkRecord
{
public:
    // The size must cover at least the header, because fSize is written into the buffer at once.
    // Zeroing first means that header fields a test does not set read as zero.
    explicit CChunkRecord(std::size_t size) : m_bytes(std::make_unique<UInt8[]>(size)), m_size(size)
    {
        std::memset(m_bytes.get(), 0, size);
        Record()->fSize = static_cast<SInt32>(size);
    }
    // Delegates with header plus data as the size, so four data bytes give a record whose fSize is
    // 60.
    explicit CChunkRecord(const std::vector<UInt8>& data)
        : CChunkRecord(kFicPlugInChunkHeaderSize + data.size())
    {
        // An empty vector may return a null data(), which memcpy must not be given even for a
        // length of zero.
        if (!data.empty())
        {
            std::memcpy(m_bytes.get() + kFicPlugInChunkHeaderSize, data.data(), data.size());
        }
    }
    SFicPlugInChunk* Record() { return reinterpret_cast<SFicPlugInChunk*>(m_bytes.get()); }
    // The end is taken from fSize in the record, not from m_size, so fSize must lie between the
    // header size and the allocated size. With fSize 60 this returns the four bytes after the
    // 56-byte header.
    std::vector<UInt8> Data() const
    {
        const std::size_t size =
            static_cast<std::size_t>(reinterpret_cast<const SFicPlugInChunk*>(m_bytes.get())->fSize);
        return std::vector<UInt8>(m_bytes.get() + kFicPlugInChunkHeaderSize, m_bytes.get() + size);
    }
    UInt8* Bytes() { return m_bytes.get(); }
    std::size_t Size() const { return m_size; }

private:
    std::unique_ptr<UInt8[]> m_bytes;
    // The allocated size, which stays the same when a test overwrites fSize in the record.
    std::size_t m_size;
};

// Writes the parser into a block of exactly the size it announces, so a Write that produces more
// runs off the allocation. The result leaves out the header but keeps the marker.
std::vector<UInt8> ParserBytes(const ChunkDataParser& parser)
{
    CChunkRecord record(static_cast<std::size_t>(parser.GetRecordSize()));
    parser.Write(record.Record());
    EXPECT_EQ(record.Record()->fSize, parser.GetRecordSize());
    return record.Data();
}

// The eight bytes Python's struct module gives for a big-endian double, run as a program.
std::vector<UInt8> PythonBigEndianDouble(double value)
{
    // Must be a writable array, since mkstemp puts the chosen name into it in place.
    char path[] = "/tmp/elckdoubleXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
    {
        return {};
    }
    // Only the unique name is needed from here on; Python opens the path itself and overwrites the
    // empty file.
    close(fd);
    char text[64];
    // Seventeen significant digits are enough for any finite double to survive the trip through
    // text unchanged, so Python packs the very same value.
    std::snprintf(text, sizeof text, "%.17g", value);
    const int code = Velto::Tests::RunProgram(
        {"/usr/bin/python3", "-c",
         "import struct,sys; open(sys.argv[1],'wb').write(struct.pack('>d', float(sys.argv[2])))", path,
         text});
    std::ifstream in(path, std::ios::binary);
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // An empty result stands for any failure, and the caller's check for eight bytes turns it into
    // a test failure.
    return code == 0 ? bytes : std::vector<UInt8>{};
}

TEST(ChunkDataParserTest, EntriesAreWrittenByteForByte)
{
    // These four bytes come before the entries in every case, so a parser with nothing added still
    // has a record of 60 bytes.
    const std::vector<UInt8> marker = {1, 1, 1, 1};
    // An entry is a kind letter, an underscore, the key and a zero byte, padded with zeros to a
    // multiple of four, followed by the big-endian value. Key "ab" takes 2 + 2 + 1 = 5 bytes and
    // is padded to 8, while "x" takes 4 and "Level" takes 8 and need no padding. A short fills two
    // bytes and is followed by two zero bytes, so the next entry stays aligned.
    struct SCase
    {
        const char* what;
        std::function<void(ChunkDataParser&)> add;
        std::vector<UInt8> entry;
    } cases[] = {
        {"nothing", [](ChunkDataParser&) {}, {}},
        {"a double",
         [](ChunkDataParser& p) { p.AddDouble("Gain", 0.5); },
         {0x64, 0x5F, 0x47, 0x61, 0x69, 0x6E, 0, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"a long",
         [](ChunkDataParser& p) { p.AddLong("Mode", 3); },
         {0x6C, 0x5F, 0x4D, 0x6F, 0x64, 0x65, 0, 0, 0, 0, 0, 3}},
        {"a negative long",
         [](ChunkDataParser& p) { p.AddLong("Mode", -2); },
         {0x6C, 0x5F, 0x4D, 0x6F, 0x64, 0x65, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"a short",
         [](ChunkDataParser& p) { p.AddShort("ab", -3); },
         {0x73, 0x5F, 'a', 'b', 0, 0, 0, 0, 0xFF, 0xFD, 0, 0}},
        {"float bits",
         [](ChunkDataParser& p) { p.AddFloat("x", 0x3F800000u); },
         {0x66, 0x5F, 'x', 0, 0x3F, 0x80, 0, 0}},
        {"a longer key",
         [](ChunkDataParser& p) { p.AddLong("Level", 1); },
         {0x6C, 0x5F, 'L', 'e', 'v', 'e', 'l', 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        ChunkDataParser parser;
        c.add(parser);
        std::vector<UInt8> expected = marker;
        expected.insert(expected.end(), c.entry.begin(), c.entry.end());
        EXPECT_EQ(ParserBytes(parser), expected) << c.what;
        EXPECT_EQ(parser.GetRecordSize(), static_cast<SInt32>(56 + expected.size())) << c.what;
    }
}

TEST(ChunkDataParserTest, DoublesMatchPythonsBigEndianPacking)
{
    // Comparing bytes rather than numbers is what tells -0.0 from 0.0, which are equal as doubles.
    const double values[] = {0.5, -1.0, 0.1, 1e300, -2.5e-308, 440.0, 0.0, -0.0, 1.0 / 3.0};
    for (double value : values)
    {
        const std::vector<UInt8> python = PythonBigEndianDouble(value);
        ASSERT_EQ(python.size(), 8u) << "python3 must run: " << value;
        ChunkDataParser parser;
        parser.AddDouble("Gain", value);
        const std::vector<UInt8> bytes = ParserBytes(parser);
        ASSERT_EQ(bytes.size(), 20u);
        // The value starts after 4 marker bytes and 8 bytes of padded key text, which leaves the
        // last 8 of the 20.
        EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 12, bytes.end()), python) << value;
    }
}

TEST(ChunkDataParserTest, RoundTripAndTheWrappingSearch)
{
    ChunkDataParser written;
    written.AddDouble("Gain", -12.25);
    written.AddLong("Mode", 7);
    written.AddShort("Shrt", -300);
    written.AddFloat("Flot", 0xC0490FDBu);
    CChunkRecord record(static_cast<std::size_t>(written.GetRecordSize()));
    written.Write(record.Record());
    // The version is kept in the header, outside what Data() returns, so it does not disturb the
    // byte comparison at the end of the test.
    record.Record()->fVersion = 42;

    ChunkDataParser read;
    ASSERT_EQ(read.Parse(record.Record()), 0);
    EXPECT_EQ(read.GetHeaderValue(), 42);
    EXPECT_EQ(read.GetCount(), 4);
    // Asked in another order than written: the search wraps around.
    SInt32 mode = 0;
    UInt32 bits = 0;
    SInt16 shortValue = 0;
    double gain = 0;
    // The entries lie in the order Gain 0, Mode 1, Shrt 2, Flot 3. Mode and Flot are found going
    // forward, Gain only by wrapping from 3 to 0, and Shrt by going forward again.
    EXPECT_TRUE(read.GetLong("Mode", &mode));
    EXPECT_TRUE(read.GetFloat("Flot", &bits));
    EXPECT_TRUE(read.GetDouble("Gain", &gain));
    EXPECT_TRUE(read.GetShort("Shrt", &shortValue));
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(bits, 0xC0490FDBu);
    EXPECT_EQ(gain, -12.25);
    EXPECT_EQ(shortValue, -300);
    // A kind that does not match is not an answer.
    EXPECT_FALSE(read.GetLong("Gain", &mode));
    EXPECT_EQ(read.Find("None"), -1);
    EXPECT_EQ(ParserBytes(read), ParserBytes(written));
}

// Find starts one past the entry it last found, wraps at the end and looks at that last entry last
// of all. With K, x, K, y the first search gives 0, the second looks at 1 and stops at 2, and the
// third looks at 3 and wraps to 0. This lets duplicate keys be visited in turn, while a unique key
// is found again however often it is asked for.
TEST(ChunkDataParserTest, TheSearchGoesOnAfterTheLastFindAndWrapsUpToIt)
{
    struct SStep
    {
        const char* key;
        // Index the search must return, or -1 when no entry has the key.
        SInt32 found;
    };
    struct SCase
    {
        const char* what;
        std::vector<const char*> keys;
        std::vector<SStep> steps;
    } cases[] = {
        {"in order", {"A", "B", "C"}, {{"A", 0}, {"B", 1}, {"C", 2}}},
        {"backwards: each search wraps", {"A", "B", "C"}, {{"C", 2}, {"B", 1}, {"A", 0}}},
        {"the same key twice is the key at the cursor", {"A", "B", "C"}, {{"B", 1}, {"B", 1}, {"B", 1}}},
        {"the key at the cursor after a wrap", {"A", "B", "C", "D"}, {{"C", 2}, {"A", 0}, {"A", 0}}},
        {"a duplicate key: the next one after the cursor, then around",
         {"K", "x", "K", "y"},
         {{"K", 0}, {"K", 2}, {"K", 0}}},
        {"from the last key the search starts at the first", {"A", "B", "A"}, {{"A", 0}, {"B", 1}, {"A", 2}, {"A", 0}}},
        {"a miss keeps the cursor", {"K", "K"}, {{"K", 0}, {"Z", -1}, {"K", 1}}},
        {"a one-key list", {"A"}, {{"A", 0}, {"A", 0}, {"B", -1}}},
        {"an empty list", {}, {{"A", -1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ChunkDataParser parser;
        for (const char* key : c.keys)
        {
            // The search goes by key alone, so the stored value does not matter here.
            parser.AddLong(key, 0);
        }
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            EXPECT_EQ(parser.Find(c.steps[i].key), c.steps[i].found) << "step " << i << ": " << c.steps[i].key;
        }
    }
}

TEST(ChunkDataParserTest, RecordsThatDoNotHoldTogetherAreRefusedOrReadAsEmpty)
{
    // Two outcomes are kept apart: data without the marker, or with nothing after it, is accepted
    // as zero entries, while a marker followed by a broken entry is an error. In the padding case
    // "l_abc" and its zero byte take 6 bytes and need 8, but the data ends there. An unknown kind
    // has no known value size, so just its padded text is stepped over and the 'b' entry behind it
    // is still counted.
    struct SCase
    {
        const char* what;
        std::vector<UInt8> data;
        SInt32 result;
        SInt32 count;
    } cases[] = {
        {"no data", {}, 0, 0},
        {"the marker alone", {1, 1, 1, 1}, 0, 0},
        {"no marker", {1, 1, 1, 2, 'l', '_', 'a', 0, 0, 0, 0, 1}, 0, 0},
        {"a text without its zero byte",
         {1, 1, 1, 1, 'l', '_', 'a', 'b'},
         ChunkDataParser::kErrMalformedChunk,
         0},
        {"a value cut short",
         {1, 1, 1, 1, 'd', '_', 'a', 0, 0x3F, 0xE0, 0, 0},
         ChunkDataParser::kErrMalformedChunk,
         0},
        {"padding past the end",
         {1, 1, 1, 1, 'l', '_', 'a', 'b', 'c', 0},
         ChunkDataParser::kErrMalformedChunk,
         0},
        {"an unknown kind is skipped", {1, 1, 1, 1, 'q', '_', 'a', 0, 'l', '_', 'b', 0, 0, 0, 0, 9}, 0, 1},
    };
    for (const auto& c : cases)
    {
        CChunkRecord record(c.data);
        ChunkDataParser parser;
        EXPECT_EQ(parser.Parse(record.Record()), c.result) << c.what;
        EXPECT_EQ(parser.GetCount(), c.count) << c.what;
    }
    // All of these announce less than the 56-byte header. The block itself is a full header, so
    // reading fSize is valid. The smallest SInt32 is included because taking the header size from
    // it before the range check would not fit in an SInt32.
    for (SInt32 size : {0, -1, 55, std::numeric_limits<SInt32>::min()})
    {
        CChunkRecord record(kFicPlugInChunkHeaderSize);
        record.Record()->fSize = size;
        ChunkDataParser parser;
        EXPECT_EQ(parser.Parse(record.Record()), ChunkDataParser::kErrMalformedChunk) << size;
    }
}

// An effect process with a continuous control 'Gain' (thousandths), a discrete control 'Mode'
// (0..5) and an on/off bypass 'bypa' as control 1.
class CChunkEffectProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    // Controls are numbered from 1 in the order they are added, and the tests rely on that: bypass
    // 1, Gain 2, Mode 3. The same order decides that Gain comes before Mode in the saved bytes.
    CChunkEffectProcess()
    {
        AddControl(new CPluginControl_OnOff(FourChars("bypa"), "Bypass", 0, 1, nullptr, nullptr));
        AddControl(new CMilliControl(FourChars("Gain"), "Gain", -10.0, 10.0, 0.0, 0, nullptr, nullptr));
        AddControl(new CPluginControl_Discrete(FourChars("Mode"), "Mode", 0, 5, 0, 0));
        SetBypassControl(1);
    }
    // Notes each call before passing it on, so a test can show that a refused chunk set no control
    // at all, not even to the value it already had.
    SInt32 SetControlValue(SInt32 index, SInt32 value) override
    {
        sets.emplace_back(index, value);
        return CEffectProcess::SetControlValue(index, value);
    }
    std::vector<std::pair<SInt32, SInt32>> sets;
};

class EffectProcessChunkTest : public ::testing::Test
{
protected:
    void SetUp() override { m_process.Initialize(); }
    void TearDown() override { m_process.Shutdown(); }

    // Follows the order a host needs: ask for the size, allocate that much, then have the chunk
    // filled in. The ID is put into the record because CompareChunk takes no separate ID argument.
    // The record is moved out, as its buffer has a single owner.
    CChunkRecord Saved()
    {
        SInt32 size = 0;
        EXPECT_EQ(m_process.GetChunkSize(CEffectProcess::kControlsChunkID, &size), 0);
        CChunkRecord record(static_cast<std::size_t>(size));
        EXPECT_EQ(m_process.GetChunk(CEffectProcess::kControlsChunkID, record.Record()), 0);
        record.Record()->fChunkID = CEffectProcess::kControlsChunkID;
        return record;
    }
    // Takes the raw control value. For Gain that is thousandths, so 500 means 0.5; discrete
    // controls need LongToControlValue first.
    void Set(SInt32 index, SInt32 value) { m_process.GetControl(index)->SetValue(value); }
    SInt32 Value(SInt32 index) { return m_process.GetControl(index)->GetValue(); }

    // Declared before the process so that it is constructed first and destroyed last.
    ProToolsStandIn::CProToolsHost m_host;
    CChunkEffectProcess m_process;
};

TEST_F(EffectProcessChunkTest, TheControlsAreWrittenAndRestored)
{
    Set(2, 500);                         // Gain 0.5
    Set(3, LongToControlValue(3, 0, 5)); // Mode 3
    Set(1, LongToControlValue(1, 0, 1)); // bypassed: not written
    CChunkRecord record = Saved();
    // The chunk holds real values, not raw control values: Gain 500 is stored as the double 0.5
    // and Mode as the long 3. The marker takes 4 bytes, Gain 8 + 8 and Mode 8 + 4, 32 in all, with
    // nothing for the bypass.
    const std::vector<UInt8> expected = {1,    1,    1,    1,    0x64, 0x5F, 0x47, 0x61, 0x69, 0x6E, 0,
                                         0,    0x3F, 0xE0, 0,    0,    0,    0,    0,    0,    0x6C, 0x5F,
                                         0x4D, 0x6F, 0x64, 0x65, 0,    0,    0,    0,    0,    3};
    EXPECT_EQ(record.Data(), expected);
    EXPECT_EQ(record.Record()->fSize, 56 + 32);

    UInt8 equal = 0;
    EXPECT_EQ(m_process.CompareChunk(record.Record(), &equal), 0);
    EXPECT_EQ(equal, 1);

    // Moves every control away from the saved state, the bypass included, so that each later check
    // can tell a restored value from one that was left alone.
    Set(2, -7000);
    Set(3, LongToControlValue(1, 0, 5));
    Set(1, LongToControlValue(0, 0, 1));
    EXPECT_EQ(m_process.CompareChunk(record.Record(), &equal), 0);
    EXPECT_EQ(equal, 0);

    EXPECT_EQ(m_process.SetChunk(CEffectProcess::kControlsChunkID, record.Record()), 0);
    EXPECT_EQ(Value(2), 500);
    EXPECT_EQ(Value(3), LongToControlValue(3, 0, 5));
    EXPECT_EQ(Value(1), LongToControlValue(0, 0, 1)) << "the bypass is not restored";
    EXPECT_EQ(m_process.CompareChunk(record.Record(), &equal), 0);
    EXPECT_EQ(equal, 1);
}

TEST_F(EffectProcessChunkTest, ARefusedChunkChangesNothing)
{
    Set(2, 1500);
    CChunkRecord record = Saved();
    // The Mode entry's value runs past the data.
    record.Record()->fSize -= 2;
    Set(2, 250);
    m_process.sets.clear();
    EXPECT_EQ(m_process.SetChunk(CEffectProcess::kControlsChunkID, record.Record()),
              ChunkDataParser::kErrMalformedChunk);
    EXPECT_EQ(Value(2), 250);
    EXPECT_TRUE(m_process.sets.empty());
    // Smaller than the header itself, so it is refused before any entry is looked at.
    record.Record()->fSize = 12;
    EXPECT_EQ(m_process.SetChunk(CEffectProcess::kControlsChunkID, record.Record()),
              ChunkDataParser::kErrMalformedChunk);
    EXPECT_EQ(Value(2), 250);
}

TEST_F(EffectProcessChunkTest, MutatedChunksAreNeverReadPastTheirSize)
{
    Set(2, 1234);
    Set(3, LongToControlValue(4, 0, 5));
    CChunkRecord original = Saved();
    // A fixed seed gives the same mutations on every run, so a failure can be reproduced.
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round)
    {
        // Cut to any length of data, then flip a few bytes of what is left.
        const std::size_t dataSize = original.Size() - kFicPlugInChunkHeaderSize;
        // The + 1 lets the full length come up as well as zero; with 32 data bytes, kept ranges
        // from 0 to 32.
        const std::size_t kept = random() % (dataSize + 1);
        // A new block of just the kept size is needed each round. Lowering fSize in the original
        // would leave valid memory behind the end, and an overread would go unnoticed.
        CChunkRecord record(kFicPlugInChunkHeaderSize + kept);
        if (kept > 0)
        {
            std::memcpy(record.Bytes() + kFicPlugInChunkHeaderSize,
                        original.Bytes() + kFicPlugInChunkHeaderSize, kept);
        }
        record.Record()->fChunkID = CEffectProcess::kControlsChunkID;
        // Overwrites up to three bytes. The test on kept also protects the modulo below from
        // dividing by zero.
        for (int flips = static_cast<int>(random() % 4); flips > 0 && kept > 0; --flips)
        {
            record.Bytes()[kFicPlugInChunkHeaderSize + random() % kept] = static_cast<UInt8>(random());
        }
        UInt8 equal = 0;
        const SInt32 compared = m_process.CompareChunk(record.Record(), &equal);
        // Damage may leave a chunk that still parses, so both results are allowed, but no other
        // code is. The controls are not reset between rounds, so each round starts from what the
        // last one restored.
        EXPECT_TRUE(compared == 0 || compared == ChunkDataParser::kErrMalformedChunk);
        const SInt32 restored = m_process.SetChunk(CEffectProcess::kControlsChunkID, record.Record());
        EXPECT_TRUE(restored == 0 || restored == ChunkDataParser::kErrMalformedChunk);
    }
}

TEST_F(EffectProcessChunkTest, ChunkListAndNames)
{
    // The given size is the data alone; GetChunkSize adds the header, so 100 becomes 156. The
    // added chunk is listed after the controls chunk, as number 2.
    m_process.AddChunk(FourChars("xtra"), "A name much longer than the host's thirty-one characters", 100);
    SInt32 count = 0;
    EXPECT_EQ(m_process.GetNumChunks(&count), 0);
    EXPECT_EQ(count, 2);
    UInt32 id = 0;
    EXPECT_EQ(m_process.GetChunkID(1, &id), 0);
    EXPECT_EQ(id, CEffectProcess::kControlsChunkID);
    EXPECT_EQ(m_process.GetChunkID(2, &id), 0);
    EXPECT_EQ(id, FourChars("xtra"));
    // Chunk numbers run from 1 to the count, so 0, a negative number and count + 1 must all fail.
    // The ID is still overwritten on failure and does not keep the one from the call before.
    for (SInt32 index : {0, -1, 3})
    {
        EXPECT_EQ(m_process.GetChunkID(index, &id), -7157) << index;
        EXPECT_EQ(id, 0x20202020u);
    }
    SInt32 size = 0;
    EXPECT_EQ(m_process.GetChunkSize(FourChars("xtra"), &size), 0);
    EXPECT_EQ(size, 156);
    EXPECT_EQ(m_process.GetChunkSize(FourChars("none"), &size), -7157);
    // Having a listed name and size is not enough for GetChunk: this process supplies no contents
    // for the added chunk, so the call fails even though GetChunkSize succeeds.
    EXPECT_EQ(m_process.GetChunk(FourChars("xtra"), nullptr), -7157);

    // A Pascal string: one length byte and up to 31 characters, with the longer name cut to fit.
    // Filling the buffer first keeps leftover zeros from passing for written output.
    UInt8 name[32];
    std::memset(name, 0xEE, sizeof name);
    EXPECT_EQ(m_process.GetChunkName(FourChars("xtra"), name), 0);
    EXPECT_EQ(name[0], 31);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name) + 1, 31), "A name much longer than the hos");
    EXPECT_EQ(m_process.GetChunkName(CEffectProcess::kControlsChunkID, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name) + 1, name[0]), "Complete Controls State");
    name[0] = 99;
    EXPECT_EQ(m_process.GetChunkName(FourChars("none"), name), 0);
    EXPECT_EQ(name[0], 99) << "an unknown ID leaves the buffer alone";
}

// A bypass control of either kind as control 1 and a 'Gain' (thousandths) as control 2.
class CBypassAndGainProcess : public CEffectProcess
{
public:
    // The flag picks the control type, and with it how the bypass is stored: as a double when
    // continuous, as a long when on/off.
    explicit CBypassAndGainProcess(bool continuousBypass)
    {
        if (continuousBypass)
        {
            AddControl(new CMilliControl(FourChars("bypa"), "Bypass", 0.0, 1.0, 0.0, 0, nullptr, nullptr));
        }
        else
        {
            AddControl(new CPluginControl_OnOff(FourChars("bypa"), "Bypass", 0, 1, nullptr, nullptr));
        }
        AddControl(new CMilliControl(FourChars("Gain"), "Gain", -10.0, 10.0, 0.0, 0, nullptr, nullptr));
        SetBypassControl(1);
    }
    IProcessView* CreateView() override { return new CBlankProcessView(); }
};

// The stored chunk is built by hand with a bypass entry, because a process with an on/off bypass
// would not write one. It checks that the entry is ignored on reading for both kinds of control.
TEST(EffectProcessBypassChunkTest, AChunkThatCarriesTheBypassNeverRestoresOrComparesIt)
{
    for (const bool continuous : {false, true})
    {
        SCOPED_TRACE(continuous ? "continuous bypass" : "on/off bypass");
        ProToolsStandIn::CProToolsHost host;
        CBypassAndGainProcess process(continuous);
        process.Initialize();
        const SInt32 bypassOff = process.GetControl(1)->GetValue();
        const SInt32 bypassOn = continuous ? 1000 : LongToControlValue(1, 0, 1);
        // If the two values were the same, the later check that the bypass stayed off would prove
        // nothing.
        ASSERT_NE(bypassOn, bypassOff);

        // Another session's chunk: bypassed, gain 0.75.
        ChunkDataParser stored;
        if (continuous)
        {
            stored.AddDouble("bypa", 1.0);
        }
        else
        {
            stored.AddLong("bypa", 1);
        }
        stored.AddDouble("Gain", 0.75);
        CChunkRecord record(static_cast<std::size_t>(stored.GetRecordSize()));
        stored.Write(record.Record());
        record.Record()->fChunkID = CEffectProcess::kControlsChunkID;

        // Starts at neither 0 nor 1, so the check fails if CompareChunk does not write its answer.
        UInt8 equal = 9;
        EXPECT_EQ(process.CompareChunk(record.Record(), &equal), 0);
        EXPECT_EQ(equal, 0) << "the gain differs";
        process.GetControl(2)->SetValue(750);
        EXPECT_EQ(process.CompareChunk(record.Record(), &equal), 0);
        EXPECT_EQ(equal, 1) << "only the bypass differs";

        process.GetControl(2)->SetValue(0);
        EXPECT_EQ(process.SetChunk(CEffectProcess::kControlsChunkID, record.Record()), 0);
        EXPECT_EQ(process.GetControl(2)->GetValue(), 750);
        EXPECT_EQ(process.GetControl(1)->GetValue(), bypassOff);

        // Only an on/off bypass is left out of what is written.
        SInt32 size = 0;
        EXPECT_EQ(process.GetChunkSize(CEffectProcess::kControlsChunkID, &size), 0);
        // Header 56, marker 4 and Gain 16 make 76. A continuous bypass adds another 16-byte double
        // entry for 92, although that entry is ignored when the chunk is read back.
        EXPECT_EQ(size, 56 + 4 + 16 + (continuous ? 16 : 0));
        process.Shutdown();
    }
}

// Only the bypass: the controls chunk is the marker alone, and hidden.
class CBypassOnlyProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    CBypassOnlyProcess()
    {
        AddControl(new CPluginControl_OnOff(FourChars("bypa"), "Bypass", 0, 1, nullptr, nullptr));
        SetBypassControl(1);
        AddChunk(FourChars("adpt"), "Adapter", 8);
    }
};

// Hidden means left out of the list, not gone: asking by ID still gives 56 + 4 = 60 bytes. The
// count and the numbering skip it, so the added chunk moves up to number 1.
TEST(EffectProcessChunkListTest, AProcessWithoutChunkControlsHidesTheControlsChunk)
{
    ProToolsStandIn::CProToolsHost host;
    CBypassOnlyProcess process;
    process.Initialize();
    EXPECT_EQ(process.GetChunkControlCount(), 0);
    SInt32 size = 0;
    EXPECT_EQ(process.GetChunkSize(CEffectProcess::kControlsChunkID, &size), 0);
    EXPECT_EQ(size, 60);
    SInt32 count = 0;
    process.GetNumChunks(&count);
    EXPECT_EQ(count, 1);
    UInt32 id = 0;
    EXPECT_EQ(process.GetChunkID(1, &id), 0);
    EXPECT_EQ(id, FourChars("adpt"));
    UInt8 bypassed = 9;
    EXPECT_EQ(process.IsBypassed(0, &bypassed), 0);
    EXPECT_EQ(bypassed, 0);
    // With no other control present, this shows that the bypass still works through its own calls
    // although it takes no part in the chunk.
    EXPECT_EQ(process.SetBypass(0, 1), 0);
    EXPECT_EQ(process.IsBypassed(0, &bypassed), 0);
    EXPECT_EQ(bypassed, 1);
    process.Shutdown();
}

} // namespace
