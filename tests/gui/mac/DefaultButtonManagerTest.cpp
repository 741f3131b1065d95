#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mac/DefaultButtonManager.h"
#include "tests/gui/mac/WidgetTestSupport.h"

namespace
{

using Velto::GUI::CDefaultButtonManager;

// A widget that records what the manager asks of it as a button.
class CDefaultTestButton final : public Velto::GUI::CWidget, public Velto::GUI::IButton
{
public:
    CDefaultTestButton(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void SetDefault(bool isDefault) override { m_log.push_back(m_name + (isDefault ? " on" : " off")); }
    void PerformClick() override {}
    // What the native side does when the view gains or loses the first-responder state.
    void FocusChanges() { dynamic_cast<Velto::Core::INotify&>(GetFocusChangedEvent()).Notify(); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

struct DefaultButtonScene
{
    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    CDefaultTestButton ok{log, "ok"};
    CDefaultTestButton cancel{log, "cancel"};
    CDefaultButtonManager manager;
};

} // namespace

TEST(DefaultButtonManager, AButtonNamedDefaultIsRegisteredAndTheDefaultFollowsTheFocus)
{
    DefaultButtonScene scene;
    scene.manager.AddButton(scene.cancel);
    scene.manager.SetDefaultButton(&scene.ok); // never added
    EXPECT_EQ(&scene.ok, scene.manager.GetDefaultButton());

    scene.cancel.FocusChanges(); // gains the focus
    EXPECT_EQ(&scene.cancel, scene.manager.GetDefaultButton());
    scene.cancel.FocusChanges(); // loses it: stays the default
    EXPECT_EQ(&scene.cancel, scene.manager.GetDefaultButton());
    scene.ok.FocusChanges(); // ok was registered by SetDefaultButton
    EXPECT_EQ(&scene.ok, scene.manager.GetDefaultButton());

    EXPECT_EQ(scene.log, (std::vector<std::string>{"ok on", "ok off", "cancel on", "cancel off", "cancel on",
                                                   "cancel off", "ok on"}));
}

TEST(DefaultButtonManager, RemovingTheDefaultLeavesItsNativeStateAndNothingNamingIt)
{
    DefaultButtonScene scene;
    auto extra = std::make_unique<CDefaultTestButton>(scene.log, "extra");
    scene.manager.AddButton(scene.ok);
    scene.manager.SetDefaultButton(extra.get());
    scene.log.clear();

    scene.manager.RemoveButton(*extra);
    EXPECT_TRUE(scene.log.empty()); // no "extra off": the window's native default stays
    EXPECT_EQ(nullptr, scene.manager.GetDefaultButton());
    extra.reset();
    // Under ASan, a manager still naming the deleted button would touch it here.
    scene.ok.FocusChanges();
    EXPECT_EQ(scene.log, (std::vector<std::string>{"ok on"}));
}

TEST(DefaultButtonManager, RemovedButtonsNoLongerSteerTheDefault)
{
    DefaultButtonScene scene;
    scene.manager.AddButton(scene.ok);
    scene.manager.AddButton(scene.cancel);
    scene.manager.RemoveButton(scene.cancel);
    scene.cancel.FocusChanges();
    EXPECT_EQ(nullptr, scene.manager.GetDefaultButton());

    scene.manager.SetDefaultButton(&scene.ok);
    scene.manager.RemoveAllButtons();
    EXPECT_EQ(nullptr, scene.manager.GetDefaultButton());
    scene.log.clear();
    scene.ok.FocusChanges();
    EXPECT_TRUE(scene.log.empty());
}

TEST(DefaultButtonManager, AWindowLetsGoOfItsButtonsWhenItGoes)
{
    TessellarTest::CPoolScope pool;
    std::vector<std::string> log;
    CDefaultTestButton ok(log, "ok");
    {
        TessellarTest::CTestFrameWindow window(log);
        window.GetDefaultButtonManager().SetDefaultButton(&ok);
    }
    log.clear();
    ok.FocusChanges(); // the manager's listener went with the window
    EXPECT_TRUE(log.empty());
}
