/*
 * Checks a small object that carries a name and a comment and raises an event when either is
 * edited. A watcher subscribes to that event and reads both texts back on each notification, so
 * its recording shows how often the event fires and whether the new texts are already stored by
 * then. The edit table runs each entry on a fresh object, while the remaining tests cover null
 * texts, copying and equality.
 */
#include "core/ObjectInfo.h"
#include "core/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Velto::DataModel::CObjectInfo;
using Velto::DataModel::IConstObjectInfo;

// Listens to an object's change event and records the texts it reads at each notification.
class CWatcher
{
public:
    explicit CWatcher(const IConstObjectInfo& info) : m_info(info)
    {
        // The event receives the address of m_changed, so the watcher has to detach before that
        // member is destroyed. The watched object must outlive the watcher, because the destructor
        // still calls into it.
        m_info.GetEventProvider().AddListener(&m_changed);
    }
    ~CWatcher() { m_info.GetEventProvider().DetachListener(&m_changed); }

    std::vector<std::string> seen;

private:
    void OnChanged() { seen.push_back(std::string(m_info.GetName()) + "|" + m_info.GetComment()); }

    const IConstObjectInfo& m_info;
    Velto::Core::TCommand<CWatcher> m_changed{this, &CWatcher::OnChanged};
};

TEST(CObjectInfo, NullTextsReadAsEmpty)
{
    CObjectInfo info(nullptr, nullptr);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetComment(), "");
    info.SetName("x");
    info.SetName(nullptr);
    EXPECT_STREQ(info.GetName(), "");
}

// Each edit and the notifications it must cause, with the texts the listener reads.
struct Edit
{
    const char* name;
    void (*apply)(CObjectInfo&);
    std::vector<std::string> seen;
};

void PrintTo(const Edit& e, std::ostream* os)
{
    *os << e.name;
}

class ObjectInfoEdits : public testing::TestWithParam<Edit>
{
};

TEST_P(ObjectInfoEdits, NotifyAfterTheChangeIsMade)
{
    CObjectInfo info("In", "left");
    CWatcher watcher(info);
    GetParam().apply(info);
    EXPECT_EQ(watcher.seen, GetParam().seen);
}

// Setting the text already held still notifies. CopyFrom replaces both texts under one event, so
// the recording is just "Out|right"; two separate events could add an "Out|left" entry first.
INSTANTIATE_TEST_SUITE_P(
    Setters, ObjectInfoEdits,
    testing::Values(Edit{"setNameSameText", [](CObjectInfo& i) { i.SetName("In"); }, {"In|left"}},
                    Edit{"setNameNewText", [](CObjectInfo& i) { i.SetName("Side"); }, {"Side|left"}},
                    Edit{"setCommentSameText", [](CObjectInfo& i) { i.SetComment("left"); }, {"In|left"}},
                    Edit{"copyFromNotifiesOnceForBoth",
                         [](CObjectInfo& i) { i.CopyFrom(CObjectInfo("Out", "right")); },
                         {"Out|right"}},
                    Edit{
                        "assignmentIsCopyFrom", [](CObjectInfo& i) { i = CObjectInfo("Out", ""); }, {"Out|"}},
                    Edit{"copyFromItself", [](CObjectInfo& i) { i.CopyFrom(i); }, {"In|left"}}),
    [](const testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

TEST(CObjectInfo, CopyHasItsOwnEventWithoutListeners)
{
    CObjectInfo original("Bus", "main");
    CWatcher watcher(original);
    // Copies the texts but not the subscription, so renaming the copy must leave the watcher's
    // list empty.
    CObjectInfo copy(original);
    EXPECT_STREQ(copy.GetName(), "Bus");
    EXPECT_STREQ(copy.GetComment(), "main");
    copy.SetName("Other");
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_STREQ(original.GetName(), "Bus");
}

TEST(CObjectInfo, IsEqualComparesBothTextsByteForByte)
{
    struct Case
    {
        const char* name;
        const char* comment;
        bool equal;
    };
    const CObjectInfo reference("Gain", "dB");
    const Case cases[] = {
        {"Gain", "dB", true},
        {"Gain", "db", false},
        {"gain", "dB", false},
        {"Gain", nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " / " << (c.comment ? c.comment : "(null)"));
        EXPECT_EQ(reference.IsEqual(CObjectInfo(c.name, c.comment)), c.equal);
    }
    // A null text counts as empty, so null and "" match on either side.
    EXPECT_TRUE(CObjectInfo(nullptr, "").IsEqual(CObjectInfo("", nullptr)));
}

} // namespace
