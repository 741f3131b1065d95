// Every value kind written and read back through the memory data object, the XML data object in
// each layout (in memory and after printing and parsing again), a memory object written as a list
// into XML, and a memory object copied entry by entry into XML.

#include "SerializationTestUtil.h"

#include "serialization/ContainerSerializers.h"
#include "serialization/MemDataObject.h"
#include "serialization/NamedValueSerializers.h"
#include "serialization/XmlDataObject.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <list>
#include <vector>
#include "support/TestValues.h"

namespace
{

using namespace SerializationTest;
using Velto::Core::CCharString;

// One value kind as a pair of functions: write puts the value into a stream, and check reads it
// back from a stream and asserts on it. Since neither knows what kind of stream it gets, the same
// pair runs against memory, XML and copies between them.
struct RoundTrip
{
    const char* name;
    std::function<bool(IWriteDataStream&)> write;
    std::function<void(const IReadDataStream&)> check;
    bool xmlHolds = true; // false for the null text, which XML cannot carry
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

// The lambdas capture v by value because they run long after this call has returned.
RoundTrip Double(const char* name, double v)
{
    return {name, [v](IWriteDataStream& s) { return s.WriteDouble("v", v); },
            [v](const IReadDataStream& s) {
                // Starts at a number that no case uses, so a read that returns true without
                // storing anything is caught.
                double out = 12345;
                ASSERT_TRUE(s.ReadDouble("v", out));
                // An ordinary comparison would take -0 for +0 and would fail on NaN.
                EXPECT_TRUE(SameBits(v, out));
            }};
}

// Goes through WriteFloat and ReadFloat, so a float has to survive as a float and not by way of
// the double calls.
RoundTrip Float(const char* name, float v)
{
    return {name, [v](IWriteDataStream& s) { return s.WriteFloat("v", v); },
            [v](const IReadDataStream& s) {
                float out = 12345;
                ASSERT_TRUE(s.ReadFloat("v", out));
                EXPECT_TRUE(SameBits(v, out));
            }};
}

template <class T>
RoundTrip Integer(const char* name, T v)
{
    // T selects the 32-bit or the 64-bit calls. The choice must be made with if constexpr, because
    // both branches would otherwise be compiled for each T, and a reference to one integer type
    // cannot bind to a variable of the other.
    return {name,
            [v](IWriteDataStream& s) {
                if constexpr (std::is_same_v<T, std::int32_t>)
                    return s.WriteInt("v", v);
                else
                    return s.WriteInt64("v", v);
            },
            [v](const IReadDataStream& s) {
                T out = 7;
                bool read = false;
                if constexpr (std::is_same_v<T, std::int32_t>)
                    read = s.ReadInt("v", out);
                else
                    read = s.ReadInt64("v", out);
                ASSERT_TRUE(read);
                EXPECT_EQ(out, v);
            }};
}

RoundTrip Bool(const char* name, bool v)
{
    return {name, [v](IWriteDataStream& s) { return s.WriteBool("v", v); },
            [v](const IReadDataStream& s) {
                // Starts as the opposite of the expected value, so a read that stores nothing
                // fails for true and for false.
                bool out = !v;
                ASSERT_TRUE(s.ReadBool("v", out));
                EXPECT_EQ(out, v);
            }};
}

// A null v is a value of its own: the key must be found and read back as null, which ReadText
// reports as "<null>", unlike "<absent>" for a missing key. Only the pointer is captured, so v
// must outlive the case, as a string literal does.
RoundTrip Text(const char* name, const char* v, bool xmlHolds = true)
{
    return {name, [v](IWriteDataStream& s) { return s.WriteString("v", v); },
            [v](const IReadDataStream& s) {
                bool found = false;
                EXPECT_EQ(ReadText(s, "v", &found), v != nullptr ? std::string(v) : std::string("<null>"));
                EXPECT_TRUE(found);
            },
            xmlHolds};
}

// Reads the value in both ways the stream offers: ReadData allocates an array that the caller
// owns, and ReadDataInto fills a buffer of the caller's.
RoundTrip Bytes(const char* name, std::vector<unsigned char> v)
{
    return {name,
            [v](IWriteDataStream& s) { return s.WriteData("v", v.data(), static_cast<std::int32_t>(v.size())); },
            [v](const IReadDataStream& s) {
                unsigned char* data = nullptr;
                std::uint32_t length = 99;
                ASSERT_TRUE(s.ReadData("v", data, length));
                std::unique_ptr<unsigned char[]> owned(data);
                ASSERT_EQ(length, v.size());
                // The data pointers may be null when there are no bytes, and memcmp must not be
                // given null even for length 0.
                if (!v.empty())
                {
                    EXPECT_EQ(std::memcmp(data, v.data(), v.size()), 0);
                }
                // With a null buffer the call only reports the length, so a caller can size its
                // buffer first.
                std::uint32_t query = 0;
                ASSERT_TRUE(s.ReadDataInto("v", nullptr, query));
                EXPECT_EQ(query, v.size());
                // The buffer is one byte larger than the value, to show that the last argument
                // goes in as capacity and comes out as length: for three bytes, 4 goes in and 3
                // comes back.
                std::vector<unsigned char> into(v.size() + 1, 0xEE);
                std::uint32_t capacity = static_cast<std::uint32_t>(into.size());
                ASSERT_TRUE(s.ReadDataInto("v", into.data(), capacity));
                EXPECT_EQ(capacity, v.size());
                EXPECT_TRUE(std::equal(v.begin(), v.end(), into.begin()));
            }};
}

// A nested object three levels deep, with a text and a number on each level.
RoundTrip Nested()
{
    auto write = [](IWriteDataStream& s) {
        return s.WriteObject("child", CWriterFn([](IWriteDataStream& c) {
                   return c.WriteInt("level", 1) && c.WriteString("label", "one") &&
                          c.WriteObject("grandchild", CWriterFn([](IWriteDataStream& g) {
                                            return g.WriteDouble("x", -0.25) && g.WriteString("empty", "");
                                        }));
               }));
    };
    auto check = [](const IReadDataStream& s) {
        // Counts the readers that ran. Without it, a ReadObject that returned true but never
        // called its reader would pass, since the checks sit inside the readers. The root is not
        // counted, so the total is 2.
        int levels = 0;
        // Defined before child, whose lambda captures it by reference.
        CReaderFn grandchild([&](const IReadDataStream& g) {
            double x = 0;
            EXPECT_TRUE(g.ReadDouble("x", x));
            EXPECT_EQ(x, -0.25);
            EXPECT_EQ(ReadText(g, "empty"), "");
            ++levels;
            return true;
        });
        CReaderFn child([&](const IReadDataStream& c) {
            std::int32_t level = 0;
            EXPECT_TRUE(c.ReadInt("level", level));
            EXPECT_EQ(level, 1);
            EXPECT_EQ(ReadText(c, "label"), "one");
            EXPECT_TRUE(c.ReadObject("grandchild", grandchild));
            ++levels;
            return true;
        });
        ASSERT_TRUE(s.ReadObject("child", child));
        EXPECT_EQ(levels, 2);
    };
    return {"nested objects", write, check};
}

// Lists: integers (twelve elements, so two-digit keys) and named texts, through the container
// serializers, with the count and item keys checked directly.
RoundTrip Lists()
{
    auto write = [](IWriteDataStream& s) {
        std::list<int> numbers;
        // Gives -5, -4, -1 and so on up to 116, so negative and positive numbers both occur and no
        // two are equal.
        for (int i = 0; i < 12; ++i)
            numbers.push_back(i * i - 5);
        std::list<TSerializableNamedValue<char*>> named;
        named.emplace_back("alpha", CCharString("1"));
        named.emplace_back("beta", CCharString(""));
        return s.WriteObject("numbers", TStdContainerSerializer<std::list<int>>(numbers, "n")) &&
               s.WriteObject("named", TStdContainerSerializer<decltype(named)>(named, "item"));
    };
    auto check = [](const IReadDataStream& s) {
        // The 99 must be gone after reading: a reader that appended instead of replacing would
        // leave 13 elements.
        std::list<int> numbers{99};
        TStdContainerDeSerializer<int, std::list<int>> readNumbers(numbers, "n");
        ASSERT_TRUE(s.ReadObject("numbers", readNumbers));
        ASSERT_EQ(numbers.size(), 12u);
        int i = 0;
        for (int n : numbers)
        {
            EXPECT_EQ(n, i * i - 5);
            ++i;
        }
        // Reads the stored keys without the container serializer, so a change of key names is
        // noticed even if writer and reader change together. Item keys count from 0, so "n11" is
        // the twelfth number, 11 * 11 - 5 = 116.
        CReaderFn raw([](const IReadDataStream& l) {
            std::int32_t count = 0, eleventh = 0;
            EXPECT_TRUE(l.ReadInt("nCount", count));
            EXPECT_EQ(count, 12);
            EXPECT_TRUE(l.ReadInt("n11", eleventh));
            EXPECT_EQ(eleventh, 116);
            return true;
        });
        EXPECT_TRUE(s.ReadObject("numbers", raw));

        std::list<TSerializableNamedValue<char*>> named;
        TStdContainerDeSerializer<TSerializableNamedValue<char*>, decltype(named)> readNamed(named, "item");
        ASSERT_TRUE(s.ReadObject("named", readNamed));
        ASSERT_EQ(named.size(), 2u);
        EXPECT_STREQ(named.front().GetName(), "alpha");
        EXPECT_STREQ(named.front().GetValue().GetString(), "1");
        EXPECT_STREQ(named.back().GetName(), "beta");
        EXPECT_STREQ(named.back().GetValue().GetString(), "");
    };
    return {"lists", write, check};
}

using TessellarTest::kNaN;
using TessellarTest::kInf;
using TessellarTest::kNaNf;
const float kInff = std::numeric_limits<float>::infinity();

// Every byte value once, 0 included, so a store that treated the data as text would cut or alter
// it.
std::vector<unsigned char> AllBytes()
{
    std::vector<unsigned char> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(static_cast<unsigned char>(i));
    return v;
}

// Names must stay distinct after TestName has replaced their punctuation, because they become test
// names and XML keys; that is why signs are spelled out, as in "float minus 0". Among the texts,
// the blank and padded ones need white space kept, and the carriage returns need escaping, since
// an XML parser turns a bare one into a line feed. The UTF-8 text has sequences of two, three and
// four bytes.
const RoundTrip kCases[] = {
    Bool("bool true", true),
    Bool("bool false", false),
    Integer<std::int32_t>("int zero", 0),
    Integer<std::int32_t>("int min", INT32_MIN),
    Integer<std::int32_t>("int max", INT32_MAX),
    Integer<std::int64_t>("int64 min", INT64_MIN),
    Integer<std::int64_t>("int64 max", INT64_MAX),
    Float("float 0.1", 0.1f),
    Float("float minus 0", -0.0f),
    Float("float plus 0", 0.0f),
    Float("float max", FLT_MAX),
    Float("float lowest", -FLT_MAX),
    Float("float min normal", FLT_MIN),
    Float("float min subnormal", std::numeric_limits<float>::denorm_min()),
    Float("float inf", kInff),
    Float("float minus inf", -kInff),
    Float("float nan", kNaNf),
    Double("double 0.1", 0.1),
    Double("double 1e-7", 1e-7),
    Double("double third", 1.0 / 3.0),
    Double("double minus 0", -0.0),
    Double("double plus 0", 0.0),
    Double("double max", DBL_MAX),
    Double("double lowest", -DBL_MAX),
    Double("double min normal", DBL_MIN),
    Double("double min subnormal", std::numeric_limits<double>::denorm_min()),
    Double("double inf", kInf),
    Double("double minus inf", -kInf),
    Double("double nan", kNaN),
    Double("double minus nan", -kNaN),
    Text("text", "hello world"),
    Text("text empty", ""),
    Text("text null", nullptr, false),
    Text("text blank", "   "),
    Text("text padded", "  a  b  "),
    Text("text markup", "<a href=\"x\">&amp; 'q'</a> ]]>"),
    Text("text utf8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
    Text("text tab lf cr", "a\tb\nc\rd\r\ne"),
    Text("text reference-like", "&#x41; &lt;"),
    Bytes("bytes empty", {}),
    Bytes("bytes 0 1 2", {0, 1, 2}),
    Bytes("bytes all values", AllBytes()),
    Nested(),
    Lists(),
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(RoundTripTest, Memory)
{
    CMemDataObject memory;
    ASSERT_TRUE(GetParam().write(memory));
    GetParam().check(memory);

    SCOPED_TRACE("copy");
    const CMemDataObject copy(memory);
    GetParam().check(copy);

    // The earlier trace is still in scope, so a failure from here on prints both messages.
    SCOPED_TRACE("written as a list into another memory object");
    CMemDataObject outer;
    ASSERT_TRUE(memory.SerializeTo(outer));
    CMemDataObject back;
    ASSERT_TRUE(back.DeSerializeFrom(outer));
    GetParam().check(back);
}

TEST_P(RoundTripTest, XmlEachLayout)
{
    for (int layout : {0, 1, 2})
    {
        SCOPED_TRACE("layout " + std::to_string(layout));
        CXmlDataObject xml("Root", layout);
        const bool written = GetParam().write(xml);
        // A write that XML cannot hold must report failure and leave no key behind, so there is
        // nothing to read back.
        if (!GetParam().xmlHolds)
        {
            EXPECT_FALSE(written);
            EXPECT_FALSE(xml.HasValue("v"));
            continue;
        }
        ASSERT_TRUE(written);
        GetParam().check(xml);

        // tinyxml2 parses the text by itself first, so a fault in the printed XML shows apart from
        // one in CXmlDataObject's reading.
        const std::string text = ToXmlString(xml);
        tinyxml2::XMLDocument raw;
        ASSERT_EQ(raw.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS) << text;
        // The document was written with the root "Root"; parsing must succeed although this object
        // was made with another name.
        CXmlDataObject parsed("Other", layout);
        ASSERT_TRUE(parsed.Parse(text.c_str(), text.size())) << text;
        GetParam().check(parsed);
    }
}

TEST_P(RoundTripTest, MemoryThroughXml)
{
    CMemDataObject memory;
    ASSERT_TRUE(GetParam().write(memory));

    SCOPED_TRACE("memory object written as a list into XML");
    CXmlDataObject asList("Preset");
    // Has no exception for xmlHolds: written as a list, even the null text must come back from
    // XML. Only the copy entry by entry below cannot carry it.
    ASSERT_TRUE(asList.WriteObject("state", memory));
    const std::string text = ToXmlString(asList);
    CXmlDataObject parsed("Preset");
    ASSERT_TRUE(parsed.Parse(text.c_str(), text.size())) << text;
    CMemDataObject back;
    ASSERT_TRUE(parsed.ReadObject("state", back));
    GetParam().check(back);

    SCOPED_TRACE("memory object copied entry by entry into XML");
    CXmlDataObject copied("Preset");
    // CopyTo must return false when an entry cannot be written, so the null text is expected to
    // fail here.
    EXPECT_EQ(memory.CopyTo(copied), GetParam().xmlHolds);
    if (GetParam().xmlHolds)
        GetParam().check(copied);
}

// Replaces everything but letters and digits with an underscore, which suits both GoogleTest names
// and XML element names: "float 0.1" becomes "float_0_1".
std::string TestName(const char* name)
{
    std::string text = name;
    for (char& c : text)
    {
        // isalnum is undefined for negative values, which a plain char may hold, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return text;
}

// Every kind in one saved document per layout: tinyxml2 reads it back and xmllint finds it
// well-formed.
TEST(RoundTripFiles, AllKindsInOneDocument)
{
    CTempFolder folder;
    for (int layout : {0, 1, 2})
    {
        SCOPED_TRACE("layout " + std::to_string(layout));
        CXmlDataObject xml("Preset", layout);
        for (const auto& c : kCases)
        {
            if (c.xmlHolds)
            {
                // Each case gets an object of its own because most of them write to the same key
                // "v". The case "int64 min" goes under "kint64_min".
                ASSERT_TRUE(xml.WriteObject(("k" + TestName(c.name)).c_str(), CWriterFn(c.write))) << c.name;
            }
        }
        const std::string path = folder.File(("all" + std::to_string(layout) + ".xml").c_str());
        ASSERT_TRUE(xml.SaveFile(path.c_str()));
        tinyxml2::XMLDocument raw;
        EXPECT_EQ(raw.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
        // The check with xmllint is left out on machines that do not have it at this path.
        if (access(kXmllint, X_OK) == 0)
        {
            EXPECT_TRUE(XmllintAccepts(path));
        }
        CXmlDataObject loaded("Other", layout);
        ASSERT_TRUE(loaded.LoadFile(path.c_str()));
        for (const auto& c : kCases)
        {
            if (!c.xmlHolds)
                continue;
            SCOPED_TRACE(c.name);
            // The reader returns true whatever check finds, since check reports through its own
            // assertions. A failed ASSERT inside check leaves only check, so the remaining cases
            // still run.
            CReaderFn reader([&](const IReadDataStream& s) {
                c.check(s);
                return true;
            });
            // Also catches an object missing from the file, for which the reader would never be
            // called.
            EXPECT_TRUE(loaded.ReadObject(("k" + TestName(c.name)).c_str(), reader));
        }
    }
}

// Names each test after its case, so a failure shows the value kind instead of an index.
INSTANTIATE_TEST_SUITE_P(AllKinds, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return TestName(info.param.name); });

} // namespace
