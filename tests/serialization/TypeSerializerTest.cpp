/*
 * Checks how a polymorphic object is stored with its class id and read back into a pointer slot
 * that may already hold an object. Record writes an object as the child "value" of a memory
 * object, and Read runs a runtime deserializer on that child against the caller's slot. Some tests
 * build the record by hand instead, to leave out or rename a key. The slot owns its object, so a
 * test whose slot is still filled deletes it, and the fixture then expects the shared live counts
 * back at zero.
 */
#include "SerializationTestUtil.h"
#include "TestShapes.h"

#include "core/TypeSerializer.h"
#include "serialization/MemDataObject.h"

// CUnknown must stay out of these registrations: UnknownClassEmptiesTheSlot needs an id that no
// factory answers to.
VELTO_REGISTER_FACTORY(SerializationTest::CSquare, SerializationTest::IShape)
VELTO_REGISTER_FACTORY(SerializationTest::CCircle, SerializationTest::IShape)

namespace
{

using namespace SerializationTest;

// Counts the objects the reader creates. It only remembers the pointer and never frees it, as the
// object belongs to the slot.
class CCreated : public Velto::Core::TIArgCommand<IShape*>
{
public:
    void Execute(IShape* shape) override
    {
        ++count;
        last = shape;
    }
    int count = 0;
    IShape* last = nullptr;
};

// The record of one object, written as the child "value" of a memory object.
CMemDataObject Record(const ITypeSerializable* object)
{
    CMemDataObject parent;
    // Writing may fail only for an object without a class id; a null object is a valid record.
    EXPECT_EQ(parent.WriteObject("value", CTypeSerializer(object)), object == nullptr || object->GetTypeId() != nullptr);
    return parent;
}

// The reader gets the address of the slot, so it can replace the caller's pointer or set it to
// null.
bool Read(const IReadDataStream& parent, IShape*& slot, CCreated* listener = nullptr)
{
    TRuntimeDeSerializer<IShape> reader(&slot, listener);
    return parent.ReadObject("value", reader);
}

class TypeSerializerTest : public ::testing::Test
{
protected:
    // The counts are static and outlive a test, so an object leaked by one test also makes the
    // following ones fail.
    void TearDown() override
    {
        EXPECT_EQ(CSquare::live, 0) << "every square freed once";
        EXPECT_EQ(CCircle::live, 0) << "every circle freed once";
    }
};

TEST_F(TypeSerializerTest, NullObjectIsOneField)
{
    CMemDataObject record;
    ASSERT_TRUE(CTypeSerializer(nullptr).SerializeTo(record));
    EXPECT_EQ(record.GetCount(), 1);
    bool isNull = false;
    EXPECT_TRUE(record.ReadBool("isNull", isNull));
    EXPECT_TRUE(isNull);

    // The slot starts filled, so that reading a null record has an object to drop.
    IShape* slot = new CSquare(2);
    TRuntimeDeSerializer<IShape> reader(&slot);
    EXPECT_TRUE(reader.DeSerializeFrom(record));
    EXPECT_EQ(slot, nullptr) << "the dropped square is freed, not leaked";
}

TEST_F(TypeSerializerTest, ObjectWithoutClassIdIsRefused)
{
    CNameless nameless;
    CMemDataObject record;
    EXPECT_FALSE(CTypeSerializer(&nameless).SerializeTo(record));
    EXPECT_FALSE(record.HasValue("type"));
}

TEST_F(TypeSerializerTest, SameClassIsReadInPlace)
{
    CSquare stored(3);
    const CMemDataObject parent = Record(&stored);
    // The address is kept apart from the slot, to tell an object updated in place from a new one
    // with the same size.
    CSquare* existing = new CSquare(1);
    IShape* slot = existing;
    CCreated listener;
    ASSERT_TRUE(Read(parent, slot, &listener));
    EXPECT_EQ(slot, existing);
    EXPECT_EQ(slot->Size(), 3);
    EXPECT_EQ(listener.count, 0);
    delete slot;
}

TEST_F(TypeSerializerTest, OtherClassReplacesAndFreesTheOldObject)
{
    CCircle stored(4);
    const CMemDataObject parent = Record(&stored);
    IShape* slot = new CSquare(1);
    CCreated listener;
    ASSERT_TRUE(Read(parent, slot, &listener));
    ASSERT_NE(dynamic_cast<CCircle*>(slot), nullptr);
    EXPECT_EQ(slot->Size(), 4);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.last, slot);
    // The square is already gone here, before the test frees the circle that took its place.
    EXPECT_EQ(CSquare::live, 0);
    delete slot;
}

TEST_F(TypeSerializerTest, UnknownClassEmptiesTheSlot)
{
    // This class has an id, so writing its record succeeds and only the read can fail.
    CUnknown stored(1);
    const CMemDataObject parent = Record(&stored);
    IShape* slot = new CSquare(1);
    EXPECT_FALSE(Read(parent, slot));
    EXPECT_EQ(slot, nullptr);
}

TEST_F(TypeSerializerTest, MissingContentFreesTheNewObject)
{
    // The record names a registered class but has no content, so the read fails only after the
    // class is known.
    CMemDataObject parent;
    ASSERT_TRUE(parent.WriteObject("value", CWriterFn([](IWriteDataStream& s) {
                    return s.WriteBool("isNull", false) && s.WriteString("type", Velto::Runtime::TTypeInfo<CCircle>::TypeId);
                })));
    IShape* slot = nullptr;
    EXPECT_FALSE(Read(parent, slot));
    // Nothing is left to delete here; a circle created and not freed would show in TearDown.
    EXPECT_EQ(slot, nullptr);
}

TEST_F(TypeSerializerTest, PlainContentKeyIsAccepted)
{
    // The content sits under the plain key "content" and not under the key that MakeContentKey
    // builds from the class id.
    CMemDataObject parent;
    ASSERT_TRUE(parent.WriteObject("value", CWriterFn([](IWriteDataStream& s) {
                    return s.WriteBool("isNull", false) && s.WriteString("type", Velto::Runtime::TTypeInfo<CSquare>::TypeId) &&
                           s.WriteObject("content", CWriterFn([](IWriteDataStream& c) { return c.WriteDouble("size", 9); }));
                })));
    IShape* slot = nullptr;
    ASSERT_TRUE(Read(parent, slot));
    EXPECT_EQ(slot->Size(), 9);
    delete slot;
}

TEST_F(TypeSerializerTest, FullStreamNeedsIsNull)
{
    // A valid class id alone is not enough: on a stream that isn't incremental, the lack of
    // "isNull" fails the read before the slot is touched.
    CMemDataObject parent;
    ASSERT_TRUE(parent.WriteObject("value", CWriterFn([](IWriteDataStream& s) {
                    return s.WriteString("type", Velto::Runtime::TTypeInfo<CSquare>::TypeId);
                })));
    IShape* slot = new CSquare(5);
    EXPECT_FALSE(Read(parent, slot));
    ASSERT_NE(slot, nullptr) << "nothing read: the object stays";
    EXPECT_EQ(slot->Size(), 5);
    delete slot;

    // Here the address of the slot is null, unlike a valid slot that holds null.
    IShape** noSlot = nullptr;
    TRuntimeDeSerializer<IShape> reader(noSlot);
    EXPECT_FALSE(reader.DeSerializeFrom(parent));
}

TEST_F(TypeSerializerTest, IncrementalStreamUpdatesTheObjectInPlace)
{
    // MakeContentKey hands over an array that the caller frees.
    std::unique_ptr<char[]> key(MakeContentKey(Velto::Runtime::TTypeInfo<CSquare>::TypeId));
    TIncremental<CMemDataObject> record; // neither "isNull" nor "type": only the changed content
    ASSERT_TRUE(record.WriteObject(key.get(), CWriterFn([](IWriteDataStream& c) { return c.WriteDouble("size", 6); })));
    CSquare* existing = new CSquare(1);
    IShape* slot = existing;
    ASSERT_TRUE(TRuntimeDeSerializer<IShape>(&slot).DeSerializeFrom(record));
    EXPECT_EQ(slot, existing);
    EXPECT_EQ(slot->Size(), 6);
    delete slot;

    // The record names no class, so nothing can be created for an empty slot.
    IShape* empty = nullptr;
    EXPECT_FALSE(TRuntimeDeSerializer<IShape>(&empty).DeSerializeFrom(record)) << "nothing to update";
}

} // namespace
