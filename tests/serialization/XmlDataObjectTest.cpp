/*
 * Checks an XML element used as a keyed data stream: the exact text it prints, what it reads back
 * and what it refuses. A number picks the layout: 0, which is also the default, keeps values as
 * attributes, 1 as child elements named after the key, and 2 as elements named after the value's
 * type with the key in a "name" attribute. Many tests print one object and parse the text into a
 * second, so writer and reader are held against each other. CWriterFn and CReaderFn wrap lambdas
 * that act as nested objects. The file tests also look at modes, links and leftovers on disk.
 */
#include "SerializationTestUtil.h"

#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <clocale>
#include <cstring>
#include <memory>
#include <cstdio>
#include <locale.h>
#include <sys/stat.h>

namespace
{

using namespace SerializationTest;

// ToXmlString puts the root element right after this, with no line break between them.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(XmlDataObject, AttributeLayoutDocument)
{
    // Values become attributes in the order of writing, a nested object becomes a child element,
    // and the markup characters in a text are escaped.
    CXmlDataObject preset("Preset");
    ASSERT_TRUE(preset.WriteInt("version", 4));
    ASSERT_TRUE(preset.WriteString("progName", "Init & <Go>"));
    ASSERT_TRUE(preset.WriteObject("model", CWriterFn([](IWriteDataStream& s) { return s.WriteDouble("k", 0.5); })));
    EXPECT_EQ(ToXmlString(preset), std::string(kDeclaration) +
                                       "<Preset version=\"4\" progName=\"Init &amp; &lt;Go&gt;\"><model k=\"0.5\"/></Preset>");
}

TEST(XmlDataObject, NewDocumentPrintsOnOneLine)
{
    EXPECT_EQ(ToXmlString(CXmlDataObject("ClipboardData")), std::string(kDeclaration) + "<ClipboardData/>");
}

// The write is held as a callable so that one table can cover value types with different write
// methods.
struct NumberText
{
    const char* name;
    std::function<bool(IWriteDataStream&)> write;
    const char* text;
};

// The exact texts, which other programs and stored files rely on.
TEST(XmlDataObject, NumberTexts)
{
    // A double gets at most 20 significant digits and a float at most 11, with trailing zeros
    // dropped: 0.1 is cut at 0.10000000000000000555, while 0.5 stays short. A number too long for
    // its digits takes an exponent: 1e21 has 22 digits and prints as 1e+21, but 1e10f has exactly
    // 11 and prints in full. The lowest int is spelled -2147483647 - 1 because 2147483648 does not
    // fit an int before the minus applies. The bytes hold a zero, so their length is passed.
    const NumberText cases[] = {
        {"double 0.1", [](IWriteDataStream& s) { return s.WriteDouble("v", 0.1); }, "0.10000000000000000555"},
        {"double 0.5", [](IWriteDataStream& s) { return s.WriteDouble("v", 0.5); }, "0.5"},
        {"double 1e-7", [](IWriteDataStream& s) { return s.WriteDouble("v", 1e-7); }, "9.9999999999999995475e-08"},
        {"double -0", [](IWriteDataStream& s) { return s.WriteDouble("v", -0.0); }, "-0"},
        {"double 1e21", [](IWriteDataStream& s) { return s.WriteDouble("v", 1e21); }, "1e+21"},
        {"double 1234.5", [](IWriteDataStream& s) { return s.WriteDouble("v", 1234.5); }, "1234.5"},
        {"float 0.1", [](IWriteDataStream& s) { return s.WriteFloat("v", 0.1f); }, "0.10000000149"},
        {"float 1e10", [](IWriteDataStream& s) { return s.WriteFloat("v", 1e10f); }, "10000000000"},
        {"int", [](IWriteDataStream& s) { return s.WriteInt("v", -2147483647 - 1); }, "-2147483648"},
        {"int64", [](IWriteDataStream& s) { return s.WriteInt64("v", 1234567890123LL); }, "1234567890123"},
        {"bool", [](IWriteDataStream& s) { return s.WriteBool("v", true); }, "1"},
        {"bytes", [](IWriteDataStream& s) { return s.WriteData("v", "\0\1\2", 3); }, "AAEC"},
    };
    for (const auto& c : cases)
    {
        CXmlDataObject xml("R");
        ASSERT_TRUE(c.write(xml)) << c.name;
        EXPECT_STREQ(xml.GetElement()->Attribute("v"), c.text) << c.name;
    }
}

// Numbers must not follow the process locale: a comma-decimal locale on this thread changes
// nothing in what is written or read.
TEST(XmlDataObject, NumbersIgnoreTheThreadLocale)
{
    // Locale names differ between systems, so the first one that is installed is taken.
    locale_t comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    {
        comma = newlocale(LC_ALL_MASK, name, nullptr);
        if (comma != nullptr)
            break;
    }
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale is installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    const locale_t previous = uselocale(comma);
    // Proves that the comma is really in force; without it, the checks below would pass even for
    // code that follows the locale.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale is in force on this thread";

    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.WriteDouble("d", 1234.5));
    ASSERT_TRUE(xml.WriteFloat("f", 0.25f));
    EXPECT_STREQ(xml.GetElement()->Attribute("d"), "1234.5");
    EXPECT_STREQ(xml.GetElement()->Attribute("f"), "0.25");
    // Set as raw text, so that reading is tested apart from writing. A parser that expects a comma
    // would stop at the point and give 2.
    xml.GetElement()->SetAttribute("p", "2.75");
    double d = 0, p = 0;
    float f = 0;
    EXPECT_TRUE(xml.ReadDouble("d", d));
    EXPECT_TRUE(xml.ReadFloat("f", f));
    EXPECT_TRUE(xml.ReadDouble("p", p));
    EXPECT_EQ(d, 1234.5);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(p, 2.75);

    // The old locale goes back first, because a locale must not be freed while the thread still
    // uses it.
    uselocale(previous);
    freelocale(comma);
}

struct ReadCase
{
    const char* text;
    bool readOk;
    double value; // expected when readOk, else the untouched destination 42
};

TEST(XmlDataObject, NumberParsing)
{
    // Leading spaces and one sign are skipped, then the longest number at the front counts: "1e3x"
    // gives 1000 and "0x10" gives 0, as the parse stops at the x. Text with no number at its front
    // is refused. So is an overflow such as "1e999", though a written "inf" is a valid value.
    const ReadCase cases[] = {
        {"12abc", true, 12},      {"  -0.5", true, -0.5}, {"+3", true, 3},       {"1e3x", true, 1000},
        {"abc", false, 42},       {"", false, 42},        {"-", false, 42},      {"+-1", false, 42},
        {"0x10", true, 0},        {"inf", true, INFINITY}, {"1e999", false, 42}, {",5", false, 42},
    };
    for (const auto& c : cases)
    {
        CXmlDataObject xml("R");
        xml.GetElement()->SetAttribute("v", c.text);
        // 42 marks the destination, so a refused read that still stored something would be
        // noticed.
        double d = 42;
        EXPECT_EQ(xml.ReadDouble("v", d), c.readOk) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }
    CXmlDataObject xml("R");
    // 3000000000 is above the 32-bit limit of 2147483647, so ReadInt refuses it while ReadInt64
    // takes it.
    xml.GetElement()->SetAttribute("big", "3000000000");
    xml.GetElement()->SetAttribute("abc", "abc");
    xml.GetElement()->SetAttribute("t", "true");
    xml.GetElement()->SetAttribute("two", "2");
    // The leading space is skipped here too, so this counts as 1.
    xml.GetElement()->SetAttribute("one", " 1");
    std::int32_t i = 7;
    EXPECT_FALSE(xml.ReadInt("big", i)) << "out of range";
    EXPECT_FALSE(xml.ReadInt("abc", i));
    EXPECT_EQ(i, 7);
    std::int64_t big = 0;
    EXPECT_TRUE(xml.ReadInt64("big", big));
    EXPECT_EQ(big, 3000000000LL);
    bool b = false;
    EXPECT_FALSE(xml.ReadBool("t", b)) << "only 0 and 1 are booleans";
    EXPECT_FALSE(xml.ReadBool("two", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(xml.ReadBool("one", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(xml.ReadBool("missing", b));
}

TEST(XmlDataObject, ReplacingKeysInEachLayout)
{
    CXmlDataObject attr("R", 0);
    // Writes nothing and succeeds, so the object becomes an empty child element.
    CWriterFn empty([](IWriteDataStream&) { return true; });
    ASSERT_TRUE(attr.WriteObject("k", empty));
    // A key lives in one place only: the attribute removes the child of the same name, and the
    // object written next removes the attribute.
    ASSERT_TRUE(attr.WriteInt("k", 3));
    EXPECT_EQ(ToXmlString(attr), std::string(kDeclaration) + "<R k=\"3\"/>");
    ASSERT_TRUE(attr.WriteObject("k", empty));
    EXPECT_EQ(ToXmlString(attr), std::string(kDeclaration) + "<R><k/></R>");

    CXmlDataObject elements("R", 1);
    ASSERT_TRUE(elements.WriteInt("k", 1));
    ASSERT_TRUE(elements.WriteInt("k", 2));
    EXPECT_EQ(ToXmlString(elements), std::string(kDeclaration) + "<R><k>2</k></R>");

    // The element is named after the type, so rewriting an integer as a string must remove the old
    // element and not just the one with the same tag.
    CXmlDataObject typed("R", 2);
    ASSERT_TRUE(typed.WriteInt("k", 1));
    ASSERT_TRUE(typed.WriteString("k", "x y"));
    ASSERT_TRUE(typed.WriteObject("o", empty));
    EXPECT_EQ(ToXmlString(typed),
              std::string(kDeclaration) + "<R><STRING name=\"k\">x y</STRING><OBJECT name=\"o\"/></R>");
}

TEST(XmlDataObject, TypedLayoutFindsKeysByName)
{
    // The tags are of no type the writer knows, because a lookup goes by the "name" attribute
    // alone. The array is parsed without its closing zero, hence the minus one.
    const char text[] = "<R><WHATEVER name=\"n\">17</WHATEVER><INTEGER>5</INTEGER><X name=\"o\"><DOUBLE name=\"d\">0.5</DOUBLE></X></R>";
    CXmlDataObject xml("R", 2);
    ASSERT_TRUE(xml.Parse(text, sizeof text - 1));
    std::int32_t n = 0;
    EXPECT_TRUE(xml.ReadInt("n", n));
    EXPECT_EQ(n, 17);
    EXPECT_FALSE(xml.ReadInt("INTEGER", n)) << "elements without a name are skipped";
    double d = 0;
    CReaderFn reader([&](const IReadDataStream& s) { return s.ReadDouble("d", d); });
    EXPECT_TRUE(xml.ReadObject("o", reader));
    EXPECT_EQ(d, 0.5);
}

TEST(XmlDataObject, TextsAndBlocksWithoutText)
{
    const char text[] = "<R a=\"\" bad=\"AAE\" chars=\"AA!=\"><child/></R>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(text, sizeof text - 1));
    EXPECT_EQ(ReadText(xml, "child"), "") << "a key naming only a child element reads as an empty text";
    EXPECT_EQ(ReadText(xml, "missing"), "<absent>");

    // A null buffer asks only for the size. The 77 shows that length is written in each case, also
    // on a refused block, where it becomes 0.
    std::uint32_t length = 77;
    EXPECT_TRUE(xml.ReadDataInto("child", nullptr, length)) << "no text: an empty block";
    EXPECT_EQ(length, 0u);
    length = 77;
    EXPECT_TRUE(xml.ReadDataInto("a", nullptr, length));
    EXPECT_EQ(length, 0u);
    length = 77;
    EXPECT_FALSE(xml.ReadDataInto("bad", nullptr, length)) << "length not a multiple of four";
    EXPECT_EQ(length, 0u);
    length = 77;
    EXPECT_FALSE(xml.ReadDataInto("chars", nullptr, length)) << "character outside the alphabet";
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(xml.ReadDataInto("missing", nullptr, length));

    unsigned char* data = reinterpret_cast<unsigned char*>(&length);
    // Unlike ReadDataInto, which sets the length to 0 on bad text, ReadData keeps the caller's
    // size when it refuses.
    std::uint32_t size = 5;
    EXPECT_FALSE(xml.ReadData("bad", data, size));
    EXPECT_EQ(size, 5u) << "a refused block leaves the outputs";
    ASSERT_TRUE(xml.ReadData("a", data, size));
    // On success the caller owns the array, even one of size 0, and must free it with delete[].
    std::unique_ptr<unsigned char[]> owned(data);
    EXPECT_NE(data, nullptr) << "an empty text gives an allocated empty block";
    EXPECT_EQ(size, 0u);

    CXmlDataObject sizes("R");
    // Four characters of base64 carry three bytes, and each "=" takes one away: "AAEC" is 3 bytes
    // and "AA==" is 1.
    sizes.GetElement()->SetAttribute("b3", "AAEC");
    sizes.GetElement()->SetAttribute("b1", "AA==");
    EXPECT_TRUE(sizes.ReadDataInto("b3", nullptr, length));
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(sizes.ReadDataInto("b1", nullptr, length));
    EXPECT_EQ(length, 1u);
    // Two bytes cannot hold three: the read is refused, but length then gives the size needed, so
    // a caller can try again with a larger buffer.
    unsigned char two[2];
    length = 2;
    EXPECT_FALSE(sizes.ReadDataInto("b3", two, length));
    EXPECT_EQ(length, 3u);
}

TEST(XmlDataObject, RefusesWhatXmlCannotCarry)
{
    for (int layout : {0, 1, 2})
    {
        CXmlDataObject xml("R", layout);
        EXPECT_FALSE(xml.WriteString("t", nullptr)) << layout;
        EXPECT_TRUE(xml.WriteString("bell", "bell\x07")) << layout;
        // EF BF BD is U+FFFD in UTF-8, which takes the place of the bell already in the object and
        // not only in the printed text.
        EXPECT_EQ(ReadText(xml, "bell"), "bell\xEF\xBF\xBD") << "written as it would be read back";
        // A null block with a length and a negative length are both refused, and so is a null key.
        // None of these may leave an entry behind.
        EXPECT_FALSE(xml.WriteData("t", nullptr, 3)) << layout;
        EXPECT_FALSE(xml.WriteData("t", "x", -1)) << layout;
        EXPECT_FALSE(xml.WriteInt(nullptr, 1)) << layout;
        EXPECT_FALSE(xml.HasValue("t"));
        xml.RemoveValue("bell");
        // Layouts 0 and 1 use the key as an XML name, which cannot start with a digit or hold a
        // space or a slash. Layout 2 keeps it in an attribute value, where such keys are fine.
        const bool nameKeys = layout != 2;
        EXPECT_EQ(xml.WriteInt("1st", 1), !nameKeys) << layout;
        EXPECT_EQ(xml.WriteInt("a b", 1), !nameKeys) << layout;
        EXPECT_EQ(xml.WriteObject("x/y", CWriterFn([](IWriteDataStream&) { return true; })), !nameKeys) << layout;
        EXPECT_TRUE(xml.WriteInt("ok-key_1.x", 1));
        const std::string text = ToXmlString(xml);
        // A plain tinyxml2 document parses the result, so the check does not rest on the reader of
        // the class under test.
        tinyxml2::XMLDocument check;
        EXPECT_EQ(check.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
    }
    CXmlDataObject xml("R");
    // The null text must be refused before the old value is removed.
    ASSERT_TRUE(xml.WriteString("t", "kept"));
    EXPECT_FALSE(xml.WriteString("t", nullptr));
    EXPECT_EQ(ReadText(xml, "t"), "kept") << "a refused write changes nothing";
}

// A control character that reached a document (the parser lets it through) reads as it will be
// written, so what restores also saves.
TEST(XmlDataObject, ControlCharactersReadAsTheyWillBeWritten)
{
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // B is one.
    const char text[] = "<R name=\"A\x01" "B\"><t>C\x1F</t></R>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(text, sizeof text - 1));
    EXPECT_EQ(ReadText(xml, "name"), "A\xEF\xBF\xBD" "B");
    // The same text now goes the other way, through writing, printing and parsing, and must end up
    // equal to what was read directly.
    CXmlDataObject copy("R");
    ASSERT_TRUE(copy.WriteString("name", "A\x01" "B"));
    const std::string printed = ToXmlString(copy);
    CXmlDataObject again("R");
    ASSERT_TRUE(again.Parse(printed.c_str(), printed.size()));
    EXPECT_EQ(ReadText(again, "name"), ReadText(xml, "name"));
}

// A text XML does not carry (a name a plug-in reports in Latin-1, a sequence cut short, a
// surrogate, a non-character, a control character) is written with U+FFFD in its place, in every
// layout, so that another XML reader reads the file, and it reads back as it was written.
TEST(XmlDataObject, TextsXmlDoesNotCarryAreWrittenSoThatOtherReadersReadThem)
{
    // A broken sequence gives one U+FFFD and not one per byte: the two bytes of the cut sequence
    // and the three of the surrogate each become a single mark. In Latin-1 text each stray byte is
    // replaced by itself and the letters around it stay. The last row must pass unchanged,
    // including its four-byte character and the tab.
    const struct
    {
        const char* what;
        const char* text;
        const char* written;
    } cases[] = {
        {"Latin-1", "Caf\xE9 Cr\xE8me", "Caf\xEF\xBF\xBD Cr\xEF\xBF\xBDme"},
        {"cut short", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80z", "\xEF\xBF\xBDz"},
        {"a non-character", "\xEF\xBF\xBF", "\xEF\xBF\xBD"},
        {"a control character", "bell\x07", "bell\xEF\xBF\xBD"},
        {"what XML carries", "caf\xC3\xA9 \xF0\x9F\x8E\xB5\t", "caf\xC3\xA9 \xF0\x9F\x8E\xB5\t"},
    };
    CTempFolder folder;
    for (const auto& c : cases)
        for (int layout : {0, 1, 2})
        {
            SCOPED_TRACE(std::string(c.what) + ", layout " + std::to_string(layout));
            CXmlDataObject xml("R", layout);
            ASSERT_TRUE(xml.WriteString("t", c.text));
            EXPECT_EQ(ReadText(xml, "t"), c.written) << "written as it would be read back";
            // The same file name serves each pass, so the saves after the first also replace an
            // existing file.
            const std::string path = folder.File("texts.xml");
            ASSERT_TRUE(xml.SaveFile(path.c_str()));
            // An outside reader has to accept the file, because the parser used here lets control
            // characters through and would not notice them.
            EXPECT_TRUE(XmllintAccepts(path));
            CXmlDataObject again("R", layout);
            ASSERT_TRUE(again.LoadFile(path.c_str()));
            EXPECT_EQ(ReadText(again, "t"), c.written);
        }
}

TEST(XmlDataObject, CarriageReturnsSurvivePrinting)
{
    // XML readers turn a bare CR, or CR followed by LF, into a single LF. The CR therefore has to
    // be printed as a character reference, while the LF can stay as it is.
    CXmlDataObject xml("R", 1);
    ASSERT_TRUE(xml.WriteString("t", "a\rb\r\nc"));
    const std::string text = ToXmlString(xml);
    EXPECT_NE(text.find("a&#xD;b&#xD;\nc"), std::string::npos) << text;
    CXmlDataObject parsed("R", 1);
    ASSERT_TRUE(parsed.Parse(text.c_str(), text.size()));
    EXPECT_EQ(ReadText(parsed, "t"), "a\rb\r\nc");
}

TEST(XmlDataObject, TextsOfWhiteSpaceReadBackAsWritten)
{
    // Parsers may drop text between tags when it is only white space. Layout 0 is left out because
    // it keeps texts in attributes.
    const char* const texts[] = {" ", "\t\n ", "\r", " \r\n ", "\r\r", "\n\r"};
    for (int layout : {1, 2})
    {
        for (const char* value : texts)
        {
            CXmlDataObject xml("R", layout);
            ASSERT_TRUE(xml.WriteString("t", value));
            const std::string text = ToXmlString(xml);
            CXmlDataObject parsed("R", layout);
            ASSERT_TRUE(parsed.Parse(text.c_str(), text.size())) << text;
            EXPECT_EQ(ReadText(parsed, "t"), value) << "layout " << layout << ": " << text;
        }
    }
}

TEST(XmlDataObject, FailedParseLeavesNoElement)
{
    CXmlDataObject xml("Preset");
    // The closing tag of <a> is missing, so the parse fails after the root has been opened.
    const char broken[] = "<Preset><a></Preset>";
    EXPECT_FALSE(xml.Parse(broken, sizeof broken - 1));
    // The root made by the constructor is gone as well. Until a later Parse succeeds, writes and
    // reads answer false instead of reaching for a missing element.
    EXPECT_EQ(xml.GetElement(), nullptr);
    EXPECT_FALSE(xml.WriteInt("x", 1));
    std::int32_t v = 0;
    EXPECT_FALSE(xml.ReadInt("x", v));
    // Well-formed as far as it goes, but it has no root element to read from.
    const char onlyDeclaration[] = "<?xml version=\"1.0\"?>";
    EXPECT_FALSE(xml.Parse(onlyDeclaration, sizeof onlyDeclaration - 1));
    const char other[] = "<Root a=\"2\"/>";
    ASSERT_TRUE(xml.Parse(other, sizeof other - 1)) << "any root name";
    EXPECT_TRUE(xml.ReadInt("a", v));
    EXPECT_EQ(v, 2);
}

TEST(XmlDataObject, NoDtdOrExternalEntity)
{
    // The entity x points to a real file with known content, so its text would turn up in the
    // attribute if the parser followed it. The entity y is declared inside the document and tests
    // plain expansion.
    CTempFolder folder;
    const std::string secret = folder.File("secret.txt");
    std::FILE* f = std::fopen(secret.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("SECRET", f);
    std::fclose(f);
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY x SYSTEM \"file://" + secret +
                             "\"><!ENTITY y \"inner\">]><R a=\"&x;\"><t>&y;</t></R>";
    CXmlDataObject xml("R");
    // Both outcomes are accepted: the document is refused, or it is read with neither entity
    // replaced by its content.
    if (!xml.Parse(text.c_str(), text.size()))
    {
        SUCCEED() << "refusing the document is fine too";
        return;
    }
    EXPECT_EQ(ReadText(xml, "a").find("SECRET"), std::string::npos);
    EXPECT_EQ(ReadText(xml, "t").find("inner"), std::string::npos);
}

TEST(XmlDataObject, SaveAndLoadFile)
{
    CTempFolder folder;
    const std::string path = folder.File("Default.preset");
    CXmlDataObject preset("Preset");
    ASSERT_TRUE(preset.WriteInt("version", 4));
    // The name holds quotes, markup characters, a tab and a line end. The last two need care in an
    // attribute, where an XML reader turns them into spaces unless they are written as references.
    ASSERT_TRUE(preset.WriteString("name", "caf\xC3\xA9 \"1\" & <2>\ttab\nline"));
    ASSERT_TRUE(preset.WriteObject("model", CWriterFn([](IWriteDataStream& s) {
                    // The blob has a zero byte in the middle, so both its writing and its
                    // comparison below go by length, not by a closing zero.
                    return s.WriteDouble("gain", -6.5) && s.WriteData("blob", "\xFF\x00\x7F", 3) &&
                           s.WriteObject("deep", CWriterFn([](IWriteDataStream& d) { return d.WriteBool("on", true); }));
                })));
    ASSERT_TRUE(preset.SaveFile(path.c_str()));

    std::ifstream in(path);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // SaveFile indents, unlike ToXmlString, which prints on one line. The object "deep" is two
    // levels down and so stands behind eight spaces.
    EXPECT_NE(saved.find("\n    <model"), std::string::npos) << "four spaces per level\n" << saved;
    EXPECT_NE(saved.find("\n        <deep"), std::string::npos) << saved;
    struct stat info{};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Anyone may read the saved preset, but only its owner may write it.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    if (access(kXmllint, X_OK) == 0)
    {
        EXPECT_TRUE(XmllintAccepts(path)) << saved;
    }

    // The name given here does not matter, since loading replaces the whole root.
    CXmlDataObject loaded("Other");
    ASSERT_TRUE(loaded.LoadFile(path.c_str()));
    std::int32_t version = 0;
    EXPECT_TRUE(loaded.ReadInt("version", version));
    EXPECT_EQ(version, 4);
    EXPECT_EQ(ReadText(loaded, "name"), "caf\xC3\xA9 \"1\" & <2>\ttab\nline");
    double gain = 0;
    bool on = false;
    std::string blob;
    CReaderFn model([&](const IReadDataStream& s) {
        // ReadData allocates the array, so the lambda copies it into the string by length and then
        // frees it.
        unsigned char* data = nullptr;
        std::uint32_t n = 0;
        EXPECT_TRUE(s.ReadData("blob", data, n));
        blob.assign(reinterpret_cast<char*>(data), n);
        delete[] data;
        CReaderFn deep([&](const IReadDataStream& d) { return d.ReadBool("on", on); });
        return s.ReadDouble("gain", gain) && s.ReadObject("deep", deep);
    });
    EXPECT_TRUE(loaded.ReadObject("model", model));
    EXPECT_EQ(gain, -6.5);
    EXPECT_TRUE(on);
    EXPECT_EQ(blob, std::string("\xFF\x00\x7F", 3));

    // A failed save keeps the old file and leaves no temporary behind.
    const std::string folderPath = folder.File("sub");
    // Even the folder "sub" is not created until further down, so there is no place for the file
    // or a temporary one.
    EXPECT_FALSE(preset.SaveFile((folderPath + "/missing/x.preset").c_str()));
    EXPECT_FALSE(loaded.LoadFile(folder.File("nothing.xml").c_str()));
    // A failed load drops the document loaded before it. SaveFile then has to refuse, or it would
    // put an empty file over a good preset.
    EXPECT_EQ(loaded.GetElement(), nullptr);
    EXPECT_FALSE(loaded.SaveFile(path.c_str())) << "nothing to save";
    CXmlDataObject again("X");
    EXPECT_TRUE(again.LoadFile(path.c_str())) << "the old file is intact";

    // Only regular files are replaced: a folder or a FIFO named as the file stays what it is.
    ASSERT_EQ(mkdir(folderPath.c_str(), 0755), 0);
    const std::string fifo = folder.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& target : {folderPath, fifo})
    {
        EXPECT_FALSE(preset.SaveFile(target.c_str())) << target;
        // Checks the target after the save, since a save that renames a new file over its target
        // would leave a regular file here.
        struct stat after{};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_FALSE(S_ISREG(after.st_mode)) << target;
        // Nor are they read: a FIFO named as a preset (listed in a presets menu) is refused at
        // once, without waiting for a writer.
        EXPECT_FALSE(again.LoadFile(target.c_str())) << target;
    }
}

// A preset shared into a folder by a symbolic link stays a link when it is saved: the file the link
// leads to takes the new content. A link that leads nowhere is refused and left as it is.
TEST(XmlDataObject, SaveWritesThroughSymbolicLinks)
{
    CTempFolder folder;
    ASSERT_EQ(mkdir(folder.File("shared").c_str(), 0755), 0);
    const std::string real = folder.File("shared/Real.preset");
    CXmlDataObject old("Preset");
    // Version 1 goes straight into the real file; the saves through the links below then write 2
    // and 3.
    ASSERT_TRUE(old.WriteInt("version", 1));
    ASSERT_TRUE(old.SaveFile(real.c_str()));
    const std::string link = folder.File("Link.preset");
    const std::string chain = folder.File("Chain.preset");
    // This target is relative, so it counts from the folder of the link and not from the working
    // folder of the test. The chain then points to the link by its full path, which makes two
    // steps to the real file.
    ASSERT_EQ(symlink("shared/Real.preset", link.c_str()), 0);
    ASSERT_EQ(symlink(link.c_str(), chain.c_str()), 0);

    for (const std::string& path : {link, chain})
    {
        CXmlDataObject preset("Preset");
        // A different number for each path shows that the content read below came from this very
        // save.
        const std::int32_t version = path == link ? 2 : 3;
        ASSERT_TRUE(preset.WriteInt("version", version));
        ASSERT_TRUE(preset.SaveFile(path.c_str())) << path;
        struct stat info{};
        // lstat describes the link itself, whereas stat would follow it and report a regular file
        // either way.
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "saving " << path << " kept the link";
        ASSERT_EQ(lstat(chain.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "saving " << path << " kept the chain";
        CXmlDataObject loaded("X");
        // Loaded by its real path, so the check does not depend on the reader following links.
        ASSERT_TRUE(loaded.LoadFile(real.c_str()));
        std::int32_t read = 0;
        EXPECT_TRUE(loaded.ReadInt("version", read));
        EXPECT_EQ(read, version) << "the linked file has the content saved through " << path;
    }

    const std::string dangling = folder.File("Dangling.preset");
    // The folder "shared" exists and only the file is missing, so creating the target would be
    // possible; the save must still refuse.
    ASSERT_EQ(symlink("shared/Gone.preset", dangling.c_str()), 0);
    CXmlDataObject preset("Preset");
    ASSERT_TRUE(preset.WriteInt("version", 4));
    EXPECT_FALSE(preset.SaveFile(dangling.c_str()));
    struct stat info{};
    ASSERT_EQ(lstat(dangling.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(XmlDataObject, ClearAndRemove)
{
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.WriteInt("a", 1));
    ASSERT_TRUE(xml.WriteObject("b", CWriterFn([](IWriteDataStream&) { return true; })));
    EXPECT_TRUE(xml.HasValue("a"));
    EXPECT_TRUE(xml.HasValue("b"));
    EXPECT_TRUE(xml.RemoveValue("a"));
    // Removing a key that isn't there counts as success, since the result is the same.
    EXPECT_TRUE(xml.RemoveValue("nothing"));
    EXPECT_FALSE(xml.HasValue("a"));
    // Clearing drops attributes and children but keeps the root, which prints as an empty element.
    xml.Clear();
    EXPECT_FALSE(xml.HasValue("b"));
    EXPECT_EQ(ToXmlString(xml), std::string(kDeclaration) + "<R/>");
}

TEST(XmlDataObject, WriteObjectAnswersTheObject)
{
    CXmlDataObject xml("R");
    // The nested object writes its value and then reports failure. WriteObject passes the failure
    // on but does not take the child back.
    EXPECT_FALSE(xml.WriteObject("o", CWriterFn([](IWriteDataStream& s) { return s.WriteInt("x", 1) && false; })));
    EXPECT_TRUE(xml.HasValue("o"));
    CReaderFn failing([](const IReadDataStream&) { return false; });
    // The first read fails because the object says so, the second because no such key exists; the
    // caller gets the same answer for both.
    EXPECT_FALSE(xml.ReadObject("o", failing));
    EXPECT_FALSE(xml.ReadObject("missing", failing));
}

// Records with many keys are read through an index; it must answer as the element does, also
// after writes through the same object.
TEST(XmlDataObject, ManyKeysReadAsFewDo)
{
    for (int layout : {0, 1, 2})
    {
        CXmlDataObject xml("R", layout);
        // Each value is three times its number, so an index that returns a neighbour's entry gives
        // a wrong value.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(xml.WriteInt(("p" + std::to_string(i)).c_str(), i * 3));
        const std::string text = ToXmlString(xml);
        CXmlDataObject parsed("R", layout);
        ASSERT_TRUE(parsed.Parse(text.c_str(), text.size()));
        std::int32_t value = -1;
        // Reading from last to first goes against the stored order, so a search that simply moves
        // on from its last hit cannot pass.
        for (int i = 299; i >= 0; --i)
        {
            ASSERT_TRUE(parsed.ReadInt(("p" + std::to_string(i)).c_str(), value)) << layout << " " << i;
            EXPECT_EQ(value, i * 3);
        }
        EXPECT_FALSE(parsed.HasValue("p300")) << layout;
        // The index is in use by now. A new key, a changed one and a removed one must all be seen
        // through it, and the untouched p7 must still give 7 * 3 = 21.
        ASSERT_TRUE(parsed.WriteInt("p300", 7));
        ASSERT_TRUE(parsed.WriteInt("p5", 8));
        ASSERT_TRUE(parsed.RemoveValue("p6"));
        EXPECT_TRUE(parsed.ReadInt("p300", value) && value == 7) << layout;
        EXPECT_TRUE(parsed.ReadInt("p5", value) && value == 8) << layout;
        EXPECT_FALSE(parsed.HasValue("p6")) << layout;
        EXPECT_TRUE(parsed.ReadInt("p7", value) && value == 21) << layout;
    }
}

// Builds one closed element with numbered attributes whose values start again after 96, so p97
// holds 0. The extra text goes in just before the end and brings its own leading space: two
// attributes and " q" give <S p0="0" p1="1" q/>.
std::string WideElement(const char* name, int attributes, const char* extra = "")
{
    std::string text = std::string("<") + name;
    for (int i = 0; i < attributes; ++i)
        text += " p" + std::to_string(i) + "=\"" + std::to_string(i % 97) + "\"";
    return text + extra + "/>";
}

// The parser checks every attribute against the others of its element; a document built to make
// that cost minutes is refused, wherever its attributes hide. An element with many attributes is
// no such document: it reads whole, in a time linear in its attributes.
TEST(XmlDataObject, DocumentsWithTooManyAttributesAreRefused)
{
    // Each document has to be refused as a whole. The wide ones pair a great many attributes with
    // damage at the end, and one splits them over two elements in different parents, so looking at
    // the first element only is not enough.
    const std::string cases[] = {
        // The tag is damaged after its attributes: the parser would check them all first.
        "<R>" + WideElement("S", 65536, " !") + "</R>",
        "<R><!-- <x a='1'> --><A>" + WideElement("S", 20000, " =") + "</A><B>" + WideElement("S", 20000, " =") +
            "</B></R>",
        // Repeated attributes, among the first ones, far apart, and across the first and the rest.
        "<R>" + WideElement("S", 3, " p1='x'") + "</R>",
        "<R>" + WideElement("S", 5000, " p4000='x'") + "</R>",
        "<R>" + WideElement("S", 5000, " p3='x'") + "</R>",
        "<R>" + WideElement("S", 5000, " q='1' q='2'") + "</R>",
        // An attribute without a value, far into the element.
        "<R>" + WideElement("S", 5000, " q") + "</R>",
    };
    for (const std::string& text : cases)
    {
        CXmlDataObject xml("R");
        EXPECT_FALSE(xml.Parse(text.c_str(), text.size())) << text.substr(text.size() - 40);
        EXPECT_EQ(xml.GetElement(), nullptr);
    }
    // Allowed, though it has an equals sign and a ">" inside quoted values and more of them in a
    // comment. A count of attributes that ignores quotes and comments would go wrong here.
    const std::string fine = "<R a=\"x=y\" b='>'><!-- = = = -->" + WideElement("S", 2000) + "</R>";
    CXmlDataObject xml("R");
    EXPECT_TRUE(xml.Parse(fine.c_str(), fine.size()));

    // The same document goes through a file, because loading must refuse it just as Parse does.
    const std::string path = ::testing::TempDir() + "/wide.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(cases[0].data(), 1, cases[0].size(), file);
    std::fclose(file);
    EXPECT_FALSE(xml.LoadFile(path.c_str()));
    std::remove(path.c_str());
}

// Elements of many attributes, among ordinary markup, read whole and print back byte for byte;
// values with references, quotes and line ends read as the parser reads them anywhere.
TEST(XmlDataObject, WideElementsReadWholeAndPrintBackUnchanged)
{
    // Values the parser changes while reading: single quotes around double ones, named and numeric
    // references, a carriage return and a raw tab.
    const std::string odd = " a='say \"hi\"' b=\"&lt;&amp;&#x41;&gt;\" c=\"x&#xD;y\" d=\"tab\ttab\"";
    // The second text puts wide elements among comments, CDATA and small elements, with widths of
    // 64 and 65 side by side. The element V has its closing "/>" cut off, two characters, and
    // replaced by ">" so that it can hold the child W.
    const std::string texts[] = {
        std::string(kDeclaration) + "<R>" + WideElement("S", 65536) + "</R>",
        std::string(kDeclaration) + "<R x=\"1\"><!-- <S a='1'> --><A/>" + WideElement("S", 300, odd.c_str()) +
            "<![CDATA[<S p0='2'>]]><B>" + WideElement("T", 65) + WideElement("U", 64) + "</B>" +
            WideElement("V", 200).substr(0, WideElement("V", 200).size() - 2) + "><W/></V></R>",
    };
    for (const std::string& text : texts)
    {
        CXmlDataObject xml("R");
        ASSERT_TRUE(xml.Parse(text.c_str(), text.size())) << text.substr(0, 80);
        char* printed = nullptr;
        ASSERT_TRUE(xml.SaveToString(printed));
        const std::unique_ptr<char[]> owned(printed);
        // The parser reads single quotes and references; they print in its own form.
        if (text.find(odd) == std::string::npos)
        {
            EXPECT_EQ(std::string(printed), text);
        }
        // Printing may change the form once, but what was printed must then parse and print the
        // same again.
        CXmlDataObject again("R");
        ASSERT_TRUE(again.Parse(printed, std::strlen(printed)));
        char* twice = nullptr;
        ASSERT_TRUE(again.SaveToString(twice));
        const std::unique_ptr<char[]> ownedTwice(twice);
        EXPECT_STREQ(twice, printed);
    }

    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(texts[1].c_str(), texts[1].size()));
    struct Read
    {
        const char* element;
        const char* key;
        const char* value; // null: absent
    };
    // The keys are taken from the start, the end and the neighbours 63 and 64. Expected numbers
    // follow the remainder by 97: p299 gives 299 - 3 * 97 = 8 and p199 gives 199 - 2 * 97 = 5. The
    // keys one past the end must be absent.
    const Read reads[] = {
        {"S", "p0", "0"},     {"S", "p63", "63"},         {"S", "p64", "64"},        {"S", "p299", "8"},
        {"S", "a", "say \"hi\""}, {"S", "b", "<&A>"},  {"S", "c", "x\ry"},        {"S", "d", "tab\ttab"},
        {"S", "p300", nullptr}, {"V", "p199", "5"},       {"V", "p200", nullptr},
    };
    for (const Read& read : reads)
    {
        // This text stays if the key is missing. The reader answers true even then, so the
        // assertion on ReadObject speaks only of the element.
        std::string value = "(absent)";
        CReaderFn reader([&](const IReadDataStream& stream) {
            char* text = nullptr;
            if (stream.ReadString(read.key, text))
                value = text;
            delete[] text;
            return true;
        });
        ASSERT_TRUE(xml.ReadObject(read.element, reader));
        EXPECT_EQ(value, read.value != nullptr ? read.value : "(absent)") << read.element << "." << read.key;
    }
    std::int32_t number = 0;
    // Reads an attribute of the wide element and then its child, to show that the children are
    // still reached after so many attributes.
    CReaderFn inner([&](const IReadDataStream& stream) {
        CReaderFn deepest([](const IReadDataStream&) { return true; });
        return stream.ReadInt("p150", number) && stream.ReadObject("W", deepest);
    });
    EXPECT_TRUE(xml.ReadObject("V", inner));
    EXPECT_EQ(number, 150 % 97);
}

// Writing past the attributes an element keeps itself: replacing, removing and clearing behave as
// they do on a small element, and the printed order is the order of writing.
TEST(XmlDataObject, WritingManyAttributesKeepsTheirOrder)
{
    // The keys and values follow the pattern of WideElement, so the helper can serve as the
    // expected text.
    CXmlDataObject xml("R");
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(xml.WriteInt(("p" + std::to_string(i)).c_str(), i % 97));
    EXPECT_EQ(ToXmlString(xml), std::string(kDeclaration) + WideElement("R", 200));
    // A rewritten key moves to the end, as it does on a small element.
    ASSERT_TRUE(xml.WriteInt("p10", 5));
    ASSERT_TRUE(xml.WriteInt("p150", 6));
    ASSERT_TRUE(xml.RemoveValue("p100"));
    std::string expected = WideElement("R", 200);
    // The values are the remainders by 97: 10, 150 - 97 = 53 and 100 - 97 = 3. The leading space
    // and the "=" in each search text keep p10 from matching inside p100.
    for (const char* gone : {" p10=\"10\"", " p150=\"53\"", " p100=\"3\""})
        expected.erase(expected.find(gone), std::strlen(gone));
    // Two characters before the end is just ahead of "/>". p10 comes first because it was
    // rewritten first.
    expected.insert(expected.size() - 2, " p10=\"5\" p150=\"6\"");
    EXPECT_EQ(ToXmlString(xml), std::string(kDeclaration) + expected);
    std::int32_t value = 0;
    EXPECT_TRUE(xml.ReadInt("p150", value) && value == 6);
    EXPECT_FALSE(xml.HasValue("p100"));
    // Many rewrites of the same keys leave one entry each.
    for (int round = 0; round < 50; ++round)
    {
        // The keys are rewritten 50 times each, so entries left over from replaced values would
        // pile up. The last round is 49, and that is the value to be read.
        for (int i = 101; i < 200; ++i)
            ASSERT_TRUE(xml.WriteInt(("p" + std::to_string(i)).c_str(), round));
    }
    EXPECT_TRUE(xml.ReadInt("p199", value) && value == 49);
    // Clearing must also forget whatever was kept for the many attributes: no old key may return,
    // and a new one starts a small element again.
    xml.Clear();
    EXPECT_EQ(ToXmlString(xml), std::string(kDeclaration) + "<R/>");
    ASSERT_TRUE(xml.WriteInt("a", 1));
    EXPECT_EQ(ToXmlString(xml), std::string(kDeclaration) + "<R a=\"1\"/>");
}

} // namespace
