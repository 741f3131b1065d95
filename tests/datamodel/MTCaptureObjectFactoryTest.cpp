/*
 * Tests the factories through which a filter publishes its output values: the lists built from
 * descriptions and filter objects, the changed flags, the events and the capture gestures.
 * SetValueReference points a factory at the filter's own object, SetValue stores a copy, and after
 * either one CreateValue gives the reader a new object to free. The curve fixture runs publishing
 * passes through TOutputPublisher, which clears the flags under the lock and notifies listeners
 * after releasing it. The other tests use no lock. Inner and cross-thread events are counted
 * separately because a store can raise one without the other.
 */
#include "datamodel/MTCaptureObjectFactory.h"

#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/Constant.h"

#include "Counter.h"
#include "FactoryTestSupport.h"
#include "NumberProperty.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velto;
using namespace Velto::DataModel::Objects;
using Velto::Audio::Plugin::TConstMTCaptureObjectFactories;
using Velto::Audio::Plugin::TMTCaptureObjectFactory;
using Velto::Math::CConstantFunction;
using Velto::Tests::CCounter;

namespace
{

using CCurveOutputs = TConstMTCaptureObjectFactories<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;
using CStringOutputs = TConstMTCaptureObjectFactories<const char*, IConstStringInfo, CStringInfo>;
using CStringFactory = TMTCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
using CCurveFactory = TMTCaptureObjectFactory<const Math::IFunction&, IConstCurveInfo, CCurveInfo>;

// A filter with three output curves and the owner's output lock.
class CurveOutputsTest : public testing::Test
{
protected:
    // Both vectors are filled in step, so index i means the same output in each. The curves get
    // the values 0.1, 0.2 and 0.3 to tell them apart.
    CurveOutputsTest()
    {
        const char* names[] = {"spectrum", "envelope", "response"};
        for (int i = 0; i < 3; ++i)
        {
            infos[i].SetName(names[i]);
            curves[i].SetValue(0.1 * (i + 1));
            infoVector.items.push_back(&infos[i]);
            curveVector.items.push_back(&curves[i]);
        }
        // The list is made from the contents of both vectors, so they must be complete by now.
        outputs = std::make_unique<CCurveOutputs>(infoVector, curveVector, &lock);
        for (int i = 0; i < 3; ++i)
            outputs->GetAt(i).GetValueChangedEvent().AddListener(&published[i].command);
    }
    // Members are destroyed in reverse order, published before outputs. Detaching here happens
    // while both still exist, so no factory is left with a listener that is gone.
    ~CurveOutputsTest() override
    {
        for (int i = 0; i < 3; ++i)
            outputs->GetAt(i).GetValueChangedEvent().DetachListener(&published[i].command);
    }

    // Runs one publishing pass and returns how many factories were notified. The pass waits for
    // the lock instead of trying it, so the -1 of a skipped pass cannot occur. A new publisher for
    // each call is fine, because it keeps nothing that a later pass needs.
    int Publish(std::initializer_list<int> changed)
    {
        Tests::TOutputPublisher<CCurveOutputs> publisher(*outputs);
        return publisher.Pass(lock, false,
                              [&](CCurveOutputs& list)
                              {
                                  // Storing the reference a factory already holds still marks it
                                  // as changed, which is how a filter announces that it has
                                  // altered its object in place.
                                  for (int i : changed)
                                      list.GetFactory(i).SetValueReference(curves[i]);
                              });
    }

    // The list refers to the curves and the lock. Declaring it after them means it is destroyed
    // before them.
    CCurveInfo infos[3];
    CConstantFunction curves[3];
    Tests::TPointerVector<IConstCurveInfo> infoVector;
    Tests::TPointerVector<Math::IFunction> curveVector;
    System::CCriticalSection lock;
    std::unique_ptr<CCurveOutputs> outputs;
    CCounter published[3];
};

TEST_F(CurveOutputsTest, ListCopiesTheDescriptionsAndRefersToTheFilterObjects)
{
    ASSERT_EQ(outputs->GetCount(), 3);
    EXPECT_STREQ(outputs->GetAt(1).GetInfo().GetName(), "envelope");
    EXPECT_NE(&outputs->GetAt(1).GetInfo(), &infos[1]) << "a copy of its own";
    // The cast selects const access, which must lead to the same description as the access through
    // the mutable factory.
    EXPECT_EQ(&outputs->GetFactory(1).GetInfo(),
              &static_cast<const CCurveFactory&>(outputs->GetFactory(1)).GetInfo());

    curves[2].SetValue(0.8); // the filter changes its object (under the lock in real use)
    // CreateValue returns an object that the caller owns, hence the unique_ptr.
    std::unique_ptr<Math::IFunction> copy(outputs->GetAt(2).CreateValue());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetValue(0.0), 0.8) << "published by reference, copied when read";
    EXPECT_NE(copy.get(), &curves[2]);
}

TEST_F(CurveOutputsTest, FirstPassPublishesEveryOutputLaterPassesOnlyChangedOnes)
{
    // No output is named, yet all three are due, so listeners hear about the initial values too.
    EXPECT_EQ(Publish({}), 3) << "new factories count as changed";
    for (const CCounter& counter : published)
        EXPECT_EQ(counter.count, 1);

    EXPECT_EQ(Publish({}), 0);
    // The three stores set one flag, so one factory is due and the count of output 1 goes from 1
    // to 2.
    EXPECT_EQ(Publish({1, 1, 1}), 1) << "stores between two passes make one notification";
    EXPECT_EQ(published[0].count, 1);
    EXPECT_EQ(published[1].count, 2);
    EXPECT_EQ(published[2].count, 1);
    EXPECT_FALSE(outputs->GetFactory(1).IsChanged());
}

TEST_F(CurveOutputsTest, SetValueStoresACopyAndAnnouncesIt)
{
    CCurveFactory& factory = outputs->GetFactory(0);
    CCounter inner;
    factory.GetInnerValueEvent().AddListener(&inner.command);
    // A new factory starts out as changed. Clearing the flag first lets the check below show that
    // SetValue sets it.
    factory.ClearChanged();

    // The argument is a temporary, so reading 0.6 later works only if the factory has stored its
    // own copy.
    factory.SetValue(CConstantFunction(0.6));
    EXPECT_EQ(inner.count, 1);
    EXPECT_EQ(published[0].count, 1) << "the cross-thread event fires after the lock";
    EXPECT_TRUE(factory.IsChanged());
    std::unique_ptr<Math::IFunction> copy(factory.CreateValue());
    EXPECT_EQ(copy->GetValue(0.0), 0.6);

    // Referring to the filter's object again frees the stored copy; referring to the same object
    // twice frees nothing.
    factory.SetValueReference(curves[0]);
    factory.SetValueReference(curves[0]);
    // SetValue raised the inner event once and the two references once each, although the second
    // one named the object already held.
    EXPECT_EQ(inner.count, 3);
    std::unique_ptr<Math::IFunction> reference(factory.CreateValue());
    EXPECT_EQ(reference->GetValue(0.0), curves[0].GetValue(0.0));
    factory.GetInnerValueEvent().DetachListener(&inner.command);
}

TEST(MTCaptureObjectFactoryTest, StringCopiesAndEqualStores)
{
    CStringInfo info;
    Tests::TPointerVector<IConstStringInfo> infos({&info, &info});
    char filterText[] = "abc";
    // A null entry is allowed and stands for an output without a text.
    Tests::CTextVector texts({nullptr, filterText});
    CStringOutputs outputs(infos, texts, nullptr); // no lock: single-thread use works

    EXPECT_EQ(outputs.GetAt(0).CreateValue(), nullptr) << "a null text copies to null";
    std::unique_ptr<char[]> copy(outputs.GetAt(1).CreateValue());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "abc");
    EXPECT_NE(copy.get(), filterText);

    CStringFactory& factory = outputs.GetFactory(1);
    // Until now the factory refers to filterText. After this store it holds a copy, which the next
    // "abc" is compared with.
    factory.SetValue("abc"); // takes its own copy of the same text
    factory.ClearChanged();
    CCounter inner, changed;
    factory.GetInnerValueEvent().AddListener(&inner.command);
    factory.GetValueChangedEvent().AddListener(&changed.command);
    // The inner event reports only a change of the held text, while the flag and the cross-thread
    // event record that a store took place, even one with equal text.
    factory.SetValue("abc");
    EXPECT_EQ(inner.count, 0) << "the held text did not change";
    EXPECT_EQ(changed.count, 1) << "but the store is announced";
    EXPECT_TRUE(factory.IsChanged());
    factory.GetInnerValueEvent().DetachListener(&inner.command);
    factory.GetValueChangedEvent().DetachListener(&changed.command);
}

TEST(MTCaptureObjectFactoryTest, GesturesNotifyOnlyOnTransitions)
{
    // Gestures need no description, lock or value, so a default-constructed factory is enough.
    CCurveFactory factory;
    CCounter started, ended;
    factory.GetCaptureStartedEvent().AddListener(&started.command);
    factory.GetCaptureEndedEvent().AddListener(&ended.command);

    // The counts are running totals after the step, not increments.
    struct Step
    {
        bool start;
        int started;
        int ended;
        bool capturing;
    };
    const Step steps[] = {
        {false, 0, 0, false},                     // stop without a start
        {true, 1, 0, true},   {true, 1, 0, true}, // twice: once
        {false, 1, 1, false}, {false, 1, 1, false},
    };
    for (const Step& step : steps)
    {
        step.start ? factory.StartCapture() : factory.StopCapture();
        EXPECT_EQ(started.count, step.started);
        EXPECT_EQ(ended.count, step.ended);
        EXPECT_EQ(factory.IsCapturing(), step.capturing);
    }
    EXPECT_EQ(factory.CreateValue(), nullptr) << "a factory that was never given a value";
    factory.GetCaptureStartedEvent().DetachListener(&started.command);
    factory.GetCaptureEndedEvent().DetachListener(&ended.command);
}

TEST(MTCaptureObjectFactoryTest, SurfaceAndPropertyKindsPublishTheirObjects)
{
    // Descriptions and objects are declared before the list that uses them, so they outlive it.
    // This matters because the factory refers to the surface itself rather than to a copy.
    CSurfaceInfo surfaceInfo;
    Tests::TPointerVector<IConstSurfaceInfo> surfaceInfos({&surfaceInfo});
    Math::CConstantBinaryFunction surface(0.3);
    Tests::TPointerVector<Math::IBinaryFunction> surfaces({&surface});
    TConstMTCaptureObjectFactories<const Math::IBinaryFunction&, IConstSurfaceInfo, CSurfaceInfo>
        surfaceOutputs(surfaceInfos, surfaces, nullptr);
    std::unique_ptr<Math::IBinaryFunction> surfaceCopy(surfaceOutputs.GetAt(0).CreateValue());
    EXPECT_EQ(surfaceCopy->GetValue(1.0, 2.0), 0.3);

    CCustomPropertyInfo propertyInfo;
    Tests::TPointerVector<IConstCustomPropertyInfo> propertyInfos({&propertyInfo});
    Tests::CNumberProperty property(4.0);
    Tests::TPointerVector<IDynamicPropertyValue> properties({&property});
    TConstMTCaptureObjectFactories<const IDynamicPropertyValue&, IConstCustomPropertyInfo,
                                   CCustomPropertyInfo>
        propertyOutputs(propertyInfos, properties, nullptr);
    std::unique_ptr<IDynamicPropertyValue> propertyCopy(propertyOutputs.GetAt(0).CreateValue());
    // The interface does not give out the number directly, so the copy is compared with a separate
    // property that also holds 4.0.
    EXPECT_TRUE(propertyCopy->IsEqual(Tests::CNumberProperty(4.0)));
}

} // namespace
