/*
 * Checks how objects are looked up by identifier and type in a skin model, and how connect
 * commands use that lookup to hand an object to a target. A command resolves its identifier when
 * executed: on success it calls the target's member function with the object, and on failure it
 * returns false, leaves the target as it was and logs one error if the model has a log. The
 * fixture fills a model with borrowed objects and shares one memory log with it, so tests can
 * compare the exact messages.
 */
#include "datamodel/wrappers/ConnectCommand.h"
#include "appengine/factory/ConnectByRefWithIdCommand.h"
#include "appengine/model/SkinModel.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureParamLink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Velto;
using namespace Velto::AppEngine;
using namespace Velto::DataModel;
using namespace Velto::DataModel::Objects;
using Velto::CoreUtilities::CMemMessageLog;

namespace
{

class ConnectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // All four are lent, so the model must not delete them. The gain and the meter are of the
        // same class; only the way they are registered makes the meter read-only, which the
        // wrong-type cases rely on.
        model.AddParam("gain", &gain, nullptr, Core::kBorrowed);
        model.AddConstParam("meter", &meter, nullptr, Core::kBorrowed);
        model.AddString("title", &title, nullptr, Core::kBorrowed);
        model.AddAction("reset", &action, nullptr, Core::kBorrowed);
    }
    // Empties the model while the borrowed objects are still alive.
    void TearDown() override { model.Clear(); }

    // Copies the texts in log order, so a test can compare the whole log at once and notice an
    // extra message as well as a missing one.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < log.GetEntryCount(); ++i)
            texts.emplace_back(log.GetEntry(i)->GetText());
        return texts;
    }

    // The model comes last because it borrows the objects and holds a pointer to the log. Members
    // are destroyed in reverse order, so it goes before what it refers to.
    CCaptureParam gain;
    CCaptureParam meter;
    CCaptureString title;
    CAction action;
    CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, &log};
};

// ---------------------------------------------------------------------------------------------

struct SLookupCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters, digits or underscores.
    const char* name;
    // Hides the type being looked for, so that one table can hold searches for parameters,
    // actions, events and others.
    std::function<bool(const IConstSkinDynamicObjectsDictionary&, const char*, bool)> find;
    const char* id;
    bool report;
    bool found;
    const char* message; // null: nothing logged
};

// Fixes the type at compile time and reduces the found pointer to a yes or no, which gives each
// instantiation the same signature and lets it fit the table.
template <class T> auto Finder()
{
    return [](const IConstSkinDynamicObjectsDictionary& dictionary, const char* id, bool report)
    { return FindTypedObject<T>(dictionary, id, report) != nullptr; };
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LookupTest : public ConnectTest, public testing::WithParamInterface<SLookupCase>
{
};

TEST_P(LookupTest, FindsOrReportsExactly)
{
    const SLookupCase& c = GetParam();
    EXPECT_EQ(c.find(model.GetObjects(), c.id, c.report), c.found);
    if (c.message == nullptr)
    {
        EXPECT_EQ(log.GetEntryCount(), 0);
    }
    else
    {
        // Stops the test here if the log is empty, since entry 0 is read next. Exactly one entry
        // also rules out a failure being reported twice.
        ASSERT_EQ(log.GetEntryCount(), 1);
        EXPECT_STREQ(log.GetEntry(0)->GetText(), c.message);
        EXPECT_EQ(log.GetEntry(0)->GetSeverity(), Core::kSeverityError);
        EXPECT_EQ(log.GetEntry(0)->GetLevel(), 0u);
    }
}

// A missing identifier and a wrong type give different messages, and only the latter names the
// kind that was asked for. A writable parameter may be found as read-only but not the reverse. A
// null identifier is treated as unknown and printed as empty text, so its message starts with the
// colon. The companion gain.info is found although the fixture adds only gain.
INSTANTIATE_TEST_SUITE_P(
    Connect, LookupTest,
    testing::Values(SLookupCase{"Missing", Finder<ICaptureParam>(), "missing", true, false,
                                "missing: Unknown identifier (object does not exist)."},
                    SLookupCase{"StringAsReadOnlyParameter", Finder<IConstCaptureParam>(), "title", true,
                                false, "title: Unknown read only parameter identifier (wrong object type)."},
                    SLookupCase{"ReadOnlyAsWritable", Finder<ICaptureParam>(), "meter", true, false,
                                "meter: Unknown parameter identifier (wrong object type)."},
                    SLookupCase{"ParameterAsAction", Finder<IConstAction>(), "gain", true, false,
                                "gain: Unknown action identifier (wrong object type)."},
                    SLookupCase{"ActionAsEvent", Finder<Core::IEventProvider>(), "reset", true, false,
                                "reset: Unknown event identifier (wrong object type)."},
                    SLookupCase{"Silent", Finder<IConstCaptureParam>(), "title", false, false, nullptr},
                    SLookupCase{"NullIdentifier", Finder<ICaptureParam>(), nullptr, true, false,
                                ": Unknown identifier (object does not exist)."},
                    SLookupCase{"CaseMatters", Finder<ICaptureParam>(), "Gain", true, false,
                                "Gain: Unknown identifier (object does not exist)."},
                    SLookupCase{"WritableAsReadOnly", Finder<IConstCaptureParam>(), "gain", true, true,
                                nullptr},
                    SLookupCase{"AnyObject", Finder<Runtime::IDynamicObject>(), "reset", true, true, nullptr},
                    SLookupCase{"AnyObjectMissing", Finder<Runtime::IDynamicObject>(), "nothing", true, false,
                                "nothing: Unknown identifier (object does not exist)."},
                    SLookupCase{"Companion", Finder<IConstParamInfo>(), "gain.info", true, true, nullptr}),
    [](const testing::TestParamInfo<SLookupCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------

TEST_F(ConnectTest, FailedLinkFailsThePassWhileTheOtherLinksStillRun)
{
    CCaptureParamLink first;
    CCaptureParamLink second;
    using CSource = TConnectCommand<CCaptureParamLink, IConstCaptureParam>;
    using CTarget = TConnectCommand<CCaptureParamLink, ICaptureParam>;
    std::vector<std::unique_ptr<Core::TIReturnCommand<bool>>> pass;
    pass.emplace_back(new CSource(&model.GetObjects(), &first, &CCaptureParamLink::SetSource, "meter"));
    // Fails on purpose: the meter is registered as read-only, so it can serve as a source but not
    // as a target.
    pass.emplace_back(new CTarget(&model.GetObjects(), &first, &CCaptureParamLink::SetTarget, "meter"));
    pass.emplace_back(new CSource(&model.GetObjects(), &second, &CCaptureParamLink::SetSource, "meter"));
    pass.emplace_back(new CTarget(&model.GetObjects(), &second, &CCaptureParamLink::SetTarget, "gain"));
    bool result = true;
    // Execute stands to the left of the && so that it runs even after a failure; the other way
    // round, short-circuiting would skip the second link. The four commands return true, false,
    // true and true, so the result is false while the second link is still connected.
    for (auto& command : pass)
        result = command->Execute() && result;
    // Deleting the commands before the checks shows that the links keep their connections without
    // them.
    pass.clear();

    EXPECT_FALSE(result);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"meter: Unknown parameter identifier (wrong object type)."});
    // The failed command does not undo the one before it, so the first link is left with a source
    // and no target.
    EXPECT_EQ(first.GetSource(), &meter);
    EXPECT_EQ(first.GetTarget(), nullptr);
    EXPECT_EQ(second.GetTarget(), &gain);
    first.Disconnect();
    second.Disconnect();
}

// Records the address of the object last connected. It stays null until the first call, so null
// means that no connection was ever made.
class CTarget : public Core::TIConnect<IConstCaptureParam>
{
public:
    void Connect(IConstCaptureParam& object) override { connected = &object; }
    IConstCaptureParam* connected = nullptr;
};

// A binding connects at link time; disconnecting the skin connects the target to the placeholder,
// so nothing keeps a pointer into a model being torn down.
TEST_F(ConnectTest, ResetCommandConnectsTheTargetToThePlaceholder)
{
    CTarget target;
    using CConnect = TConnectByRefCommand<Core::TIConnect<IConstCaptureParam>, IConstCaptureParam>;
    using CReset =
        Core::TArgCommandWrapper<Core::TArgCommand<Core::TIConnect<IConstCaptureParam>, IConstCaptureParam&>>;
    CConnect connect(&model.GetObjects(), &target, &Core::TIConnect<IConstCaptureParam>::Connect, "gain");
    IConstCaptureParam& placeholder = model.GetParamPlaceholder();
    // This command carries the placeholder itself instead of an identifier, so executing it needs
    // no lookup in the model. The placeholder is lent, as it belongs to the model.
    CReset reset(Core::TArgCommand<Core::TIConnect<IConstCaptureParam>, IConstCaptureParam&>(
                     &target, &Core::TIConnect<IConstCaptureParam>::Connect),
                 placeholder, Core::kBorrowed);

    EXPECT_TRUE(connect.Execute());
    EXPECT_EQ(target.connected, &gain);
    reset.Execute();
    EXPECT_EQ(target.connected, &placeholder);
}

TEST_F(ConnectTest, EveryCommandResolvesOnItsOwn)
{
    CTarget a;
    CTarget b;
    using CConnect = TConnectByRefCommand<Core::TIConnect<IConstCaptureParam>, IConstCaptureParam>;
    CConnect first(&model.GetObjects(), &a, &Core::TIConnect<IConstCaptureParam>::Connect, "gain");
    CConnect second(&model.GetObjects(), &b, &Core::TIConnect<IConstCaptureParam>::Connect, "gain");
    // Aims at the same target as the second command and runs after it, so the check on b also
    // shows that a failed lookup does not overwrite an earlier connection.
    CConnect missing(&model.GetObjects(), &b, &Core::TIConnect<IConstCaptureParam>::Connect, nullptr);
    EXPECT_TRUE(first.Execute());
    EXPECT_TRUE(second.Execute());
    EXPECT_FALSE(missing.Execute());
    EXPECT_EQ(a.connected, &gain);
    EXPECT_EQ(b.connected, &gain);
    EXPECT_EQ(Messages(), std::vector<std::string>{": Unknown identifier (object does not exist)."});
}

// Keeps names and objects in parallel: entries at the same index come from the same Bind call.
class CNamedTarget
{
public:
    void Bind(const char* name, IConstCaptureParam& object)
    {
        names.emplace_back(name);
        objects.push_back(&object);
    }
    std::vector<std::string> names;
    std::vector<IConstCaptureParam*> objects;
};

TEST_F(ConnectTest, ByRefWithIdHandsTheAliasOrElseTheIdentifier)
{
    CNamedTarget target;
    using CBind = TConnectByRefWithIdCommand<CNamedTarget, IConstCaptureParam>;
    // With an alias the target is given volume, without one the identifier meter. The third
    // command asks for a string as a parameter, so Bind is not called and x never appears among
    // the names.
    CBind aliased(&model.GetObjects(), &target, &CNamedTarget::Bind, "gain", "volume");
    CBind plain(&model.GetObjects(), &target, &CNamedTarget::Bind, "meter");
    CBind wrong(&model.GetObjects(), &target, &CNamedTarget::Bind, "title", "x");
    EXPECT_TRUE(aliased.Execute());
    EXPECT_TRUE(plain.Execute());
    EXPECT_FALSE(wrong.Execute());
    EXPECT_EQ(target.names, (std::vector<std::string>{"volume", "meter"}));
    EXPECT_EQ(target.objects, (std::vector<IConstCaptureParam*>{&gain, &meter}));
}

TEST(ConnectWithoutLog, FailuresAreSilentButStillFail)
{
    CCaptureParam param;
    // The third argument is the log, null here. The failed lookup then has nowhere to report to,
    // so the return value is the only sign of it.
    CSkinModel model(nullptr, nullptr, nullptr);
    CTarget target;
    TConnectByRefCommand<Core::TIConnect<IConstCaptureParam>, IConstCaptureParam> command(
        &model.GetObjects(), &target, &Core::TIConnect<IConstCaptureParam>::Connect, "absent");
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(target.connected, nullptr);
}

} // namespace
