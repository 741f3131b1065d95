/*
 * Checks when a command runs its script and which scripts it deletes. A counting script reports
 * both through ints that belong to the test, and the last test uses a compiled script that changes
 * an int registered with a real engine.
 */
#include "scripting/proxies/ASCommand.h"
#include "scripting/engine/ASEngine.h"

#include <gtest/gtest.h>

namespace ASCommandTest
{

using namespace Velto::AngelScriptEngine;

// Counts its runs and its deletion.
class CCountingScript : public IASScript
{
public:
    CCountingScript(int& runs, int& deleted) : m_runs(runs), m_deleted(deleted) {}
    ~CCountingScript() override { ++m_deleted; }
    bool Execute(Velto::Core::IMessageLog*) override
    {
        ++m_runs;
        return true;
    }
    bool ExecuteWithResult(void*, int, Velto::Core::IMessageLog*) override { return false; }

private:
    int& m_runs;
    int& m_deleted;
};

TEST(ASCommand, RunsItsScriptOnlyOnceItHasOne)
{
    int runs = 0;
    int deleted = 0;
    CASCommand command(nullptr, Velto::Core::kBorrowed, nullptr);
    EXPECT_FALSE(command.HasScript());
    command.Execute();
    EXPECT_FALSE(command.GetLastResult());
    command.SetScript(new CCountingScript(runs, deleted), Velto::Core::kOwned);
    EXPECT_TRUE(command.HasScript());
    command.Execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(command.GetLastResult());
}

TEST(ASCommand, OwnershipDecidesWhatIsDeleted)
{
    int runs = 0;
    int deleted = 0;
    auto* first = new CCountingScript(runs, deleted);
    {
        CASCommand command(first, Velto::Core::kOwned, nullptr);
        command.SetScript(first, Velto::Core::kBorrowed); // the same script: only the flag changes
        EXPECT_EQ(deleted, 0);
        command.SetScript(first, Velto::Core::kOwned);
        command.SetScript(new CCountingScript(runs, deleted), Velto::Core::kOwned); // the first goes
        EXPECT_EQ(deleted, 1);
    }
    // The scope's end deletes the second script, so the count goes from 1 to 2.
    EXPECT_EQ(deleted, 2) << "an owned script goes with the command";

    // This script is on the stack, so a delete by the command would be an error; its own
    // destructor runs only after the check below, which is why the count is still 2 there.
    CCountingScript borrowed(runs, deleted);
    {
        CASCommand command(&borrowed, Velto::Core::kBorrowed, nullptr);
    }
    EXPECT_EQ(deleted, 2) << "a borrowed script stays";
}

TEST(ASCommand, RunsACompiledScript)
{
    // Declared before the command, so the command and the compiled script it owns are destroyed
    // first.
    CASEngine engine;
    ASSERT_TRUE(engine.Create(nullptr));
    int counter = 0;
    ASSERT_TRUE(engine.RegisterGlobalProperty("int counter", &counter, nullptr));
    // Compiled once and run twice, so the counter goes 0, 1, 2.
    CASCommand command(engine.CompileScript("counter += 1;", nullptr, "cmd", 1), Velto::Core::kOwned, nullptr);
    command.Execute();
    command.Execute();
    EXPECT_EQ(counter, 2);
}

} // namespace ASCommandTest
