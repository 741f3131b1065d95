/*
 * Checks custom property descriptions, which hold a default value and a metadata factory, both
 * polymorphic and both kept as private clones. The two helper classes stand in for such objects:
 * one value that differs from the empty value by class and id, and one factory that counts how
 * often it is cloned. The first test covers the empty value, including its creation by class id
 * through the object registry. The second follows one description through setting, copying and
 * Set, counting notifications on the way.
 */
#include "datamodel/CustomPropertyInfo.h"

#include "core/ObjectsFactory.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

// A property value of another class, standing for a hosted plug-in reference.
class CReferenceValue : public virtual IDynamicPropertyValue
{
public:
    explicit CReferenceValue(int id) : m_id(id) {}
    const void* GetInterface(const char*) const override { return nullptr; }
    void* GetInterface(const char*) override { return nullptr; }
    IDynamicPropertyValue* Clone() const override { return new CReferenceValue(m_id); }
    // A value of another class makes the cast yield null and compares as unequal, so mixed
    // comparisons are allowed and do not throw.
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        const auto* reference = dynamic_cast<const CReferenceValue*>(&other);
        return reference && reference->m_id == m_id;
    }
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-000000000001}"; }
    bool SerializeTo(Velto::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerializeFrom(const Velto::Serialization::IReadDataStream&) override { return true; }
    int GetId() const { return m_id; }

private:
    int m_id;
};

// Counts its clones through a pointer that every clone shares, so the counter has to outlive the
// factory and all its clones.
class CMetadataFactory : public virtual Velto::Runtime::IClonableNamedObjectsFactory
{
public:
    explicit CMetadataFactory(int* clones) : m_clones(clones) {}
    // Each successful call allocates a new int that the caller must delete. An unknown or null
    // name gives null.
    void* GetObject(const char* name, const char*) override
    {
        return name && std::strcmp(name, "AudioInitConfig") == 0 ? new int(42) : nullptr;
    }
    IClonableNamedObjectsFactory* Clone() const override
    {
        ++*m_clones;
        return new CMetadataFactory(m_clones);
    }

private:
    int* m_clones;
};

TEST(EmptyPropertyValueTest, IdentityEqualityAndRegistry)
{
    const CEmptyDynamicPropertyValue empty;
    const char* classId = "{161949FE-1A10-44e5-80F6-0B946CA65F5B}";
    EXPECT_STREQ(empty.GetTypeId(), classId);
    EXPECT_EQ(empty.GetInterface(classId), &empty);
    EXPECT_EQ(empty.GetInterface("{161949fe-1A10-44e5-80F6-0B946CA65F5B}"), nullptr)
        << "ids are case-sensitive";
    EXPECT_EQ(empty.GetInterface(nullptr), nullptr);
    EXPECT_TRUE(empty.IsEqual(CEmptyDynamicPropertyValue()));
    // Equality also depends on the class: an empty value never equals a value of another type.
    EXPECT_FALSE(empty.IsEqual(CReferenceValue(1)));

    void* created = Velto::Runtime::CreateObject(classId, "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}");
    ASSERT_NE(created, nullptr);
    // The registry returns an untyped pointer to the interface requested by the second id, so it
    // may be cast to that interface only. The caller owns the object.
    std::unique_ptr<IDynamicPropertyValue> value(static_cast<IDynamicPropertyValue*>(created));
    EXPECT_TRUE(value->IsEqual(empty));
    EXPECT_EQ(Velto::Runtime::CreateObject(classId, classId), nullptr) << "registered for the interface only";
}

TEST(CustomPropertyInfoTest, ClonesWhatItIsGiven)
{
    int clones = 0;
    CMetadataFactory factory(&clones);
    CCustomPropertyInfo info(&factory);
    EXPECT_EQ(clones, 1);
    ASSERT_NE(info.GetMetadataFactory(), nullptr);
    EXPECT_NE(info.GetMetadataFactory(), &factory);
    // The clone must answer like the original; the object it creates belongs to the test, which
    // frees it here.
    std::unique_ptr<int> metadata(
        static_cast<int*>(info.GetMetadataFactory()->GetObject("AudioInitConfig", "x")));
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(*metadata, 42);
    EXPECT_TRUE(info.GetDefaultValue().IsEqual(CEmptyDynamicPropertyValue()));

    CCounter changed;
    info.GetEventProvider().AddListener(&changed.command);
    const CReferenceValue reference(7);
    info.SetDefaultValue(reference);
    // A different address with equal content shows that the description stored a clone, so the
    // caller's value may go away afterwards.
    EXPECT_NE(&info.GetDefaultValue(), &reference);
    EXPECT_TRUE(info.GetDefaultValue().IsEqual(reference));
    info.SetDefaultValue(info.GetDefaultValue()); // its own value: cloned before the old one goes
    EXPECT_TRUE(info.GetDefaultValue().IsEqual(reference));
    info.SetMetadataFactory(nullptr);
    EXPECT_EQ(info.GetMetadataFactory(), nullptr);
    // Two calls to SetDefaultValue and one to SetMetadataFactory. Assigning the description its
    // own value counts as well, so equal values are not filtered out.
    EXPECT_EQ(changed.count, 3);

    // A copy holds independent clones and starts without name and comment.
    info.SetName("Slot 1");
    // Installs a factory again after it was cleared above, so that the copy has one to clone.
    info.SetMetadataFactory(&factory);
    const CCustomPropertyInfo copy(info);
    EXPECT_STREQ(copy.GetName(), "");
    EXPECT_NE(&copy.GetDefaultValue(), &info.GetDefaultValue());
    EXPECT_TRUE(copy.GetDefaultValue().IsEqual(reference));
    EXPECT_NE(copy.GetMetadataFactory(), info.GetMetadataFactory());

    // Set copies the texts too, with one notification.
    CCustomPropertyInfo target;
    CCounter targetChanged;
    target.GetEventProvider().AddListener(&targetChanged.command);
    target.Set(info);
    // Name, default value and factory all change, yet listeners are told once and not per field.
    EXPECT_EQ(targetChanged.count, 1);
    EXPECT_STREQ(target.GetName(), "Slot 1");
    EXPECT_TRUE(target.GetDefaultValue().IsEqual(reference));
    target.GetEventProvider().DetachListener(&targetChanged.command);
    info.GetEventProvider().DetachListener(&changed.command);
}

} // namespace
