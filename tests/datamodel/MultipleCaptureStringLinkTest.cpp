/*
 * Checks how a link joins the texts of its sources, in the order they were added, and writes the
 * result to its targets. Enabling the link, a source change and a new separator each refresh the
 * targets.
 */
#include "datamodel/MultipleCaptureStringLink.h"

#include "datamodel/CaptureString.h"

#include <gtest/gtest.h>

using namespace Velto;
using namespace Velto::DataModel::Objects;

namespace
{

TEST(MultipleCaptureStringLinkTest, JoinsTheSourcesWithTheSeparator)
{
    CCaptureString a, b, target;
    a.SetValue("left");
    b.SetValue("right");
    CMultipleCaptureStringLink link;
    link.AddSource(&a);
    link.AddSource(&b);
    link.AddTarget(&target);
    link.SetEnabled(true);
    EXPECT_STREQ(target.GetValue(), "leftright");

    link.SetSeparator(" | ");
    EXPECT_STREQ(target.GetValue(), "left | right");
    b.SetValue(nullptr);
    // A null text counts as empty but keeps its place, so the separator still appears after
    // "left".
    EXPECT_STREQ(target.GetValue(), "left | ");
    link.SetSeparator(nullptr);
    EXPECT_STREQ(link.GetSeparator(), "");
    EXPECT_STREQ(target.GetValue(), "left");
}

TEST(MultipleCaptureStringLinkTest, ATargetThatIsASourceIsWrittenToo)
{
    CCaptureString a, both;
    a.SetValue("a");
    both.SetValue("b");
    CMultipleCaptureStringLink link;
    link.SetSeparator(",");
    link.AddSource(&a);
    link.AddSource(&both);
    link.AddTarget(&both);
    link.SetEnabled(true);
    EXPECT_STREQ(both.GetValue(), "a,b");
    a.SetValue("x");
    // The target is also the second source and held "a,b", so the join is "x" + "," + "a,b".
    // Reacting to its own write would make the text grow again.
    EXPECT_STREQ(both.GetValue(), "x,a,b") << "the link does not re-enter from its own write";
}

// Unlike the parameter link, an empty join is still written and replaces what the target held.
TEST(MultipleCaptureStringLinkTest, WithoutSourcesEveryRefreshWritesAnEmptyText)
{
    CCaptureString target;
    target.SetValue("stale");
    CMultipleCaptureStringLink link;
    link.AddTarget(&target);
    link.SetEnabled(true);
    EXPECT_STREQ(target.GetValue(), "");
    target.SetValue("again");
    link.SetSeparator(";");
    EXPECT_STREQ(target.GetValue(), "");
}

} // namespace
