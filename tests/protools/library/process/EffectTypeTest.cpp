/*
 * Checks how an effect type answers host queries about gestalts, settings, names, stem formats and
 * resource names, and how it passes chunk requests on to its instances. Each test builds its own
 * type objects, so nothing set on one type reaches another test, but within a test the calls build
 * on each other and their order matters. Two small helpers turn host-style results, a Pascal
 * string or a value written through a pointer, into plain values to compare. The chunk tests use a
 * counting process and a type that creates it, which shows whether a request was passed on or
 * refused by the type itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protools/ProToolsHost.h"
#include "protools/library/ProcessTestSupport.h"
#include "protools/library/hostlibs/LibAccess.h"
#include "protools/library/process/EffectProcess.h"
#include "protools/library/process/EffectType.h"
#include "protools/library/util/DAEError.h"

namespace EffectTypeTests
{
namespace
{

constexpr OSType kEffectTypeID = FourChars("EfSt");
constexpr OSType kPlugInCode = FourChars("Plug");
constexpr SInt32 kCategory = 0x40;

std::string PascalText(const char* pascal)
{
    // The length byte is read as unsigned, because a plain char may be signed and a length such as
    // 255 would then turn negative before reaching the string constructor.
    const auto* bytes = reinterpret_cast<const unsigned char*>(pascal);
    return std::string(pascal + 1, bytes[0]);
}

SInt32 Gestalt(CEffectType& type, SInt32 selector)
{
    // The preset -99 shows when GetGestalt returns 0 without writing an answer; the DSP type test
    // relies on seeing it come back.
    SInt32 value = -99;
    EXPECT_EQ(type.GetGestalt(selector, &value), 0);
    return value;
}

TEST(EffectTypeTest, GestaltsAnswerFromTheSetTheCategoryAndTheGeneralSetting)
{
    CEffectTypeRTAS realTime(kEffectTypeID, kPlugInCode, kCategory);
    CEffectTypeAS audioSuite(kEffectTypeID, kPlugInCode, kCategory);
    CEffectType plain(kEffectTypeID, kPlugInCode, 2, kCategory);

    struct SCase
    {
        const char* what;
        CEffectType* type;
        // Selectors are added to a shared type object and never taken out between rows, so a row
        // also sees what earlier rows added to the same type. A row that expects 0 must come
        // before any row that would add that selector.
        std::vector<SInt32> added;
        SInt32 selector;
        SInt32 answer;
    };
    const std::vector<SCase> cases = {
        {"a new type answers 7", &realTime, {}, 7, 1},
        {"but not 8", &realTime, {}, 8, 0},
        {"21 is the category without being added", &realTime, {}, 21, kCategory},
        {"21 stays the category when added", &realTime, {21}, 21, kCategory},
        {"32 is the general setting of a real-time type", &realTime, {}, 32, 1},
        {"32 is the general setting of an AudioSuite type", &audioSuite, {}, 32, 1},
        {"41 brings 30", &plain, {41}, 30, 1},
        {"41 brings 38 only to a real-time type", &plain, {41}, 38, 0},
        {"a real-time type's 41", &realTime, {41}, 41, 1},
        {"a real-time type's 41 brings 30", &realTime, {41}, 30, 1},
        {"a real-time type's 41 brings 38", &realTime, {41}, 38, 1},
        {"5 is not answered until added", &audioSuite, {}, 5, 0},
    };
    for (const SCase& c : cases)
    {
        for (SInt32 selector : c.added)
        {
            c.type->AddGestalt(selector);
        }
        EXPECT_EQ(Gestalt(*c.type, c.selector), c.answer) << c.what;
    }

    // 5 names the side-chain input: the port after the main inputs.
    realTime.SetStemFormats(1, 1, 0);
    // The side-chain answer depends on both the formats and the set: with input format 1, which
    // means two channels, selector 5 still answers 0 until it is added, then 2 + 1 = 3, and 0
    // again once removed.
    EXPECT_EQ(Gestalt(realTime, 5), 0);
    realTime.AddGestalt(5);
    EXPECT_EQ(Gestalt(realTime, 5), 3);
    realTime.RemoveGestalt(5);
    EXPECT_EQ(Gestalt(realTime, 5), 0);

    realTime.SetGeneralSetting(6);
    EXPECT_EQ(Gestalt(realTime, 32), 6);
    // Writing through SetSetting with kGeneralSetting reaches the same value as SetGeneralSetting,
    // so selector 32 moves from 6 to 9.
    realTime.SetSetting(9, CEffectType::kGeneralSetting);
    EXPECT_EQ(Gestalt(realTime, 32), 9);
}

TEST(EffectTypeTest, ADSPTypeAnswersTheGeneralSettingOnlyForCardsItKnows)
{
    ProToolsStandIn::CProToolsHost host; // no DSP cards
    CEffectType dspType(kEffectTypeID, kPlugInCode, 0, kCategory);
    // The call succeeds but leaves the value untouched, so the helper's preset comes back instead
    // of a setting.
    EXPECT_EQ(Gestalt(dspType, 32), -99);
    // The library access is released while the host object is still alive, since the host is
    // destroyed only at the end of the scope.
    ReleaseDSILibAccess();
}

TEST(EffectTypeTest, SettingsKeepTheirWidths)
{
    CEffectTypeRTAS type(kEffectTypeID, kPlugInCode, kCategory);
    struct SCase
    {
        SInt32 code;
        SInt32 value;
        SInt32 kept;
    };
    // On a new type all of these codes read 1, so the rows below start from a known value.
    for (SInt32 code : {-1, 18, 21, 26, 29, 5})
    {
        EXPECT_EQ(type.GetSetting(code), 1) << code;
    }
    // Values are cut to the bits a code keeps: 6 is binary 110 and leaves 0 under code 18, 3
    // leaves 1 under code 21, and 0xF leaves 7 under code 26. Code -1 keeps 0x1234 whole, while
    // code 5 still reads 1 after 0 is written.
    for (const SCase& c : std::vector<SCase>{
             {-1, 0x1234, 0x1234}, {18, 6, 0}, {21, 3, 1}, {26, 0xF, 7}, {29, 0xA, 2}, {5, 0, 1}})
    {
        // SetSetting takes the value first and the code second, the reverse of the field order in
        // SCase.
        type.SetSetting(c.value, c.code);
        EXPECT_EQ(type.GetSetting(c.code), c.kept) << c.code;
    }
}

TEST(EffectTypeTest, NameVariantsAreChosenByLength)
{
    CEffectTypeRTAS type(kEffectTypeID, kPlugInCode, kCategory);
    struct SCase
    {
        const char* name;
        SInt32 maxLength;
        const char* expected;
    };
    // Variants are separated by newlines and run from long to short. A variant fits when its
    // length is at most maxLength, so 9 still gives "Long Name" and 5 gives "Short". When none
    // fits, the shortest is cut: 3 gives "Sho" and 2 gives "Tr".
    const std::vector<SCase> cases = {
        {"Long Name\nShort", 31, "Long Name"},
        {"Long Name\nShort", 9, "Long Name"},
        {"Long Name\nShort", 5, "Short"},
        {"Long Name\nShort", 3, "Sho"},
        {"Long Name\nShort", 0, ""},
        {"Thirteen chrs\nSix ch\nTri", 6, "Six ch"},
        {"Thirteen chrs\nSix ch\nTri", 2, "Tr"},
        {"", 31, ""},
    };
    for (const SCase& c : cases)
    {
        type.SetName(c.name);
        char buffer[64];
        // The fill makes the first byte nonzero, so an empty name passes only if GetTypeName
        // really writes a zero length.
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(type.GetTypeName(c.maxLength, buffer), 0);
        EXPECT_EQ(PascalText(buffer), c.expected) << c.name << " / " << c.maxLength;
    }

    // A length the host's length byte cannot tell is taken as 255.
    const std::string longName(300, 'n');
    type.SetName(longName.c_str());
    std::vector<char> buffer(400, 0);
    type.GetTypeName(400, buffer.data());
    EXPECT_EQ(PascalText(buffer.data()), std::string(255, 'n'));
}

TEST(EffectTypeTest, StemFormatsSetTheChannelCounts)
{
    CEffectTypeRTAS type(kEffectTypeID, kPlugInCode, kCategory);
    const auto formats = [&type]
    {
        SFicPlugInStemFormats out{};
        EXPECT_EQ(type.GetStemFormats(&out), 0);
        return std::vector<SInt32>{out.fFormats[0], out.fFormats[1], out.fFormats[2]};
    };
    const auto counts = [&type]
    {
        SInt16 in = -1;
        SInt16 out = -1;
        // No instance has been created, yet both calls succeed for the IDs 7 and -1, so the counts
        // come from the type.
        EXPECT_EQ(type.GetInputChannelCount(7, &in), 0);
        EXPECT_EQ(type.GetOutputChannelCount(-1, &out), 0);
        return std::vector<SInt16>{in, out};
    };
    EXPECT_EQ(formats(), (std::vector<SInt32>{-1, -1, -1}));
    EXPECT_EQ(counts(), (std::vector<SInt16>{0, 0}));
    EXPECT_EQ(Gestalt(type, 29), 0);

    // Format 0 counts as one channel and format 1 as two, giving 1 in and 2 out. Setting formats
    // also turns the answer for selector 29 from 0 to 1.
    type.SetStemFormats(0, 1, 0);
    EXPECT_EQ(Gestalt(type, 29), 1);
    EXPECT_EQ(formats(), (std::vector<SInt32>{0, 1, 0}));
    EXPECT_EQ(counts(), (std::vector<SInt16>{1, 2}));

    // Format -1 is stored like any other but leaves the channel counts alone, so 1 and 2 survive
    // from the call before.
    type.SetStemFormats(-1, -1, 0);
    EXPECT_EQ(formats(), (std::vector<SInt32>{-1, -1, 0}));
    EXPECT_EQ(counts(), (std::vector<SInt16>{1, 2}));

    // Explicit counts change only the counts; the stored formats stay at -1, -1, 0.
    type.SetChannelCounts(3, 5);
    EXPECT_EQ(formats(), (std::vector<SInt32>{-1, -1, 0}));
    EXPECT_EQ(counts(), (std::vector<SInt16>{3, 5}));

    // An unknown format is refused after the formats are stored.
    try
    {
        type.SetStemFormats(99, 1, 0);
        ADD_FAILURE() << "format 99";
    }
    catch (const CDAEError& error)
    {
        EXPECT_EQ(error.GetCode(), kDAEErrUnexpected);
    }
    EXPECT_EQ(formats(), (std::vector<SInt32>{99, 1, 0}));
    // The output format 1 would mean two channels, but the counts stay at 3 and 5 because the
    // exception comes before either is updated.
    EXPECT_EQ(counts(), (std::vector<SInt16>{3, 5}));
}

TEST(EffectTypeTest, AssignmentCopiesAllButTheIdentity)
{
    CEffectTypeRTAS source(FourChars("Srce"), FourChars("SrcP"), 7);
    source.SetName("Source");
    source.SetResourceName("SourceRes");
    source.SetGroupCode(FourChars("grp2"));
    source.SetStemFormats(1, 0, 0);
    source.SetSetting(5, 26);
    source.AddGestalt(48);
    CEffectTypeRTAS copy(kEffectTypeID, kPlugInCode, kCategory);
    // The two types start with different IDs, plug-in codes and categories, so the checks below
    // can tell a copied field from a kept one. The category becomes 7, while the type ID and
    // plug-in code stay those of the target.
    copy = source;

    OSType id = 0;
    copy.GetTypeID(&id);
    EXPECT_EQ(id, kEffectTypeID);
    EXPECT_EQ(copy.GetPlugInCode(), kPlugInCode);
    EXPECT_EQ(copy.GetGroupCode(), FourChars("grp2"));
    EXPECT_EQ(copy.GetCategoryValue(), 7);
    EXPECT_EQ(copy.GetInputFormat(), 1);
    EXPECT_EQ(copy.GetSetting(26), 5);
    EXPECT_TRUE(copy.HasGestalt(48));
    char name[32];
    copy.GetTypeName(31, name);
    EXPECT_EQ(PascalText(name), "Source");
    unsigned char resource[256];
    copy.GetResourceName(resource);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(resource + 1), resource[0]), "SourceRes");
}

TEST(EffectTypeTest, TheResourceNameFallsBackToTheTypeID)
{
    CEffectTypeRTAS type(kEffectTypeID, kPlugInCode, kCategory);
    unsigned char name[256];
    type.GetResourceName(name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "EfSt");
    const std::string longName(300, 'r');
    type.SetResourceName(longName.c_str());
    type.GetResourceName(name);
    // The 300 characters are cut to 255, which with the length byte exactly fills the 256-byte
    // buffer.
    EXPECT_EQ(name[0], 255);
}

// An effect process for the type's instance-addressed requests.
class CTypeTestProcess : public CEffectProcess
{
public:
    IProcessView* CreateView() override { return new CBlankProcessView(); }
    SInt32 GetChunk(UInt32, SFicPlugInChunk* chunk) override
    {
        ++gets;
        chunk->fSize = 60;
        return 0;
    }
    SInt32 SetChunk(UInt32, SFicPlugInChunk*) override
    {
        ++sets;
        return 0;
    }
    SInt32 CompareChunk(SFicPlugInChunk*, UInt8* equal) override
    {
        ++compares;
        *equal = 1;
        return 0;
    }
    int gets = 0;
    int sets = 0;
    int compares = 0;
};

class CChunkTestType : public CEffectTypeAS
{
public:
    CChunkTestType() : CEffectTypeAS(kEffectTypeID, kPlugInCode, kCategory)
    {
        SetCreateFunction([](CEffectType&) -> CDSPProcess* { return new CTypeTestProcess(); });
    }
    std::unique_ptr<std::vector<UInt8>> LoadNamedResource(OSType) override { return nullptr; }
    // Gives null when the instance is missing or is not a CTypeTestProcess, so callers must know
    // the ID is valid before dereferencing.
    CTypeTestProcess* Instance(SInt32 id) { return dynamic_cast<CTypeTestProcess*>(FindInstance(id)); }
};

TEST(EffectTypeTest, ChunkHeadersCarryThePlugInAndForeignOnesAreRefused)
{
    ProToolsStandIn::CProToolsHost host;
    CChunkTestType type;
    SInt32 id = 0;
    ASSERT_EQ(type.CreateInstance(&id), 0);
    ASSERT_EQ(id, 1);
    // This reference is valid only until DeleteInstance, so the counters have to be read before
    // that call.
    CTypeTestProcess& process = *type.Instance(id);

    SFicPlugInChunk chunk;
    // The fill keeps leftover bytes from passing for a stamped header; it is repeated before the
    // second GetChunk, as the first has already written the right product ID.
    std::memset(&chunk, 0x77, sizeof chunk);
    EXPECT_EQ(type.GetChunk(id, FourChars("elck"), &chunk), 0);
    EXPECT_EQ(chunk.fProductID, kPlugInCode);
    EXPECT_EQ(chunk.fTypeID, kEffectTypeID);
    EXPECT_EQ(chunk.fChunkID, FourChars("elck"));
    EXPECT_EQ(chunk.fName[0], 0);
    EXPECT_EQ(process.gets, 1);
    // The header is stamped even for an instance that is not there.
    std::memset(&chunk, 0x77, sizeof chunk);
    EXPECT_EQ(type.GetChunk(9, FourChars("elck"), &chunk), kDAEErrNoInstance);
    EXPECT_EQ(chunk.fProductID, kPlugInCode);

    struct SCase
    {
        OSType productID;
        SInt32 instanceID;
        SInt32 answer;
        int calls;
    };
    // The product ID is checked before the instance is looked up: a foreign chunk sent to the
    // absent instance 9 answers -7157, not kDAEErrNoInstance. Only the row with both right reaches
    // the process, once for SetChunk and once for CompareChunk.
    for (const SCase& c : std::vector<SCase>{{kPlugInCode, id, 0, 1},
                                             {FourChars("Othr"), id, -7157, 0},
                                             {kPlugInCode, 9, kDAEErrNoInstance, 0},
                                             {FourChars("Othr"), 9, -7157, 0}})
    {
        process.sets = process.compares = 0;
        chunk.fProductID = c.productID;
        EXPECT_EQ(type.SetChunk(c.instanceID, FourChars("elck"), &chunk), c.answer);
        UInt8 equal = 0;
        EXPECT_EQ(type.CompareChunk(c.instanceID, &chunk, &equal), c.answer);
        EXPECT_EQ(process.sets, c.calls);
        EXPECT_EQ(process.compares, c.calls);
    }

    // The type info reaches effect processes only.
    EXPECT_EQ(type.GetTypeInfo(id, nullptr), 0);
    EXPECT_EQ(type.GetTypeInfo(9, nullptr), kDAEErrNoInstance);
    EXPECT_EQ(type.DeleteInstance(id), 0);
    EXPECT_EQ(type.GetInstanceCount(), 0);
}

TEST(EffectTypeTest, WithoutACreateFunctionNoInstanceIsMade)
{
    ProToolsStandIn::CProToolsHost host;
    CChunkTestType type;
    // Replaces the function set by the constructor; CreateInstance then reports an error and
    // leaves the instance count at 0.
    type.SetCreateFunction(nullptr);
    SInt32 id = 0;
    EXPECT_EQ(type.CreateInstance(&id), kDAEErrNullPointer);
    EXPECT_EQ(type.GetInstanceCount(), 0);
}

} // namespace
} // namespace EffectTypeTests
