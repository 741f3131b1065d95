/*
 * Checks the description of a parameter: its type, range, default, texts, value-to-text converter
 * and position mapper. Setters notify listeners, and the range setters also move the built-in
 * mapper, while an installed mapper keeps the range it was made with. Copies share unchanging
 * parts with their source, yet a later change to one description must not show in another.
 * Deletion counters follow the ownership of converters and mappers, and tables of small change
 * functions run the same checks over many setters.
 */
#include "datamodel/ParamInfo.h"

#include "Counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <memory>
#include <string>
#include "support/TestValues.h"

using namespace Velto::DataModel::Objects;
using Velto::Tests::CCounter;

namespace
{

using TessellarTest::kNaN;

// ValueToText allocates the text and leaves its release to the caller. The returned string is
// built before the smart pointer frees the array.
std::string TextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText().ValueToText(value, text);
    const std::unique_ptr<char[]> owned(text);
    return text;
}

// A converter that reports its deletion.
class CTrackedConverter : public CParamValueToText
{
public:
    // Uses three decimals where the default converter shows two, so a text also tells which
    // converter made it. The counter must outlive the converter, as the destructor writes to it.
    explicit CTrackedConverter(int* deletions) : CParamValueToText("%.3f"), m_deletions(deletions) {}
    ~CTrackedConverter() override { ++*m_deletions; }

private:
    int* m_deletions;
};

// A logarithmic mapper that counts its deletions, used to see when a description lets go of a
// mapper it owns.
class CTrackedMapper : public CLogPositionMapper
{
public:
    CTrackedMapper(int* deletions, double min, double max)
        : CLogPositionMapper(2, min, max), m_deletions(deletions)
    {
    }
    ~CTrackedMapper() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST(ParamInfoTest, DefaultDescription)
{
    const CParamInfo info;
    EXPECT_EQ(info.GetType(), 2);
    EXPECT_EQ(info.GetMin(), 0.0);
    EXPECT_EQ(info.GetMax(), 0.0);
    EXPECT_EQ(info.GetDefault(), 0.0);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetUnit(), "");
    EXPECT_STREQ(info.GetComment(), "");
    EXPECT_EQ(TextOf(info, 1.234), "1.23");
    EXPECT_EQ(&info.GetPositionMapper(), &info.GetBuiltInPositionMapper());
    EXPECT_FALSE(info.IsPositionMapperOwned());
    EXPECT_TRUE(info.IsValueToTextOwned());
    // The range [0, 0] has no width, yet the scale is 1.0 and not 0. The value 0.42 therefore
    // comes through as position 0.42, while the way back gives 0.0, the only value in the range.
    EXPECT_EQ(info.GetBuiltInPositionMapper().GetScale(), 1.0);
    EXPECT_EQ(info.GetPositionMapper().ValueToPosition(0.42), 0.42);
    EXPECT_EQ(info.GetPositionMapper().PositionToValue(0.42), 0.0);
}

TEST(ParamInfoTest, DefaultConverterFollowsTheTypeAtConstruction)
{
    EXPECT_EQ(TextOf(CParamInfo(0, 0, 1, 0), 1.0), "1");
    EXPECT_EQ(TextOf(CParamInfo(1, 0, 10, 0), 2.4), "2");
    EXPECT_EQ(TextOf(CParamInfo(3, 0, 1, 0), 0.0), "0");
    // Type 9 gets the same two-decimal text that type 2 shows.
    EXPECT_EQ(TextOf(CParamInfo(9, 0, 1, 0), 0.5), "0.50");

    // SetType does not replace the converter.
    CParamInfo info(2, 0, 10, 0);
    info.SetType(1);
    // A converter chosen for type 1 would show "2", so "2.00" means that the one chosen at
    // construction for type 2 is still in use.
    EXPECT_EQ(TextOf(info, 2.0), "2.00");
}

TEST(ParamInfoTest, TextsAreCopiedAndNullIsEmpty)
{
    std::string name = "Gain";
    CParamInfo info(2, -60, 6, 0, name.c_str(), "dB", nullptr);
    // Overwrites the caller's string after construction, which would show below if the description
    // had only kept the pointer.
    name = "changed";
    EXPECT_STREQ(info.GetName(), "Gain");
    EXPECT_STREQ(info.GetUnit(), "dB");
    EXPECT_STREQ(info.GetComment(), "");
    info.SetName(nullptr);
    EXPECT_STREQ(info.GetName(), "");
    // Given its own text back, the description keeps it.
    info.SetUnit(info.GetUnit());
    // The argument pointed into the description's own storage, so the setter must take the new
    // text before it lets go of the old one.
    EXPECT_STREQ(info.GetUnit(), "dB");
}

// One row of the table: a change applied to a fresh description and the number of notifications it
// must cause.
struct SNotifyCase
{
    const char* name;
    std::function<void(CParamInfo&)> change;
    int notifications;
};

class ParamInfoNotifyTest : public testing::TestWithParam<SNotifyCase>
{
};

TEST_P(ParamInfoNotifyTest, NotifiesOnlyOnChangeForNumbers)
{
    const SNotifyCase& c = GetParam();
    // The rows named "same" repeat exactly these values, so changing one here means changing the
    // table as well.
    CParamInfo info(2, 0.0, 1.0, 0.5, "n", "u", "c");
    CCounter changed;
    info.GetEventProvider().AddListener(&changed.command);
    c.change(info);
    EXPECT_EQ(changed.count, c.notifications) << c.name;
    // A NaN passed to a number setter must not be stored, whatever the notification count says.
    EXPECT_FALSE(std::isnan(info.GetMin()) || std::isnan(info.GetMax()) || std::isnan(info.GetDefault()))
        << c.name;
    info.GetEventProvider().DetachListener(&changed.command);
}

// Number and type setters compare first and stay silent when nothing changes, while text setters
// notify even for an equal text. A minimum of 5 above the maximum of 1 is accepted and counts as
// one change. Set replaces all the fields but notifies once, and copying a description onto itself
// does nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamInfoNotifyTest,
    testing::Values(
        SNotifyCase{"same min", [](CParamInfo& i) { i.SetMin(0.0); }, 0},
        SNotifyCase{"NaN min", [](CParamInfo& i) { i.SetMin(kNaN); }, 0},
        SNotifyCase{"NaN max", [](CParamInfo& i) { i.SetMax(kNaN); }, 0},
        SNotifyCase{"NaN default", [](CParamInfo& i) { i.SetDefault(kNaN); }, 0},
        SNotifyCase{"new min", [](CParamInfo& i) { i.SetMin(-1.0); }, 1},
        SNotifyCase{"min above max is kept", [](CParamInfo& i) { i.SetMin(5.0); }, 1},
        SNotifyCase{"same default", [](CParamInfo& i) { i.SetDefault(0.5); }, 0},
        SNotifyCase{"same type", [](CParamInfo& i) { i.SetType(2); }, 0},
        SNotifyCase{"new type", [](CParamInfo& i) { i.SetType(1); }, 1},
        SNotifyCase{"same name", [](CParamInfo& i) { i.SetName("n"); }, 1},
        SNotifyCase{"same unit", [](CParamInfo& i) { i.SetUnit("u"); }, 1},
        SNotifyCase{"same comment", [](CParamInfo& i) { i.SetComment("c"); }, 1},
        SNotifyCase{"converter", [](CParamInfo& i) { i.SetValueToText(new CParamValueToText, true); }, 1},
        SNotifyCase{"built-in mapper", [](CParamInfo& i) { i.UseBuiltInPositionMapper(); }, 1},
        SNotifyCase{"copy", [](CParamInfo& i) { i.Set(CParamInfo(1, -5, 5, 0, "x", "y", "z")); }, 1},
        SNotifyCase{"self copy", [](CParamInfo& i) { i.Set(i); }, 0}));

TEST(ParamInfoTest, InstalledMapperKeepsItsOwnRange)
{
    int deletions = 0;
    CParamInfo info(2, 20.0, 20000.0, 1000.0);
    info.SetPositionMapper(new CTrackedMapper(&deletions, 20.0, 20000.0), true);
    // On a logarithmic scale the middle is the geometric mean: the square root of 20 * 20000 =
    // 400000 is about 632.46.
    EXPECT_NEAR(info.GetPositionMapper().PositionToValue(0.5), 632.4555320336759, 1e-9);

    // Moves the description and its built-in mapper to [200, 20000]. The installed mapper is not
    // touched, so 20 still maps to position 0 there.
    info.SetMin(200.0);
    EXPECT_EQ(info.GetMin(), 200.0);
    EXPECT_EQ(info.GetBuiltInPositionMapper().GetMin(), 200.0);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(20.0), 0.0, 1e-12)
        << "the log mapper keeps [20, 20000]";

    info.UseBuiltInPositionMapper();
    // Going back to the built-in mapper releases the installed one, because it was handed over as
    // owned.
    EXPECT_EQ(deletions, 1);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(200.0), 0.0, 1e-12);
    EXPECT_NEAR(info.GetPositionMapper().ValueToPosition(20000.0), 1.0, 1e-12);
}

TEST(ParamInfoTest, ConverterOwnership)
{
    int deletions = 0;
    {
        CParamInfo info;
        auto* owned = new CTrackedConverter(&deletions);
        info.SetValueToText(owned, true);
        // Releasing the old converter before comparing the pointers would leave the description
        // with a deleted object.
        info.SetValueToText(owned, true); // the same object again: not deleted
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(&info.GetValueToText(), owned);

        // Declared after the description, so it is destroyed first. The description has to drop it
        // before the scope ends, which the null call below brings about.
        CTrackedConverter borrowed(&deletions);
        info.SetValueToText(&borrowed, false); // the owned one goes
        EXPECT_EQ(deletions, 1);
        EXPECT_FALSE(info.IsValueToTextOwned());
        // Null installs a default converter, as the two decimals below show: the tracked one would
        // give "1.000".
        info.SetValueToText(nullptr, true); // never left without a converter
        EXPECT_EQ(deletions, 1) << "a borrowed converter is not deleted";
        EXPECT_EQ(TextOf(info, 1.0), "1.00");
    }
    // One deletion is the owned converter, replaced earlier, and the other is the local object at
    // the end of its scope.
    EXPECT_EQ(deletions, 2) << "the stack converter itself";
}

TEST(ParamInfoTest, CopiesCloneConvertersAndMappers)
{
    CParamInfo source(2, 0.0, 10.0, 5.0, "Freq", "Hz", "comment");
    CParamInfo copy(source);
    EXPECT_STREQ(copy.GetName(), "Freq");
    EXPECT_STREQ(copy.GetUnit(), "Hz");
    EXPECT_EQ(copy.GetDefault(), 5.0);
    EXPECT_TRUE(copy.IsValueToTextOwned());
    EXPECT_TRUE(copy.IsPositionMapperOwned()) << "the source's built-in mapper became an owned clone";
    // The copy holds two mappers: the clone it uses, and its own built-in one that follows its
    // range.
    EXPECT_NE(&copy.GetPositionMapper(), &copy.GetBuiltInPositionMapper());

    copy.SetMax(20.0);
    // The clone still divides by its old width, 10 / 10 = 1, while the built-in mapper has
    // followed to 10 / 20 = 0.5.
    EXPECT_DOUBLE_EQ(copy.GetPositionMapper().ValueToPosition(10.0), 1.0)
        << "the cloned mapper keeps [0, 10]";
    EXPECT_DOUBLE_EQ(copy.GetBuiltInPositionMapper().ValueToPosition(10.0), 0.5);

    // Listeners are not copied.
    CCounter changed;
    // The listener stays with the source, so renaming the copy made next must not reach it.
    source.GetEventProvider().AddListener(&changed.command);
    CParamInfo second(source);
    second.SetName("other");
    EXPECT_EQ(changed.count, 0);

    // Construction and assignment through the interface.
    const IConstParamInfo& view = source;
    CParamInfo fromView(view);
    EXPECT_STREQ(fromView.GetUnit(), "Hz");
    CParamInfo assigned;
    assigned = view;
    EXPECT_STREQ(assigned.GetComment(), "comment");
    EXPECT_EQ(assigned.GetMax(), 10.0);
    assigned = copy;
    EXPECT_EQ(assigned.GetMax(), 20.0);
    source.GetEventProvider().DetachListener(&changed.command);
}

// Copies share what does not change instead of holding each their own: the texts, an owned
// converter or mapper, and one clone of the source's built-in mapper. What a copy shows is what a
// copy of its own would show.
TEST(ParamInfoTest, CopiesShareTextsConverterAndMapper)
{
    int deletions = 0;
    auto source = std::make_unique<CParamInfo>(2, 0.0, 10.0, 5.0, "Freq", "Hz", "comment",
                                               new CTrackedConverter(&deletions));
    const IParamValueToText* converter = &source->GetValueToText();
    std::vector<std::unique_ptr<CParamInfo>> copies;
    // Four ways to copy follow: the copy constructor, the constructor from the interface, Set on
    // an existing description, and a copy of a copy. They must all end up sharing the same parts.
    copies.push_back(std::make_unique<CParamInfo>(*source));
    copies.push_back(std::make_unique<CParamInfo>(static_cast<const IConstParamInfo&>(*source)));
    copies.push_back(std::make_unique<CParamInfo>());
    copies.back()->Set(*source);
    copies.push_back(std::make_unique<CParamInfo>(*copies.front())); // a copy of a copy
    for (std::size_t i = 0; i < copies.size(); ++i)
    {
        const CParamInfo& copy = *copies[i];
        // These compare the character pointers and not the characters, so they hold only if the
        // text itself is shared.
        EXPECT_EQ(copy.GetName(), source->GetName()) << "copy " << i;
        EXPECT_EQ(copy.GetUnit(), source->GetUnit()) << "copy " << i;
        EXPECT_EQ(copy.GetComment(), source->GetComment()) << "copy " << i;
        EXPECT_EQ(&copy.GetValueToText(), converter) << "copy " << i;
        EXPECT_TRUE(copy.IsValueToTextOwned()) << "copy " << i;
        EXPECT_EQ(&copy.GetPositionMapper(), &copies.front()->GetPositionMapper())
            << "copy " << i << ": one clone of the built-in mapper";
        EXPECT_EQ(TextOf(copy, 2.5), "2.500") << "copy " << i;
        EXPECT_DOUBLE_EQ(copy.GetPositionMapper().ValueToPosition(2.5), 0.25) << "copy " << i;
    }
    // The shared clone must be separate from the source's built-in mapper, which would otherwise
    // carry later range changes of the source into the copies.
    EXPECT_NE(&copies.front()->GetPositionMapper(), &source->GetPositionMapper());

    // The converter goes with the last description that holds it, once.
    source.reset();
    // The source is gone, so the copies alone must now keep the shared converter alive.
    EXPECT_EQ(TextOf(*copies.back(), 1.0), "1.000");
    copies.pop_back();
    // Three copies still hold the converter after one is dropped. Clearing the vector removes the
    // last holder, and the count reaches 1 and not 3.
    EXPECT_EQ(deletions, 0);
    copies.clear();
    EXPECT_EQ(deletions, 1);
}

// One row of the table: a change that must be visible in the description it is applied to and in
// no other.
struct SCopyChange
{
    const char* name;
    std::function<void(CParamInfo&)> change;
    // GoogleTest finds this function and prints the name of the row. Without it the parameter
    // would appear as raw bytes.
    friend void PrintTo(const SCopyChange& c, std::ostream* os) { *os << c.name; }
};

class ParamInfoCopyChangeTest : public testing::TestWithParam<SCopyChange>
{
};

// What one of two descriptions shows, in full.
struct SShown
{
    std::int32_t type;
    std::string name, unit, comment, text;
    double min, max, defaultValue, position, value;
    // The texts are held as strings, so two descriptions compare equal by content even when their
    // texts are stored apart.
    bool operator==(const SShown&) const = default;
};

// The probes make each part visible: 3.25 reads "3.25" with two decimals and "3.250" with three,
// and the position of 3.25 and the value at 0.75 depend on the mapper in use. The strings are
// copies, so the result is a snapshot that later changes cannot alter.
SShown Show(const CParamInfo& info)
{
    return SShown{info.GetType(),
                  info.GetName(),
                  info.GetUnit(),
                  info.GetComment(),
                  TextOf(info, 3.25),
                  info.GetMin(),
                  info.GetMax(),
                  info.GetDefault(),
                  info.GetPositionMapper().ValueToPosition(3.25),
                  info.GetPositionMapper().PositionToValue(0.75)};
}

// Changing the source or a copy shows in neither the other nor a further copy.
TEST_P(ParamInfoCopyChangeTest, ChangingOneDescriptionLeavesItsCopiesAlone)
{
    const SCopyChange& c = GetParam();
    // Each change runs four times: on the source or on its copy, and with the built-in mapper or
    // an installed one, since the two kinds of mapper reach a copy in different ways.
    for (const bool changeSource : {true, false})
    {
        for (const bool ownedMapper : {false, true})
        {
            // A null converter or mapper selects the default one, while a mapper passed here
            // belongs to the description.
            CParamInfo source(2, 1.0, 9.0, 4.0, "Gain", "dB", "level", nullptr,
                              ownedMapper ? new CLogPositionMapper(2, 1.0, 9.0) : nullptr);
            CParamInfo first(source);
            // Made from the first copy and not from the source, so that sharing across two steps
            // is covered too.
            CParamInfo second(first);
            CParamInfo& changed = changeSource ? source : first;
            const CParamInfo& other = changeSource ? first : source;
            // Both snapshots must be taken before the change, as they are the reference for what
            // must stay the same.
            const SShown otherBefore = Show(other);
            const SShown secondBefore = Show(second);
            c.change(changed);
            EXPECT_EQ(Show(other), otherBefore) << c.name << (changeSource ? ", source changed" : ", copy changed");
            EXPECT_EQ(Show(second), secondBefore) << c.name << (ownedMapper ? ", own mapper" : ", built-in");
            // A copy shows the same as its source, so the earlier snapshot also stands for the
            // changed description before the change. Without this check a change that did nothing
            // would pass the two above.
            EXPECT_NE(Show(changed), otherBefore) << c.name << ": the change took";
        }
    }
}

// Each row must differ from the starting description in something Show reports. That is why the
// built-in mapper row also moves the minimum: with the built-in mapper already in use, switching
// to it would alter nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamInfoCopyChangeTest,
    testing::Values(SCopyChange{"name", [](CParamInfo& i) { i.SetName("Trim"); }},
                    SCopyChange{"unit", [](CParamInfo& i) { i.SetUnit("%"); }},
                    SCopyChange{"comment", [](CParamInfo& i) { i.SetComment("other"); }},
                    SCopyChange{"type", [](CParamInfo& i) { i.SetType(1); }},
                    SCopyChange{"min", [](CParamInfo& i) { i.SetMin(0.0); }},
                    SCopyChange{"max", [](CParamInfo& i) { i.SetMax(20.0); }},
                    SCopyChange{"default", [](CParamInfo& i) { i.SetDefault(2.0); }},
                    SCopyChange{"converter", [](CParamInfo& i) { i.SetValueToText(new CParamValueToText("%.3f"), true); }},
                    SCopyChange{"mapper", [](CParamInfo& i) { i.SetPositionMapper(new CLogPositionMapper(2, 2.0, 8.0), true); }},
                    SCopyChange{"built-in mapper", [](CParamInfo& i) { i.UseBuiltInPositionMapper(); i.SetMin(0.0); }},
                    SCopyChange{"whole", [](CParamInfo& i) { i.Set(CParamInfo(1, -5, 5, 0, "x", "y", "z")); }}));

// A borrowed converter belongs to someone who may still change it: a copy keeps the converter as
// it was when copied. The built-in mapper likewise: a later copy takes the range as it stands.
TEST(ParamInfoTest, CopiesTakeBorrowedPartsAsTheyStand)
{
    CParamValueToText borrowed("%.1f");
    CParamInfo source(2, 0.0, 10.0, 0.0);
    source.SetValueToText(&borrowed, false);
    const CParamInfo before(source);
    // The description does not own this converter, so the copy takes a clone of it and does not
    // share the object.
    EXPECT_NE(&before.GetValueToText(), &borrowed);
    borrowed.SetValueFormat("%.4f");
    EXPECT_EQ(TextOf(source, 1.0), "1.0000");
    EXPECT_EQ(TextOf(before, 1.0), "1.0") << "the copy keeps the converter as it was";
    // Copied after the format changed, so it needs a new clone and must not reuse the one made for
    // the earlier copy.
    const CParamInfo after(source);
    EXPECT_EQ(TextOf(after, 1.0), "1.0000");

    source.SetMax(20.0);
    const CParamInfo wider(source);
    // The earlier copy keeps the range [0, 10], giving 10 / 10 = 1, while the later one sees [0,
    // 20] and gives 10 / 20 = 0.5.
    EXPECT_DOUBLE_EQ(before.GetPositionMapper().ValueToPosition(10.0), 1.0);
    EXPECT_DOUBLE_EQ(wider.GetPositionMapper().ValueToPosition(10.0), 0.5);
    // The clone shared by earlier copies no longer fits once the range has changed, so a later
    // copy must get another one.
    EXPECT_NE(&wider.GetPositionMapper(), &before.GetPositionMapper());
}

} // namespace
