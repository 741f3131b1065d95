/*
 * Exercises saving, restoring and comparing plug-in state as a chunk: a 56 byte header whose fSize
 * gives the total size, then XML text and a closing zero byte. A small two-value state stands
 * behind the chunk object, and byte vectors play the host's records. The usual order is a size
 * request followed by GetChunk, which then writes the very text that was announced, even if the
 * state has changed since. SetChunk and CompareChunk read such a record back, and damaged ones
 * must leave the state alone.
 */
#include <gtest/gtest.h>

#include "core/DataStream.h"
#include "platform/protools/FicTypes.h"
#include "protools/adapter/RTASStateChunk.h"

#include <cstring>
#include <string>
#include <vector>

using VeltoExt::RTASPlugin::CRTASStateChunk;
using VeltoExt::RTASPlugin::IRTASStateSource;

namespace RTASStateChunkTests
{
namespace
{

constexpr std::uint32_t kChunkID = 0x74726E77; // 'trnw'

// A state of two values; a document without both is refused and changes nothing.
class CTestState : public IRTASStateSource
{
public:
    bool SerializeState(Velto::Serialization::IWriteDataStream& stream) const override
    {
        // Lets a test make saving fail before anything reaches the stream.
        if (failWrites)
            return false;
        return stream.WriteDouble("gain", gain) && stream.WriteDouble("mix", mix);
    }
    bool DeSerializeState(const Velto::Serialization::IReadDataStream& stream) override
    {
        // Both values are read into locals first, so a document holding only one of them can't
        // leave the state half changed.
        double newGain = 0.0;
        double newMix = 0.0;
        if (!stream.ReadDouble("gain", newGain) || !stream.ReadDouble("mix", newMix))
            return false;
        gain = newGain;
        mix = newMix;
        ++restores;
        return true;
    }

    double gain = 0.5;
    double mix = 1.0;
    bool failWrites = false;
    int restores = 0;
};

// A host's chunk record of `size` bytes (at least the header), with fSize set to it.
std::vector<std::uint8_t> Record(std::int32_t size)
{
    // The 0xEE filler shows later which bytes were written. The buffer has at least 64 bytes, so
    // the header fits even when fSize is set to less.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int32_t>(size, 64)), 0xEE);
    std::memset(bytes.data(), 0, CRTASStateChunk::kHeaderSize);
    std::memcpy(bytes.data(), &size, sizeof size);
    return bytes;
}

SFicPlugInChunk* AsChunk(std::vector<std::uint8_t>& bytes)
{
    // A view into the vector, not a copy: resizing the vector may leave the pointer dangling.
    return reinterpret_cast<SFicPlugInChunk*>(bytes.data());
}

std::string TextOf(std::vector<std::uint8_t>& bytes)
{
    // Reads up to the first zero byte, so the record must hold a terminated text.
    return reinterpret_cast<const char*>(bytes.data() + CRTASStateChunk::kHeaderSize);
}

class RTASStateChunkTest : public ::testing::Test
{
protected:
    // The chunk the host gets after a size request.
    std::vector<std::uint8_t> SavedChunk()
    {
        std::int32_t size = 0;
        EXPECT_EQ(m_chunk.GetChunkSize(&size), 0);
        std::vector<std::uint8_t> bytes = Record(size);
        // Record may return more than was asked for; cutting it back gives GetChunk exactly the
        // announced size.
        bytes.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(m_chunk.GetChunk(AsChunk(bytes)), 0);
        return bytes;
    }

    // Declared before the chunk, which is constructed from it and so must also be destroyed first.
    CTestState m_state;
    CRTASStateChunk m_chunk{kChunkID, m_state};
};


TEST_F(RTASStateChunkTest, SizeThenChunkWritesExactlyTheAnnouncedSize)
{
    std::int32_t size = 0;
    ASSERT_EQ(m_chunk.GetChunkSize(&size), 0);
    ASSERT_GT(size, CRTASStateChunk::kHeaderSize + 1);
    // A change between the two requests: the chunk still holds the state whose size was announced.
    m_state.gain = 0.125;
    std::vector<std::uint8_t> bytes = Record(size);
    bytes.resize(static_cast<std::size_t>(size) + 16, 0xEE); // room beyond the size stays untouched
    ASSERT_EQ(m_chunk.GetChunk(AsChunk(bytes)), 0);
    EXPECT_EQ(AsChunk(bytes)->fSize, size);
    // The last byte inside the size is the text's terminator, and the one after it still holds the
    // filler.
    EXPECT_EQ(bytes[static_cast<std::size_t>(size) - 1], 0);
    EXPECT_EQ(bytes[static_cast<std::size_t>(size)], 0xEE);
    const std::string text = TextOf(bytes);
    // 57 is the 56 byte header plus the terminator.
    EXPECT_EQ(static_cast<std::int32_t>(text.size()) + 57, size);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<Preset"), std::string::npos);
    EXPECT_EQ(text.find("0.125"), std::string::npos);

    // The announced text serves one chunk only: the next one is the state now.
    std::vector<std::uint8_t> next = Record(4096);
    ASSERT_EQ(m_chunk.GetChunk(AsChunk(next)), 0);
    EXPECT_NE(TextOf(next).find("0.125"), std::string::npos);
}

TEST_F(RTASStateChunkTest, GetChunkAloneMakesTheSameText)
{
    // SavedChunk's own GetChunk uses up the announced text, so the call below has to build its
    // text anew.
    const std::vector<std::uint8_t> announced = SavedChunk();
    std::vector<std::uint8_t> alone = Record(4096);
    ASSERT_EQ(m_chunk.GetChunk(AsChunk(alone)), 0);
    EXPECT_EQ(AsChunk(alone)->fSize, static_cast<std::int32_t>(announced.size()));
    EXPECT_EQ(TextOf(alone), std::string(reinterpret_cast<const char*>(announced.data() + 56)));
    // Without a size request the host's record bounds the write: too small a record gets nothing.
    std::vector<std::uint8_t> small = Record(70);
    // 70 bytes leave 14 after the header, too few for the text. The refusal comes before any
    // write, so filler and fSize stay as they were.
    EXPECT_EQ(m_chunk.GetChunk(AsChunk(small)), CRTASStateChunk::kErrRefused);
    EXPECT_EQ(small[56], 0xEE);
    EXPECT_EQ(AsChunk(small)->fSize, 70);
}

TEST_F(RTASStateChunkTest, NoStateIsAnErrorNotAnEmptyChunk)
{
    m_state.failWrites = true;
    // Starts at a value other than zero, to show that a failed request resets it.
    std::int32_t size = 123;
    EXPECT_EQ(m_chunk.GetChunkSize(&size), CRTASStateChunk::kErrNoState);
    EXPECT_EQ(size, 0);
    std::vector<std::uint8_t> bytes = Record(4096);
    EXPECT_EQ(m_chunk.GetChunk(AsChunk(bytes)), CRTASStateChunk::kErrNoState);
    EXPECT_EQ(bytes[56], 0xEE);
    EXPECT_EQ(AsChunk(bytes)->fSize, 4096);
}

TEST_F(RTASStateChunkTest, StateChangedAfterTheSizeRequestDoesNotOverrunIt)
{
    std::int32_t size = 0;
    ASSERT_EQ(m_chunk.GetChunkSize(&size), 0);
    std::vector<std::uint8_t> bytes = Record(size);
    bytes.resize(static_cast<std::size_t>(size));
    m_state.gain = 0.123456789; // a longer text now; the announced one is written
    ASSERT_EQ(m_chunk.GetChunk(AsChunk(bytes)), 0);
    EXPECT_EQ(AsChunk(bytes)->fSize, size);
    EXPECT_EQ(TextOf(bytes).find("0.123456789"), std::string::npos);
}

TEST_F(RTASStateChunkTest, RoundTripAndCompare)
{
    std::vector<std::uint8_t> saved = SavedChunk();
    // CompareChunk only ever clears this flag, so it is set to 1 again before a comparison that
    // counts.
    std::uint8_t equal = 1;
    m_chunk.CompareChunk(AsChunk(saved), &equal);
    EXPECT_EQ(equal, 1);

    m_state.gain = 0.75;
    equal = 1;
    m_chunk.CompareChunk(AsChunk(saved), &equal);
    EXPECT_EQ(equal, 0);

    ASSERT_EQ(m_chunk.SetChunk(AsChunk(saved)), 0);
    EXPECT_EQ(m_state.gain, 0.5);
    EXPECT_EQ(m_state.restores, 1);
    // With the gain back at 0.5, saving again gives the same bytes as the first time.
    EXPECT_EQ(SavedChunk(), saved);

    // A flag that is already false stays so without a look.
    equal = 0;
    m_chunk.CompareChunk(AsChunk(saved), &equal);
    EXPECT_EQ(equal, 0);

    // A second holder of the same state compares equal.
    CTestState other;
    CRTASStateChunk second(kChunkID, other);
    ASSERT_EQ(second.SetChunk(AsChunk(saved)), 0);
    equal = 1;
    second.CompareChunk(AsChunk(saved), &equal);
    EXPECT_EQ(equal, 1);
}

TEST_F(RTASStateChunkTest, DamagedChunksAreRefusedAndChangeNothing)
{
    const std::vector<std::uint8_t> saved = SavedChunk();
    const std::int32_t size = static_cast<std::int32_t>(saved.size());
    // Differs from the saved 0.5, so a damaged chunk that got restored anyway would show.
    m_state.gain = 0.25;

    struct SDamage
    {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>& bytes);
    };
    const std::vector<SDamage> damages = {
        {"header only", [](std::vector<std::uint8_t>& b) {
             // The size covers the header alone and leaves no room for even an empty text.
             const std::int32_t s = 56;
             std::memcpy(b.data(), &s, 4);
         }},
        {"negative size", [](std::vector<std::uint8_t>& b) {
             const std::int32_t s = -1;
             std::memcpy(b.data(), &s, 4);
         }},
        {"truncated: size cut, no terminator inside", [](std::vector<std::uint8_t>& b) {
             // The last byte inside the shortened size is now a character of the text instead of
             // the zero.
             const std::int32_t s = static_cast<std::int32_t>(b.size()) - 10;
             std::memcpy(b.data(), &s, 4);
         }},
        {"terminator missing", [](std::vector<std::uint8_t>& b) { b.back() = '>'; }},
        {"oversized: bytes after the text", [](std::vector<std::uint8_t>& b) {
             // The record ends in a zero again, but the text's own terminator now lies three bytes
             // before the end.
             b.insert(b.end(), {'x', 'y', 0});
             const std::int32_t s = static_cast<std::int32_t>(b.size());
             std::memcpy(b.data(), &s, 4);
         }},
        {"mutated markup: the root left open", [](std::vector<std::uint8_t>& b) { b[b.size() - 2] = ' '; }},
        {"mutated values", [](std::vector<std::uint8_t>& b) {
             const std::string text(reinterpret_cast<const char*>(b.data() + 56));
             const std::size_t at = text.find("gain");
             // Size and terminator stay right; the refusal comes from DeSerializeState, which no
             // longer finds "gain".
             b[56 + at] = 'G';
         }},
    };
    for (const SDamage& d : damages)
    {
        SCOPED_TRACE(d.what);
        std::vector<std::uint8_t> bytes = saved;
        d.damage(bytes);
        EXPECT_EQ(m_chunk.SetChunk(AsChunk(bytes)), CRTASStateChunk::kErrRefused);
        EXPECT_EQ(m_state.gain, 0.25);
        EXPECT_EQ(m_state.restores, 0);
        std::uint8_t equal = 1;
        // With the state equal to the undamaged chunk, a result of 0 can only come from the
        // damage, not from a different gain.
        m_state.gain = 0.5; // as saved
        m_chunk.CompareChunk(AsChunk(bytes), &equal);
        EXPECT_EQ(equal, 0);
        // Back to the differing value for the next round's check.
        m_state.gain = 0.25;
    }
    EXPECT_EQ(size, static_cast<std::int32_t>(saved.size()));
}

} // namespace
} // namespace RTASStateChunkTests
