// Kept records: what a reader does not know goes back with the record, child objects included, and
// a record a plug-in refused stands only while the plug-in writes exactly what it wrote then.

#include "serialization/RecordKeyCopier.h"
#include "SerializationTestUtil.h"
#include "serialization/IncrementalMemDataObject.h"
#include "serialization/MemDataObject.h"
#include "serialization/RefusedRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{

using namespace SerializationTest;

// A record that keeps every entry it reads, as a missing plug-in's state is kept.
class CKeptEntries : public ISerializable
{
public:
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        return CRecordKeyCopier::WriteOrdered(m_record, stream, [](const std::string&) { return 0; });
    }
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        if (!stream.IsIncremental())
            m_record.Clear();
        return CRecordKeyCopier(stream, m_record).CopyOtherKeys();
    }

private:
    CMemDataObject m_record;
};

// An element of a document read from XML and written back: its attributes and child elements
// (and theirs), whatever they are, come back as they were.
TEST(RecordKeyCopier, ChildElementsOfAKeptRecordGoBackWithIt)
{
    const std::string document = "<Value a=\"1\" b=\"two\">"
                                 "<editor height=\"300\" width=\"400\"><view zoom=\"2\"/></editor>"
                                 "<notes text=\"x\"/></Value>";
    CXmlDataObject in("Value");
    ASSERT_TRUE(in.Parse(document.data(), document.size()));
    CKeptEntries kept;
    EXPECT_TRUE(kept.DeSerializeFrom(in));

    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + document;
    CXmlDataObject out("Value");
    EXPECT_TRUE(kept.SerializeTo(out));
    EXPECT_EQ(ToXmlString(out), expected);

    // Through memory (the undo history, the clipboard) as well.
    CMemDataObject memory;
    ASSERT_TRUE(kept.SerializeTo(memory));
    CKeptEntries again;
    EXPECT_TRUE(again.DeSerializeFrom(memory));
    CXmlDataObject outAgain("Value");
    EXPECT_TRUE(again.SerializeTo(outAgain));
    EXPECT_EQ(ToXmlString(outAgain), expected);
}

// A kept record read from XML is written back into XML as the element was: repeated child
// elements (at any depth), texts, CDATA sections and comments, in their order, values as their
// texts were written; tabs and line feeds in values read back as they were. A change of the record
// (an undo step that sets one key) writes its entries instead, with the change.
TEST(RecordKeyCopier, AKeptRecordGoesBackIntoXMLAsTheElementWas)
{
    const char* const documents[] = {
        "<Value><twin n=\"1\"/><twin n=\"2\"/></Value>",
        "<Value><state><bank i=\"1\"/><bank i=\"2\"/><bank i=\"3\"/></state></Value>",
        "<Value><alpha>some text</alpha><raw><![CDATA[<not markup> & more]]></raw></Value>",
        "<Value p0=\"0.1\" b=\"1e-3\" a=\"x\"><!-- a remark --><zeta/><alpha/></Value>",
        "<Value note=\"tab&#9;line&#10;cr&#xD;end\"/>",
    };
    for (const char* document : documents)
    {
        SCOPED_TRACE(document);
        CXmlDataObject in("Value");
        ASSERT_TRUE(in.Parse(document, std::strlen(document)));
        CKeptEntries kept;
        EXPECT_TRUE(kept.DeSerializeFrom(in));
        CXmlDataObject out("Value");
        EXPECT_TRUE(kept.SerializeTo(out));
        const std::string saved = ToXmlString(out);
        EXPECT_EQ(saved, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + document);

        // Read again by the parser, the values are the ones first read.
        CXmlDataObject reread("Value");
        ASSERT_TRUE(reread.Parse(saved.data(), saved.size()));
        CKeptEntries again;
        EXPECT_TRUE(again.DeSerializeFrom(reread));
        CXmlDataObject outAgain("Value");
        EXPECT_TRUE(again.SerializeTo(outAgain));
        EXPECT_EQ(ToXmlString(outAgain), saved);
    }

    const std::string document = "<Value a=\"1\"><twin n=\"1\"/><twin n=\"2\"/></Value>";
    CXmlDataObject in("Value");
    ASSERT_TRUE(in.Parse(document.data(), document.size()));
    CKeptEntries kept;
    ASSERT_TRUE(kept.DeSerializeFrom(in));
    CIncrementalMemDataObject step(nullptr, true, nullptr);
    step.WriteString("a", "2");
    ASSERT_TRUE(kept.DeSerializeFrom(step));
    CXmlDataObject out("Value");
    EXPECT_TRUE(kept.SerializeTo(out));
    EXPECT_EQ(ToXmlString(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Value a=\"2\"><twin n=\"2\"/></Value>");
}

// What a plug-in writes as its state: the entries given, in order ("key=value", integers).
std::function<bool(IWriteDataStream&)> Writes(std::vector<std::pair<const char*, int>> entries)
{
    return [entries](IWriteDataStream& stream)
    {
        bool ok = true;
        for (const auto& [key, value] : entries)
            ok = stream.WriteInt(key, value) && ok;
        return ok;
    };
}

// The record a plug-in refused is written back while the plug-in writes what it wrote right after
// refusing it; once it writes anything else (the user changed its settings), its own state is.
TEST(RefusedRecord, StandsOnlyWhileThePluginWritesExactlyWhatItWroteThen)
{
    // The plug-in's state when it refused the record.
    const auto then = Writes({{"version", 1}, {"gain", 7}, {"mode", 2}});
    struct SCase
    {
        const char* name;
        std::function<bool(IWriteDataStream&)> now;
        bool recordWritten;
    };
    const SCase cases[] = {
        {"the same entries", Writes({{"version", 1}, {"gain", 7}, {"mode", 2}}), true},
        {"the same entries in another order", Writes({{"mode", 2}, {"version", 1}, {"gain", 7}}), true},
        {"a subset with equal values", Writes({{"version", 1}, {"gain", 7}}), false},
        {"a subset with one entry written twice", Writes({{"version", 1}, {"gain", 7}, {"gain", 7}}), false},
        {"one more entry", Writes({{"version", 1}, {"gain", 7}, {"mode", 2}, {"tone", 0}}), false},
        {"one value changed", Writes({{"version", 1}, {"gain", 8}, {"mode", 2}}), false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMemDataObject refused;
        refused.WriteInt("version", 1);
        refused.WriteInt("gain", 99);
        refused.WriteString("future", "kept");
        TRefusedRecord<CKeptEntries> record;
        record.Keep(refused, then);
        ASSERT_TRUE(record.IsKept());

        CMemDataObject saved;
        EXPECT_TRUE(record.Write(saved, c.now));
        CMemDataObject own;
        ASSERT_TRUE(c.now(own));
        EXPECT_EQ(saved.HasValue("future"), c.recordWritten);
        std::int32_t gain = 0;
        EXPECT_TRUE(saved.ReadInt("gain", gain));
        EXPECT_EQ(gain, c.recordWritten ? 99 : (own.ReadInt("gain", gain), gain));
        EXPECT_EQ(saved.GetCount(), c.recordWritten ? 3 : own.GetCount());
        EXPECT_EQ(record.IsKept(), c.recordWritten);
    }
}

} // namespace
