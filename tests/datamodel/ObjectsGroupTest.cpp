/*
 * Checks a group that holds named model objects, relays their changes as its own and stores them
 * as one entry per member. Values travel from the members through a content serializer into a
 * stream and back, with nested groups becoming child objects. The fixture wraps two parameters,
 * adds them to a group and counts the group's change events. The group refers to its members
 * without owning them, so a test that adds a local object removes it or disconnects the group
 * before that object dies.
 */
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ObjectsGroupContentSerializer.h"

#include "datamodel/CaptureCurve.h"
#include "datamodel/CaptureParam.h"
#include "datamodel/CaptureString.h"
#include "datamodel/ModelObjectValue.h"
#include "math/Constant.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include "Counter.h"
#include "ModelObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Velto;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::Serialization::CMemDataObject;
using Velto::Serialization::CXmlDataObject;
using Velto::Tests::CCounter;

namespace
{

// A group "gain" / "mix" over two parameters whose own identifiers would be others.
class ObjectsGroupTest : public testing::Test
{
protected:
    // The default of 1.0 differs from the values 2.0 and 3.0, so a member reset to its default can
    // be told from a restored one. The listener comes last, so the counter starts at 0 in each
    // test.
    ObjectsGroupTest()
    {
        for (CCaptureParam* param : {&gain, &mix})
        {
            param->GetParamInfo().SetMax(10.0);
            param->GetParamInfo().SetDefault(1.0);
        }
        gain.SetValue(2.0);
        mix.SetValue(3.0);
        EXPECT_TRUE(group.AddObject("gain", gainObject.get()));
        EXPECT_TRUE(group.AddObject("mix", mixObject.get()));
        group.GetValueChangedEvent().AddListener(&changed.command);
    }
    // The counter is declared after the group and dies first, so its listener must be detached
    // here.
    ~ObjectsGroupTest() override
    {
        group.GetValueChangedEvent().DetachListener(&changed.command);
        group.Disconnect();
    }

    CCaptureParam gain, mix;
    std::unique_ptr<Runtime::CDynamicObject> gainObject = Tests::Wrap(gain);
    std::unique_ptr<Runtime::CDynamicObject> mixObject = Tests::Wrap(mix);
    CObjectsGroup group;
    CCounter changed;
};

TEST_F(ObjectsGroupTest, ContentIsOneEntryPerMemberNamedInTheGroup)
{
    CMemDataObject stream;
    EXPECT_TRUE(CObjectsGroupContentSerializer(&group).SerializeTo(stream));
    EXPECT_EQ(stream.GetCount(), 2);
    double value = 0.0;
    EXPECT_TRUE(stream.ReadDouble("mix", value));
    EXPECT_EQ(value, 3.0);

    // Both values are changed after writing, so the checks below pass only if the read really
    // restores 2.0 and 3.0 from the stream.
    gain.SetValue(5.0);
    mix.SetValue(6.0);
    EXPECT_TRUE(CObjectsGroupContentDeSerializer(&group).DeSerializeFrom(stream));
    EXPECT_EQ(gain.GetValue(), 2.0);
    EXPECT_EQ(mix.GetValue(), 3.0);
}

TEST_F(ObjectsGroupTest, AMemberOfNoValueKindFailsTheWriteButNotTheOthers)
{
    // A bare dynamic object wraps no value that could be stored. Both directions report failure
    // because of it, while the write still covers the other members.
    Runtime::CDynamicObject opaque;
    EXPECT_TRUE(group.AddObject("opaque", &opaque));
    CMemDataObject stream;
    EXPECT_FALSE(CObjectsGroupContentSerializer(&group).SerializeTo(stream));
    EXPECT_TRUE(stream.HasValue("gain"));
    EXPECT_TRUE(stream.HasValue("mix"));
    EXPECT_FALSE(CObjectsGroupContentDeSerializer(&group).DeSerializeFrom(stream));
    // The group belongs to the fixture and outlives this local, so the entry must go first.
    group.GetMembers().RemoveObject("opaque");
}

TEST_F(ObjectsGroupTest, ATakenNameIsRefused)
{
    EXPECT_FALSE(group.AddObject("gain", mixObject.get()));
    EXPECT_EQ(group.GetMembers().FindObject("gain"), gainObject.get());
    EXPECT_FALSE(group.AddObject(nullptr, mixObject.get()));
    EXPECT_FALSE(group.AddObject("", mixObject.get()));
    mix.SetValue(4.0);
    // Each refused call passed the mix object, so a listener left behind by one of them would
    // raise the count above 1.
    EXPECT_EQ(changed.count, 1) << "the refused entries added no listener";
}

TEST_F(ObjectsGroupTest, MemberChangesNotifyOnceUntilDisconnected)
{
    gain.SetValue(4.0);
    EXPECT_EQ(changed.count, 1);
    gain.SetValue(4.0); // no change, no notification
    EXPECT_EQ(changed.count, 1);
    group.Disconnect();
    mix.SetValue(7.0);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(group.GetMembers().FindObject("mix"), nullptr);
}

TEST_F(ObjectsGroupTest, AnObjectUnderTwoNamesKeepsNotifyingThroughTheOther)
{
    EXPECT_TRUE(group.AddObject("gain2", gainObject.get()));
    // Removing one name must leave the subscription that the name "gain" still needs. The count of
    // 1 below also shows that the object does not notify twice.
    group.GetMembers().RemoveObject("gain2");
    gain.SetValue(9.0);
    EXPECT_EQ(changed.count, 1);
}

TEST_F(ObjectsGroupTest, NestedGroupsAreChildObjectsOfTheSameLayout)
{
    CCaptureString label;
    auto labelObject = Tests::Wrap(label);
    label.SetValue("warm");
    CObjectsGroup outer;
    auto innerObject = Tests::Wrap(group);
    EXPECT_TRUE(outer.AddObject("levels", innerObject.get()));
    EXPECT_TRUE(outer.AddObject("label", labelObject.get()));
    CCounter outerChanged;
    outer.GetValueChangedEvent().AddListener(&outerChanged.command);
    gain.SetValue(8.0);
    EXPECT_EQ(outerChanged.count, 1) << "an inner member's change reaches the outer group";

    CMemDataObject stream;
    EXPECT_TRUE(CObjectsGroupContentSerializer(&outer).SerializeTo(stream));
    // Reads one member from the nested entry directly, which shows that the inner group is stored
    // under its own member names.
    class CInnerGain : public Serialization::IDeSerialize
    {
    public:
        bool DeSerializeFrom(const Serialization::IReadDataStream& inner) override
        {
            return inner.ReadDouble("gain", value);
        }
        double value = 0.0;
    } inner;
    EXPECT_TRUE(stream.ReadObject("levels", inner));
    EXPECT_EQ(inner.value, 8.0);

    gain.SetValue(1.5);
    label.SetValue("cold");
    EXPECT_TRUE(CObjectsGroupContentDeSerializer(&outer).DeSerializeFrom(stream));
    EXPECT_EQ(gain.GetValue(), 8.0);
    EXPECT_STREQ(label.GetValue(), "warm");

    // A missing nested entry resets its members in a full read.
    stream.RemoveValue("levels");
    EXPECT_TRUE(CObjectsGroupContentDeSerializer(&outer).DeSerializeFrom(stream));
    // The entry for the inner group is gone, so both of its parameters fall back to their default
    // of 1.0 although they held 8.0 and 3.0.
    EXPECT_EQ(gain.GetValue(), 1.0);
    EXPECT_EQ(mix.GetValue(), 1.0);
    outer.GetValueChangedEvent().DetachListener(&outerChanged.command);
    // The wrapper of the inner group is declared after the outer group and is destroyed before it,
    // so the outer group has to release its members here.
    outer.Disconnect();
}

TEST_F(ObjectsGroupTest, AGroupInsideItselfIsRefusedNotRecursedForever)
{
    auto selfObject = Tests::Wrap(group);
    EXPECT_TRUE(group.AddObject("self", selfObject.get()));
    gain.SetValue(6.0); // the relay's nested notification reruns the first listener, then stops
    // The first count comes from the change of the member, the second from the group hearing
    // itself as its own member. The relay then stops, so the chain does not continue.
    EXPECT_EQ(changed.count, 2);
    CMemDataObject stream;
    // Writing would descend into the same group again and again, so it gives up and reports
    // failure.
    EXPECT_FALSE(SerializeModelObjectValue(stream, "group", selfObject.get()));
    // The result is not checked, as the point is only that the call returns.
    DeserializeModelObjectValue(stream, "group", selfObject.get()); // ends at the depth bound
    group.GetMembers().RemoveObject("self");
}

// The whole group as one entry of a state document, through the memory and the XML data objects.
TEST_F(ObjectsGroupTest, StoredAndRestoredAsOneEntry)
{
    CCaptureCurve shape;
    // 0.125 has an exact binary form, as do 2.0 and 3.0, so the values can be compared exactly
    // after passing through XML text.
    shape.SetValue(Math::CConstantFunction(0.125));
    auto shapeObject = Tests::Wrap(shape);
    EXPECT_TRUE(group.AddObject("shape", shapeObject.get()));
    auto groupObject = Tests::Wrap(group);

    CMemDataObject memory;
    ASSERT_TRUE(SerializeModelObjectValue(memory, "preset", groupObject.get()));
    CXmlDataObject document("state");
    ASSERT_TRUE(SerializeModelObjectValue(document, "preset", groupObject.get()));
    char* text = nullptr;
    ASSERT_TRUE(document.SaveToString(text));
    // SaveToString hands over a character array that the caller must release, which the smart
    // pointer does.
    std::unique_ptr<char[]> xml(text);
    CXmlDataObject reloaded("state");
    ASSERT_TRUE(reloaded.Parse(xml.get(), std::strlen(xml.get())));

    // Both streams pass through the same checks. The casts give the braced list a single element
    // type.
    for (const Serialization::IReadDataStream* stream :
         {static_cast<const Serialization::IReadDataStream*>(&memory),
          static_cast<const Serialization::IReadDataStream*>(&reloaded)})
    {
        // The members are overwritten before each read, so the second stream cannot pass on what
        // the first one restored. Zero also differs from the default of 1.0, so a reset would
        // show.
        gain.SetValue(0.0);
        mix.SetValue(0.0);
        shape.SetValue(Math::CConstantFunction(0.0));
        EXPECT_TRUE(DeserializeModelObjectValue(*stream, "preset", groupObject.get()));
        EXPECT_EQ(gain.GetValue(), 2.0);
        EXPECT_EQ(mix.GetValue(), 3.0);
        EXPECT_EQ(shape.GetValue().GetValue(0.0), 0.125);
    }
    group.GetMembers().RemoveObject("shape");
}

} // namespace
