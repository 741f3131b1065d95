// Where a skin loading report goes once a program connects the reports: the toolkit's alert of
// its kind while alerts can be shown, else the program's log, else the standard error stream.

#include "appengine/model/SkinLoadingReports.h"

#include "appengine/parser/SkinLoadingReport.h"
#include "core/MessageLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SkinLoadingReportsTests
{
namespace
{

using namespace Velto;
using CoreUtilities::CMemMessageLog;

// Holds the strings by value, so an entry does not depend on the pointers passed to the alert
// after that call has returned.
struct CShown
{
    std::string kind;
    std::string title;
    std::string text;
};

// The outlets are plain function pointers with no context argument, so what they record and what
// they answer has to live in globals.
std::vector<CShown> g_shown;
bool g_display = false;
CMemMessageLog* g_programLog = nullptr;

// Takes the text before the title, as the alert functions do, but stores the title first to follow
// the order of the fields.
void Record(const char* kind, const char* text, const char* title)
{
    g_shown.push_back({kind, title, text});
}
void ShowInfo(NSObject*, const char* text, const char* title)
{
    Record("info", text, title);
}
void ShowWarning(NSObject*, const char* text, const char* title)
{
    Record("warning", text, title);
}
void ShowError(NSObject*, const char* text, const char* title)
{
    Record("error", text, title);
}
bool Display()
{
    return g_display;
}
Core::IMessageLog* ProgramLog()
{
    return g_programLog;
}

// Connects the recording outlets before each test and disconnects them after it. Headless with a
// log is the starting state; a test changes g_display or g_programLog to choose another way out.
class SkinLoadingReports : public testing::Test
{
protected:
    SkinLoadingReports()
    {
        // The globals outlive each fixture, so what an earlier test left in them has to be
        // cleared.
        g_shown.clear();
        g_display = false;
        g_programLog = &programLog;
        AppEngine::CSkinLoadingReportOutlets outlets;
        outlets.showInfo = &ShowInfo;
        outlets.showWarning = &ShowWarning;
        outlets.showError = &ShowError;
        outlets.canShowAlerts = &Display;
        outlets.getLog = &ProgramLog;
        AppEngine::ConnectSkinLoadingReports(outlets);
    }
    ~SkinLoadingReports() override
    {
        // Disconnecting comes before programLog is destroyed, so that no later report can be sent
        // to a log that is gone.
        AppEngine::DisconnectSkinLoadingReports();
        g_programLog = nullptr;
    }

    // A load log holding one message of the severity, shown with warnings and information.
    static void Report(int severity)
    {
        CMemMessageLog load;
        load.Log(severity, "bad thing", 0);
        // Only the last part of the path appears in the report: /skins/main.xml is shown as
        // main.xml.
        AppEngine::ShowSkinLoadingReport(load, nullptr, true, true, "/skins/main.xml");
    }

    CMemMessageLog programLog;
};

TEST_F(SkinLoadingReports, OnADisplayEachReportIsTheAlertOfItsKind)
{
    g_display = true;
    const struct
    {
        int severity;
        const char* kind;
        const char* title;
    } cases[] = {
        {Core::kSeverityError, "error", "VUIML Loading Error"},
        {Core::kSeverityWarning, "warning", "VUIML Warning"},
        {Core::kSeverityInfo, "info", "VUIML Info"},
    };
    for (const auto& c : cases)
    {
        // Cleared for every case, so that the size check below counts the alerts of this report
        // alone.
        g_shown.clear();
        Report(c.severity);
        ASSERT_EQ(g_shown.size(), 1u) << c.kind;
        EXPECT_EQ(g_shown[0].kind, c.kind);
        EXPECT_EQ(g_shown[0].title, c.title);
        EXPECT_NE(g_shown[0].text.find("bad thing"), std::string::npos) << g_shown[0].text;
    }
    // The outlets are alternatives: a report shown as an alert is not logged as well.
    EXPECT_EQ(programLog.GetMessageCount(), 0);
}

TEST_F(SkinLoadingReports, HeadlessEachReportIsOneLogEntryOfItsSeverity)
{
    Report(Core::kSeverityError);
    Report(Core::kSeverityWarning);
    EXPECT_TRUE(g_shown.empty());
    ASSERT_EQ(programLog.GetMessageCount(), 2);
    EXPECT_EQ(programLog.GetEntry(0)->GetSeverity(), Core::kSeverityError);
    // The entry joins the alert's title, a headline with the file name and one line for each
    // message, so nothing is lost without a display.
    EXPECT_STREQ(programLog.GetEntry(0)->GetText(),
                 "VUIML Loading Error: There were errors while loading main.xml:\n- error: bad thing");
    EXPECT_EQ(programLog.GetEntry(1)->GetSeverity(), Core::kSeverityWarning);
    EXPECT_STREQ(programLog.GetEntry(1)->GetText(),
                 "VUIML Warning: There were warnings while loading main.xml:\n- warning: bad thing");
}

TEST_F(SkinLoadingReports, WithoutALogOrOnceDisconnectedTheStandardErrorStream)
{
    // The outlets stay connected but the log outlet now answers null, which leaves only the
    // standard error stream.
    g_programLog = nullptr;
    testing::internal::CaptureStderr();
    Report(Core::kSeverityError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VUIML Loading Error"), std::string::npos);

    // The log is available again before disconnecting, so its staying empty proves that the
    // outlets are no longer asked.
    g_programLog = &programLog;
    AppEngine::DisconnectSkinLoadingReports();
    testing::internal::CaptureStderr();
    Report(Core::kSeverityError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bad thing"), std::string::npos);
    EXPECT_EQ(programLog.GetMessageCount(), 0);
    EXPECT_TRUE(g_shown.empty());
}

} // namespace
} // namespace SkinLoadingReportsTests
