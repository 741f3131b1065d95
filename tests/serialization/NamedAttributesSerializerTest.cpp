/*
 * Checks how a set of named attributes is written to a data stream and read back, over both memory
 * and XML objects. The serializer puts the entries into a nested list called "namedValues", and
 * the deserializer fills a set from that list. The tests fix the layout, the round trip through
 * XML text, and what happens to the target set when the list is absent.
 */
#include "SerializationTestUtil.h"
#include "TestShapes.h"

#include "core/NamedAttributesSerializer.h"
#include "serialization/ContainerSerializers.h"
#include "serialization/MemDataObject.h"
#include "serialization/NamedValueSerializers.h"

#include <list>

namespace
{

using namespace SerializationTest;
using Velto::Containers::CNamedAttributes;

TEST(NamedAttributesSerializer, SortedListLayout)
{
    CNamedAttributes set;
    // Set in reverse order on purpose: the list must come out sorted by name, "a" before "b".
    set.SetValue("b", "2");
    set.SetValue("a", "1");
    CMemDataObject stream;
    ASSERT_TRUE(stream.WriteObject("attrs", CNamedAttributesSerializer(set)));

    // The list serializers of the persistence layer read the same layout.
    using Pair = TSerializableNamedValue<char*>;
    // Reads the stream with the generic list reader instead of the matching deserializer, so a
    // change of list name, item name or field layout on one side shows up here.
    std::list<Pair> pairs;
    CReaderFn list([&](const IReadDataStream& s) {
        TStdContainerDeSerializer<Pair, std::list<Pair>> reader(pairs, "item");
        return s.ReadObject("namedValues", reader);
    });
    ASSERT_TRUE(stream.ReadObject("attrs", list));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_STREQ(pairs.front().GetName(), "a");
    EXPECT_STREQ(pairs.front().GetValue().GetString(), "1");
    EXPECT_STREQ(pairs.back().GetName(), "b");
    EXPECT_STREQ(pairs.back().GetValue().GetString(), "2");

    CNamedAttributes back;
    // A full read replaces the set, so this entry must be gone afterwards and its lookup gives
    // null.
    back.SetValue("stale", "x");
    CNamedAttributesDeSerializer reader(back);
    ASSERT_TRUE(stream.ReadObject("attrs", reader));
    EXPECT_EQ(back.GetCount(), 2);
    EXPECT_STREQ(back.GetValue("a"), "1");
    EXPECT_STREQ(back.GetValue("b"), "2");
    EXPECT_EQ(back.GetValue("stale"), nullptr);
}

TEST(NamedAttributesSerializer, EmptySetAndXml)
{
    CNamedAttributes empty;
    CXmlDataObject xml("Skin");
    ASSERT_TRUE(xml.WriteObject("variables", CNamedAttributesSerializer(empty)));
    // An empty set still writes its list element with a count of 0. That keeps it distinct from a
    // missing list, which a full read treats as failure.
    EXPECT_EQ(ToXmlString(xml),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Skin><variables><namedValues itemCount=\"0\"/></variables></Skin>");

    CNamedAttributes set;
    // The value holds characters that XML must escape, and the empty one must return as "" rather
    // than null; EXPECT_STREQ tells those two apart.
    set.SetValue("path", "/a b/<c>");
    set.SetValue("empty", "");
    CXmlDataObject full("Skin");
    ASSERT_TRUE(full.WriteObject("variables", CNamedAttributesSerializer(set)));
    const std::string text = ToXmlString(full);
    CXmlDataObject parsed("Skin");
    ASSERT_TRUE(parsed.Parse(text.c_str(), text.size()));
    CNamedAttributes back;
    CNamedAttributesDeSerializer reader(back);
    ASSERT_TRUE(parsed.ReadObject("variables", reader));
    EXPECT_EQ(back.GetCount(), 2);
    EXPECT_STREQ(back.GetValue("path"), "/a b/<c>");
    EXPECT_STREQ(back.GetValue("empty"), "");
}

TEST(NamedAttributesSerializer, FailedReads)
{
    CNamedAttributes set;
    set.SetValue("keep", "1");
    CMemDataObject noList;
    // The target loses its entries even though the read fails, so a caller who needs the old
    // values must keep a copy.
    EXPECT_FALSE(CNamedAttributesDeSerializer(set).DeSerializeFrom(noList));
    EXPECT_EQ(set.GetCount(), 0) << "a failed full read leaves the set empty";

    set.SetValue("keep", "1");
    // With an incremental stream a missing list means "no change": the read succeeds and "keep"
    // stays, the opposite of the full read above.
    TIncremental<CMemDataObject> unchanged;
    EXPECT_TRUE(CNamedAttributesDeSerializer(set).DeSerializeFrom(unchanged));
    EXPECT_STREQ(set.GetValue("keep"), "1") << "an incremental stream without the list changes nothing";
}

} // namespace
