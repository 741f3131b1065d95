// A document read as XML has it, where the XML library alone refuses or loses something: white
// space text where no printer of ours made it, processing instructions anywhere, encodings other
// than UTF-8, elements nested deeper than the library reads. Printed back, what was read comes back
// as it was written, and reading the print again changes nothing (also a fuzzed document's).

#include "SerializationTestUtil.h"

#include "serialization/XmlDataObject.h"
#include "support/RunProgram.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace XmlDocumentReadingTests
{
namespace
{

using namespace SerializationTest;

// Feeds XML text to CXmlDataObject and compares either its compact print or its read problem with
// what is expected. Tables of cases go through Reprinted, which parses and prints in memory, and
// ThroughAnIndentedFile, which adds a save and a load; refused documents are checked by the
// message of GetReadProblem. The last test puts random documents through the same round trips and
// hands the saved files to xmllint. Each test builds its own objects, so the tests share only
// constants and helpers and can run in any order.
const char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The document's compact print, or "(refused)".
std::string Reprinted(const std::string& text)
{
    CXmlDataObject xml("R");
    // The marker holds no markup, so it cannot equal an expected print: a refusal shows up as an
    // ordinary mismatch with the case's name.
    if (!xml.Parse(text.data(), text.size()))
        return "(refused)";
    return ToXmlString(xml);
}

// Saved with the product's indentation and read back, in its compact print.
std::string ThroughAnIndentedFile(const std::string& text)
{
    CXmlDataObject xml("R");
    CTempFolder folder;
    // Saving is tried only once the parse has succeeded. "(not saved)" means the first half
    // failed, "(refused)" below means the saved file did not load.
    if (!xml.Parse(text.data(), text.size()) || !xml.SaveFile(folder.File("saved.xml").c_str()))
        return "(not saved)";
    // A second object takes the load, so the result comes from the file alone and not from what
    // the first one still holds.
    CXmlDataObject again("R");
    return again.LoadFile(folder.File("saved.xml").c_str()) ? ToXmlString(again) : "(refused)";
}

TEST(XmlDocumentReading, WhiteSpaceTextAndInstructionsComeBackWhereNoPrinterMadeThem)
{
    struct SCase
    {
        const char* name;
        std::string text;
        // Empty can stand for "unchanged" because no case expects an empty print.
        std::string printed; // "" for the text itself
    };
    // White space holding a line end between elements is dropped as indentation, while a space on
    // one line is kept. Kept white space prints as it is once its element, or one around it,
    // already holds text; before that it prints as references. So "<a> <!--c--> </a>" gives
    // "&#32;" for the first space and a plain one for the second, since the reference then counts
    // as text. xml:space="preserve" keeps line ends too, until a nested "default" ends that.
    const SCase cases[] = {
        {"an element's whole content", "<R><sp> </sp><tab>\t\n</tab></R>", ""},
        {"line ends as XML reads them", "<R><n>\r\n \r</n></R>", "<R><n>\n \n</n></R>"},
        {"after text in the element", "<R><t>a <b/> <c/>\n</t></R>", ""},
        {"after text in an element around it", "<R><p>x<q> <r/> </q> </p></R>", ""},
        {"after a CDATA section", "<R><a><![CDATA[x]]> <b/></a></R>", ""},
        {"indentation between elements", "<R>\n    <a/>\n    <b> </b>\n</R>", "<R><a/><b> </b></R>"},
        {"indentation around a comment", "<R><a>\n  <!--c-->\n</a></R>", "<R><a><!--c--></a></R>"},
        {"spaces on a line around a comment", "<R><a> <!--c--> </a></R>", "<R><a>&#32;<!--c--> </a></R>"},
        {"spaces on a line between elements", "<R><m><b>x</b> <i>y</i></m></R>", "<R><m><b>x</b>&#32;<i>y</i></m></R>"},
        {"a space before an element", "<R><w> <b/></w></R>", "<R><w>&#32;<b/></w></R>"},
        {"line ends where the document keeps white space",
         "<R><p xml:space=\"preserve\">\n  <b/>\n<q xml:space=\"default\">\n  <c/>\n</q></p></R>",
         "<R><p xml:space=\"preserve\">&#10;&#32;&#32;<b/>\n<q xml:space=\"default\"><c/></q></p></R>"},
        {"instructions in elements", "<R><a><?pi some  data ?></a><?b?><c>x<?c -- ?></c></R>", ""},
        {"instructions around the root", "<!--before--><?style a?><R/><?after?>", ""},
        {"the declaration first", std::string(kUtf8Declaration) + "<?pi?><R/>", ""},
        {"form feeds are no XML white space", "<R><a>\f</a></R>", "<R><a/></R>"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string expected = c.printed.empty() ? c.text : c.printed;
        const std::string printed = Reprinted(c.text);
        // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
        EXPECT_EQ(printed, expected);
        // A printed "&#32;" must read as a space and print as "&#32;" again, neither lost nor
        // escaped a second time.
        EXPECT_EQ(Reprinted(printed), printed) << "read again";
        // The original text goes in, not the print, so the save works from the first reading; the
        // result must still be the compact form.
        EXPECT_EQ(ThroughAnIndentedFile(c.text), expected) << "the indentation a save adds is not read as text";
    }
}

// In the element layout a key's value is the content of the child element of that name, so white
// space that is the whole content has to survive as the value.
TEST(XmlDocumentReading, WhiteSpaceIsTheValueOfAnElementLayoutKey)
{
    const std::string text = "<R><t> </t><u>\n\t</u></R>";
    CXmlDataObject xml("R", CXmlBaseDataObject::kElementLayout);
    ASSERT_TRUE(xml.Parse(text.data(), text.size()));
    EXPECT_EQ(ReadText(xml, "t"), " ");
    // A line end and a tab would pass for indentation between elements, but here they are all that
    // <u> holds.
    EXPECT_EQ(ReadText(xml, "u"), "\n\t");
}

// `text` in `encoding`, through the system's converter.
std::string Encoded(const std::string& text, const char* encoding)
{
    // iconv_open takes the target encoding first and the source second, and reports failure as -1
    // cast to iconv_t, not as null.
    iconv_t converter = iconv_open(encoding, "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
    // Room for the largest growth needed: an ASCII letter takes one byte in UTF-8 and two in
    // UTF-16, and the spare 8 bytes hold a byte order mark.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    // iconv moves the pointers and lowers the counts as it goes; -1 means it stopped at input it
    // could not convert or ran out of room.
    EXPECT_NE(iconv(converter, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << encoding;
    iconv_close(converter);
    // outLeft is the part never written. Left in place, its zero bytes would be parsed as part of
    // the document.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(XmlDocumentReading, DeclaredEncodingsAreReadAsUtf8AndSaySo)
{
    // A hex escape takes in every hex digit after it, so a letter from a to f must not directly
    // follow one of these; here a space, a quote or a "v" ends them.
    const std::string body = "<R a=\"caf\xC3\xA9 \xE2\x82\xAC\">na\xC3\xAFve</R>"; // café €, naïve
    struct SCase
    {
        const char* name;
        std::string text;
        std::string problem; // "" when the document reads
    };
    // The body's accented letters are bytes above 0x7F, which is what makes it no US-ASCII text.
    // "//IGNORE" is iconv's suffix for dropping characters it cannot convert, so that name is
    // refused although the document itself is plain ASCII.
    const SCase cases[] = {
        {"UTF-8 declared", std::string(kUtf8Declaration) + body, ""},
        {"windows-1252", Encoded("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body, "WINDOWS-1252"), ""},
        {"UTF-16 with its mark", Encoded("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, "UTF-16"), ""},
        {"ISO-8859-1 in single quotes",
         "<?xml version='1.0' encoding='iso-8859-1'?><R a=\"caf\xE9\">na\xEFve</R>", ""},
        {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-none\"?>" + body,
         "it declares the encoding \"x-none\", which cannot be read here"},
        {"bytes not of the encoding", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + body,
         "its bytes are not US-ASCII text, the encoding it declares"},
        {"a converter's option", "<?xml version=\"1.0\" encoding=\"ASCII//IGNORE\"?><R/>",
         "it declares the encoding \"ASCII//IGNORE\", which is no encoding name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CXmlDataObject xml("R");
        const bool read = xml.Parse(c.text.data(), c.text.size());
        EXPECT_EQ(read, c.problem.empty());
        // Checked for documents that read as well: their problem must be empty.
        EXPECT_EQ(xml.GetReadProblem(), c.problem);
        if (!read)
            continue;
        const std::string printed = ToXmlString(xml);
        // find returns npos, the largest value, when nothing is found, so a print without "UTF-8"
        // fails here just as one that has it only after the declaration.
        EXPECT_LT(printed.find("UTF-8"), printed.find("?>")) << "the declaration says so: " << printed;
        // ISO-8859-1 has no euro sign, so this document differs from the shared body and is
        // compared by its own value.
        if (std::string(c.name) == "ISO-8859-1 in single quotes")
        {
            EXPECT_EQ(ReadText(xml, "a"), "caf\xC3\xA9");
            continue;
        }
        EXPECT_EQ(ReadText(xml, "a"), "caf\xC3\xA9 \xE2\x82\xAC");
        // The whole body must appear byte for byte, which covers the element's text as well as the
        // attribute.
        EXPECT_NE(printed.find(body), std::string::npos) << printed;
    }
}

// A document read as UTF-8 (it declares so, or no encoding) whose bytes are not UTF-8 is refused,
// with where.
TEST(XmlDocumentReading, BytesThatAreNotUtf8AreRefusedWithTheirPlace)
{
    const std::string declaration = kUtf8Declaration;
    // `declared` picks the ending of the expected message: whether the document named UTF-8 itself
    // or is held to it for want of a declaration.
    const struct
    {
        const char* what;
        std::string text;
        bool declared;
    } cases[] = {
        {"0xFF", declaration + "<R a=\"\xFF\"/>", true},
        {"a Latin-1 e acute", "<R>caf\xE9</R>", false},
        {"a Latin-1 e acute under the declaration", declaration + "<R>caf\xE9</R>", true},
        {"a sequence cut short", "<R>\xC3</R>", false},
        {"an overlong form", "<R>\xC0\xAF</R>", false},
        {"an overlong three-byte form", "<R>\xE0\x80\xAF</R>", false},
        {"a surrogate", "<R>\xED\xA0\x80</R>", false},
        {"past U+10FFFF", "<R>\xF4\x90\x80\x80</R>", false},
        {"a byte order mark, then Latin-1", "\xEF\xBB\xBF<R>\xE9</R>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting at the root skips a byte order mark, whose own bytes are above 0x7F but are not
        // at fault.
        std::size_t at = c.text.find("<R");
        // Each case needs a byte of 0x80 or more after "<R", or this loop would run past the text.
        // The cast matters where char is signed, as "\xFF" would otherwise compare as -1.
        while (static_cast<unsigned char>(c.text[at]) < 0x80)
            ++at;
        const char* digits = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c.text[at]);
        CXmlDataObject xml("R");
        EXPECT_FALSE(xml.Parse(c.text.data(), c.text.size()));
        // The place counts from 1, includes a byte order mark and names the first byte of the bad
        // sequence. With the mark, "<R>" takes indexes 3 to 5 and 0xE9 is at index 6, so the
        // message says "byte 7, 0xE9"; the two digits come from the byte's upper and lower four
        // bits.
        EXPECT_EQ(xml.GetReadProblem(),
                  std::string("its bytes are not UTF-8 text, ") +
                      (c.declared ? "the encoding it declares" : "which a document that declares no encoding must be") +
                      " (byte " + std::to_string(at + 1) + ", 0x" + digits[byte >> 4] + digits[byte & 15] + ")");
        // A refused document leaves no root element behind, not even a partly read one.
        EXPECT_EQ(xml.GetElement(), nullptr);
    }
    CXmlDataObject xml("R");
    // The counterpart of the case past U+10FFFF: that limit must not turn away four-byte sequences
    // as such.
    const std::string four = "<R>\xF0\x9F\x8E\xB5</R>";
    EXPECT_TRUE(xml.Parse(four.data(), four.size())) << "a character of four bytes is UTF-8";
}

// What the XML library reads but XML refuses, and so no other reader would read back once it is
// printed again, is refused as not well-formed, with what it is.
TEST(XmlDocumentReading, WhatXmlRefusesIsRefusedWithWhatItIs)
{
    // \xC3\x97 is the multiplication sign, valid UTF-8 but not allowed in a name, whereas \xC3\xA9
    // is a letter and is. The last two cases guard against refusing too much: a DOCTYPE, version
    // 1.1, and "--" in an instruction, where only comments forbid it.
    const struct
    {
        const char* text;
        const char* problem; // "" for a document that reads
    } cases[] = {
        {"<R/><S/>", "another element after its root, <S>"},
        {"x<R/>", "text outside its root element"},
        {"<R><!--a--b--></R>", "a comment holds \"--\""},
        {"<R><!--a---></R>", "a comment holds \"--\""},
        {"<R><!ENTITY x></R>", "<!ENTITY x> is no element, comment or CDATA section"},
        {"<R><?xml version=\"1.0\"?></R>",
         "the processing instruction <?xml version=\"1.0\"?> is named xml, as only the declaration that opens a "
         "document may be"},
        {"<R><?1a?></R>", "the processing instruction <?1a?> has no target name"},
        {"<?xml versio=\"1.0\"?><R/>", "its XML declaration <?xml versio=\"1.0\"?> does not read as one"},
        {"<R \xC3\x97=\"1\"/>", "the attribute \xC3\x97 of <R> has no XML name"},
        {"<R><\xC3\x97/></R>", "<\xC3\x97> is no element name"},
        {"<!DOCTYPE R><R/>", ""},
        {"<?xml version='1.1' standalone='no'?><R \xC3\xA9=\"1\"><?target a -- b?><!--c--></R>", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CXmlDataObject xml("R");
        const std::string text = c.text;
        EXPECT_EQ(xml.Parse(text.data(), text.size()), c.problem[0] == '\0');
        // The table holds just the part in brackets; the wording around it is the same for each
        // refusal.
        EXPECT_EQ(xml.GetReadProblem(), c.problem[0] == '\0' ? "" : std::string("it is not well-formed XML (") + c.problem + ")");
    }
}

// `levels` elements nested, the deepest holding `inner`.
std::string Nested(int levels, const std::string& inner)
{
    // Nested(2, "x") gives "<d1><d2>x</d2></d1>", and with no levels the result is `inner` itself.
    // The numbers in the names let a test tell at which depth something was cut.
    std::string text;
    for (int i = 1; i <= levels; ++i)
        text += "<d" + std::to_string(i) + ">";
    text += inner;
    for (int i = levels; i >= 1; --i)
        text += "</d" + std::to_string(i) + ">";
    return text;
}

TEST(XmlDocumentReading, ElementsNestedTooDeepAreLeftOutAndTheRestIsRead)
{
    const int deepest = kMaxElementDepth;
    // As deep as the library reads: all of it.
    const std::string fits = Nested(deepest - 1, "<last a=\"1\"/>");
    EXPECT_EQ(Reprinted(fits), fits);

    // Under <R>, the elements of `inner` are as deep as the library reads; what they hold is not.
    const std::string tooDeep = "<R><before/>" +
                                Nested(deepest - 2, "<keep/><x a=\"1\"><y>t<y2/></y><?pi?>w<y/></x><z/>text") +
                                "<after v=\"2\"/></R>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(tooDeep.data(), tooDeep.size()));
    EXPECT_EQ(ToXmlString(xml),
              "<R><before/>" + Nested(deepest - 2, "<keep/><x a=\"1\"><?pi?>w</x><z/>text") + "<after v=\"2\"/></R>");
    // The path gives the first three elements and the one whose children were cut. Two elements
    // were left out of <x>, yet it is listed once.
    const std::string place = "<R><d1><d2>...<x>";
    EXPECT_EQ(xml.GetDepthCuts(), std::vector<std::string>{place});
    EXPECT_EQ(Reprinted(ToXmlString(xml)), ToXmlString(xml));
}

// Random documents of every kind of markup, some nested too deep, some with wide elements, some
// with what XML does not carry (control characters, non-characters, bytes that are not UTF-8, as
// bytes and as references), cut and spliced at random: whatever reads prints a document that reads
// to the same print (also saved with the product's indentation), no deeper than the library reads,
// and that another XML reader (xmllint) reads.
// TESSELLAR_XML_FUZZ_SECONDS runs longer (a second by default), and TESSELLAR_XML_FUZZ_SEED starts
// from another seed.
TEST(XmlDocumentReading, FuzzedDocumentsReadToAStablePrint)
{
    const char* seconds = std::getenv("TESSELLAR_XML_FUZZ_SECONDS");
    // A value that is no number reads as 0 seconds, which leaves just the minimum number of
    // rounds.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds != nullptr ? std::atof(seconds) : 1.0);
    const char* seed = std::getenv("TESSELLAR_XML_FUZZ_SEED");
    // With the default seed each run draws the same numbers; only how many rounds fit into the
    // time differs.
    std::mt19937 random(seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20240613u);
    // These entries are whole UTF-8 sequences, even the non-character; broken ones arise when the
    // cuts below split them.
    const char* const kTexts[] = {" ", "\n  ", "x", "&#32;", "\t", "\r\n", " y ", "&lt;", "\f", "\x01", "&#1;",
                                  "&#xFFFE;", "\xEF\xBF\xBF", "&#xD800;", "\xC3\xA9", "\xF0\x9F\x8E\xB5"};
    CTempFolder folder;
    std::vector<std::string> printedFiles;
    const char* const kMarkup[] = {"<!--c-->", "<?pi d?>", "<![CDATA[ ]]>", "<![CDATA[z]]>", "<e/>", "<?p -- ?>"};
    int rounds = 0;
    int read = 0;
    // At least 50 rounds run however slow the machine or short the time, so the closing check on
    // `read` has something to count.
    while (std::chrono::steady_clock::now() < until || rounds < 50)
    {
        ++rounds;
        std::string text = random() % 3 == 0 ? kUtf8Declaration : "";
        std::vector<std::string> open;
        // One document in four aims for a depth of 90 to 109, the others for 0 to 5.
        const int depthGoal = random() % 4 == 0 ? 90 + static_cast<int>(random() % 20) : static_cast<int>(random() % 6);
        for (int step = 0; step < 300; ++step)
        {
            const unsigned choice = random() % 10;
            // Once the goal is reached, these draws fall through to the next branch and close an
            // element instead, which keeps the depth near the goal.
            if (choice < 3 && static_cast<int>(open.size()) < depthGoal + 1)
            {
                const std::string name = std::string(1, static_cast<char>('a' + random() % 3));
                text += "<" + name;
                // One element in twenty is wide, with 70 attributes; the numbered names keep them
                // from being duplicates.
                const int attributes = random() % 20 == 0 ? 70 : static_cast<int>(random() % 3);
                for (int i = 0; i < attributes; ++i)
                    text += " k" + std::to_string(i) + "=\"" + std::to_string(random() % 9) + "\"";
                text += ">";
                open.push_back(name);
            }
            else if (choice < 5 && !open.empty())
            {
                text += "</" + open.back() + ">";
                open.pop_back();
            }
            else if (choice < 8 && !open.empty())
                text += kTexts[random() % std::size(kTexts)];
            else if (!open.empty() || random() % 4 == 0)
                text += kMarkup[random() % std::size(kMarkup)];
            else
            {
                // With nothing open there is no place for text, so an element is opened for the
                // next steps to fill.
                text += "<r>";
                open.emplace_back("r");
            }
        }
        while (!open.empty())
        {
            text += "</" + open.back() + ">";
            open.pop_back();
        }
        // One root, as XML has it, with what may stand beside it.
        const std::size_t body = text.starts_with(kUtf8Declaration) ? std::strlen(kUtf8Declaration) : 0;
        // The insertion goes behind the declaration, which has to remain the very first thing in
        // the document.
        text.insert(body, std::string(random() % 4 == 0 ? "<!--before-->" : "") + "<R>");
        text += "</R>" + std::string(random() % 4 == 0 ? "<?after?>" : "");
        // Up to two edits. The check for an empty text is needed because the positions are taken
        // modulo its size.
        for (int cuts = static_cast<int>(random() % 3); cuts > 0 && !text.empty(); --cuts)
        {
            const std::size_t at = random() % text.size();
            if (random() % 2 == 0)
                text.erase(at, random() % 8);
            else
                text.insert(random() % text.size(), text.substr(at, random() % 40));
        }
        CXmlDataObject xml("R");
        // A refusal is a valid outcome here; it only leaves `read` behind `rounds`.
        if (!xml.Parse(text.data(), text.size()))
            continue;
        ++read;
        const std::string printed = ToXmlString(xml);
        // ASSERT ends the test at the first unstable print, and the message carries the input
        // needed to repeat it.
        ASSERT_EQ(Reprinted(printed), printed) << "from\n" << text;
        int depth = 0;
        // Walks down by first child elements, counting the root as 1.
        for (const tinyxml2::XMLElement* e = xml.GetElement(); e != nullptr; e = e->FirstChildElement())
            ++depth;
        ASSERT_LE(depth, kMaxElementDepth);
        // The number is the count before this entry is added, so each file gets its own name. The
        // files must stay until xmllint has read them after the loop.
        printedFiles.push_back(folder.File(("printed" + std::to_string(printedFiles.size()) + ".xml").c_str()));
        ASSERT_TRUE(xml.SaveFile(printedFiles.back().c_str()));
        CXmlDataObject saved("R");
        ASSERT_TRUE(saved.LoadFile(printedFiles.back().c_str())) << saved.GetReadProblem() << "\nfrom\n" << text;
        ASSERT_EQ(ToXmlString(saved), printed) << "the indentation a save adds is read as text, from\n" << text;
    }
    // One reader run for them all: it names each file it refuses.
    for (std::size_t from = 0; from < printedFiles.size(); from += 200)
    {
        // --noout suppresses the printed document and --nonet keeps the reader from fetching
        // anything over the network.
        std::vector<std::string> words = {kXmllint, "--noout", "--nonet"};
        for (std::size_t f = from; f < std::min(from + 200, printedFiles.size()); ++f)
            words.push_back(printedFiles[f]);
        std::string said;
        EXPECT_EQ(Velto::Tests::RunProgramSaying(words, said), 0) << said.substr(0, 4000);
    }
    // Without this the test would pass even if every document were refused. With 50 rounds, at
    // least 6 must have been read.
    EXPECT_GT(read, rounds / 10) << "most fuzzed documents are refused: the generator makes too few that read";
}

} // namespace
} // namespace XmlDocumentReadingTests
