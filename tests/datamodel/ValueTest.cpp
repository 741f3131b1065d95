/*
 * Checks the holder that keeps either an object or a text, as its own copy or as a reference to
 * something the caller keeps. Set stores a copy, SetReference borrows, and Exchange hands back
 * what was owned, so the tests follow who must delete what after each call. Objects notify on
 * every Set, while texts are compared first. The factory at the end uses the same kind of storage
 * to give out new copies.
 */
#include "datamodel/Value.h"
#include "datamodel/ValueFactory.h"

#include "math/Constant.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Velto;
using Velto::Core::TValue;
using Velto::Core::TValueFactory;
using Velto::Math::CConstantFunction;
using Velto::Tests::CCounter;

namespace
{

TEST(ValueTest, EmptyObjectHoldersAnswerTheEmptyValueOfTheirKind)
{
    TValue<const Math::IFunction&> curve;
    TValue<const Math::IBinaryFunction&> surface;
    TValue<const DataModel::Objects::IDynamicPropertyValue&> property;

    EXPECT_TRUE(curve.IsEmpty());
    EXPECT_EQ(curve.Get().GetValue(0.7), 0.0);
    EXPECT_EQ(surface.Get().GetValue(0.3, 0.9), 0.0);
    EXPECT_TRUE(property.Get().IsEqual(DataModel::Objects::CEmptyDynamicPropertyValue()));
    EXPECT_EQ(&curve.Get(), &DataModel::GetEmptyFunction()) << "one shared instance, nothing allocated";
}

TEST(ValueTest, ObjectSetHoldsAClonedCopyAndNotifiesEveryTime)
{
    TValue<const Math::IFunction&> value;
    CCounter changed;
    value.GetEventProvider().AddListener(&changed.command);

    // Changed after the Set below, so a holder that had kept a reference would show 0.9.
    CConstantFunction source(0.25);
    value.Set(source);
    EXPECT_NE(&value.Get(), &source);
    EXPECT_TRUE(value.IsOwned());
    source.SetValue(0.9);
    EXPECT_EQ(value.Get().GetValue(0.0), 0.25) << "the holder keeps its own copy";

    value.Set(value.Get()); // the held object itself: cloned before the old one goes
    EXPECT_EQ(value.Get().GetValue(0.0), 0.25);
    EXPECT_EQ(changed.count, 2) << "no comparison of values";
    value.GetEventProvider().DetachListener(&changed.command);
}

TEST(ValueTest, ObjectReferenceStaysTheCallers)
{
    CConstantFunction filterCurve(0.5);
    {
        // The inner scope ends the holder while the curve is still alive, which is what lets the
        // last line of the test check that the curve survived.
        TValue<const Math::IFunction&> value;
        value.Set(CConstantFunction(0.1));
        value.SetReference(&filterCurve); // the owned copy goes
        EXPECT_EQ(&value.Get(), &filterCurve);
        EXPECT_FALSE(value.IsOwned());

        // Exchange hands back only what the holder owned.
        EXPECT_EQ(value.Exchange(new CConstantFunction(0.2), Core::kOwned), nullptr);
        // The holder owned the 0.2 function, so it comes back with its ownership. The exchange
        // before this one returned null because the holder had only borrowed the curve.
        std::unique_ptr<const Math::IFunction> previous(value.Exchange(&filterCurve, Core::kBorrowed));
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(previous->GetValue(0.0), 0.2);
    } // deleting the borrowed curve here would be reported by the sanitizer
    EXPECT_EQ(filterCurve.GetValue(0.0), 0.5);
}

TEST(ValueTest, StringSetStoresACopyOnlyWhenTheTextDiffers)
{
    TValue<const char*> value;
    CCounter changed;
    value.GetEventProvider().AddListener(&changed.command);

    struct Step
    {
        const char* text;
        bool notifies;
    };
    // An array of its own, so that its address differs from that of the literal with the same
    // text.
    char buffer[] = "abc";
    const Step steps[] = {
        {nullptr, false},                  // null equals the empty holder
        {"abc", true},    {buffer, false}, // same bytes, other pointer
        {"", true},       {nullptr, true}, // "" and null differ
        {"x", true},
    };
    // Each step is judged against what the previous one left in the holder, so the order of the
    // rows matters.
    for (const Step& step : steps)
    {
        const int before = changed.count;
        value.Set(step.text);
        EXPECT_EQ(changed.count - before, step.notifies ? 1 : 0) << (step.text ? step.text : "(null)");
        if (step.text == nullptr)
        {
            EXPECT_EQ(value.Get(), nullptr);
            continue;
        }
        EXPECT_STREQ(value.Get(), step.text);
        EXPECT_NE(value.Get(), step.text) << "a copy, never the caller's pointer";
    }
    value.GetEventProvider().DetachListener(&changed.command);
}

TEST(ValueTest, StringReferenceNotifiesOnADifferenceOrAfterABorrowedText)
{
    TValue<const char*> value;
    CCounter changed;
    value.GetEventProvider().AddListener(&changed.command);

    value.Set("same");
    // The first Set has notified already; counting starts again from here.
    changed.count = 0;
    char filterText[] = "same";
    value.SetReference(filterText);
    EXPECT_EQ(changed.count, 0) << "owned text with the same bytes";
    // The pointer is replaced even though no one was notified, so the text now has to outlive its
    // use by the holder.
    EXPECT_EQ(value.Get(), filterText);

    value.SetReference(filterText);
    // The holder sees the same pointer and cannot tell whether the bytes behind it were edited, so
    // it notifies anyway.
    EXPECT_EQ(changed.count, 1) << "a borrowed text may have changed in place";
    value.Set("other");
    EXPECT_EQ(changed.count, 2);
    value.SetReference(filterText);
    EXPECT_EQ(changed.count, 3);
    value.GetEventProvider().DetachListener(&changed.command);
}

TEST(ValueTest, FactoryCreatesCopiesTheCallerOwns)
{
    TValueFactory<const char*> text;
    EXPECT_EQ(text.CreateValue(), nullptr);
    text.SetValue("abc");
    // The copy is an array of char and has to be released with delete[].
    std::unique_ptr<char[]> copy(text.CreateValue());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy.get(), "abc");
    // The factory keeps its own text, so a caller may change or free the copy without affecting
    // later ones.
    EXPECT_NE(copy.get(), text.GetStorage().Get());

    TValueFactory<const Math::IFunction&> curve;
    EXPECT_EQ(curve.CreateValue(), nullptr) << "an empty factory hands out nothing";
    curve.SetValue(CConstantFunction(0.75));
    std::unique_ptr<Math::IFunction> function(curve.CreateValue());
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->GetValue(3.0), 0.75);
}

} // namespace
