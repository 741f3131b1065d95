/*
 * Exercises an in-memory message log: which messages it keeps at a given verbosity, how it counts
 * and removes them by severity, and what it prints. Each test fills its own log through Log, then
 * reads it back by index, by count or as printed text. Printed output goes through a memory
 * stream, so whole lines can be compared as strings.
 */
#include "core/MessageLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using Velto::CoreUtilities::CMemMessageLog;

// Collects what a print call writes.
template <class F> std::string Printed(F print)
{
    // The buffer pointer and size are only brought up to date by a flush or close, so fclose must
    // come before the string is built. The caller owns the memory, hence the free at the end.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(CMemMessageLog, FreshLogKeepsEveryLevel)
{
    CMemMessageLog log;
    log.Log(0, "zero", 0);
    log.Log(1, "max", 0xFFFFFFFFu);
    EXPECT_EQ(log.GetMessageCount(), 2);
    EXPECT_EQ(log.GetEntryCount(), 2);
}

struct VerbosityCase
{
    std::uint32_t verbosity;
    std::uint32_t level;
    bool kept;
};

TEST(CMemMessageLog, VerbosityDecidesWhatIsKept)
{
    // A message is kept when its level is not above the verbosity: at verbosity 3, level 3 passes
    // and level 4 does not.
    const VerbosityCase cases[] = {
        {0, 0, true}, {0, 1, false}, {3, 3, true}, {3, 4, false}, {5, 0xFFFFFFFFu, false}};
    for (const VerbosityCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "verbosity " << c.verbosity << " level " << c.level);
        CMemMessageLog log;
        log.SetVerbosity(c.verbosity);
        log.Log(0, "text", c.level);
        EXPECT_EQ(log.GetEntryCount(), c.kept ? 1 : 0);
        EXPECT_EQ(log.GetMessageCount(), c.kept ? 1 : 0);
    }
}

TEST(CMemMessageLog, LoweredVerbosityHidesWithoutDeleting)
{
    CMemMessageLog log;
    log.Log(0, "basic error", 0);
    log.Log(0, "detailed error", 2);
    log.Log(2, "detailed info", 3);

    // Only the level 0 message is visible at verbosity 1. The entries of level 2 and 3 stay
    // stored, so raising the verbosity below brings the count back to 3.
    log.SetVerbosity(1);
    EXPECT_EQ(log.GetMessageCount(), 1);
    EXPECT_EQ(log.GetMessageCount(0), 1);
    EXPECT_EQ(log.GetMessageCount(2), 0);
    EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintAll(out); }), "Error: basic error\n");
    EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintLastMessage(out); }), "Error: basic error\n");
    EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintLastMessage(2, out); }), "");

    log.SetVerbosity(CMemMessageLog::kAllLevels);
    EXPECT_EQ(log.GetMessageCount(), 3);
    EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintLastMessage(0, out); }), "Error: detailed error\n");
}

TEST(CMemMessageLog, RemoveAllKeepsTheOthersInOrder)
{
    CMemMessageLog log;
    const int severities[] = {0, 1, 2, 1, 0, 2, 1};
    for (int i = 0; i < 7; ++i)
        log.Log(severities[i], std::to_string(i).c_str(), 0);
    // Severity 1 sits at positions 1, 3 and 6, so the texts 0, 2, 4 and 5 remain and close up to
    // indexes 0 to 3.
    log.RemoveAll(1);
    ASSERT_EQ(log.GetEntryCount(), 4);
    const char* expected[] = {"0", "2", "4", "5"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(log.GetEntry(i)->GetText(), expected[i]);
    EXPECT_EQ(log.GetMessageCount(1), 0);
    EXPECT_EQ(log.GetEntry(4), nullptr);

    log.Log(1, "again", 0);
    EXPECT_STREQ(log.GetEntry(4)->GetText(), "again");
    log.Clear();
    EXPECT_EQ(log.GetMessageCount(), 0);
    EXPECT_EQ(log.GetEntryCount(), 0);
}

TEST(CMemMessageLog, PrintsSeverityNameAndText)
{
    struct Case
    {
        int severity;
        const char* line;
    };
    // The %s has to come out unchanged, which fails if the text is ever used as a format string.
    // Severities 7 and -1 have no name of their own and print as Message.
    const Case cases[] = {{0, "Error: text 50%s\n"},
                          {1, "Warning: text 50%s\n"},
                          {2, "Info: text 50%s\n"},
                          {7, "Message: text 50%s\n"},
                          {-1, "Message: text 50%s\n"}};
    for (const Case& c : cases)
    {
        CMemMessageLog log;
        log.Log(c.severity, "text 50%s", 0);
        EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintAll(out); }), c.line);
        EXPECT_EQ(Printed([&](std::FILE* out) { log.PrintMessage(*log.GetEntry(0), out); }), c.line);
    }
}

TEST(CMemMessageLog, CopiesTheTextAndTakesNullAsEmpty)
{
    CMemMessageLog log;
    std::string text = "original";
    log.Log(1, text.c_str(), 0);
    text = "overwritten";
    log.Log(2, nullptr, 0);
    EXPECT_STREQ(log.GetEntry(0)->GetText(), "original");
    EXPECT_STREQ(log.GetEntry(1)->GetText(), "");
    EXPECT_EQ(log.GetEntry(1)->GetSeverity(), 2);
}

TEST(CMemMessageLog, ManyMessagesKeepTheirOrder)
{
    CMemMessageLog log;
    for (int i = 0; i < 500; ++i)
        log.Log(i % 3, std::to_string(i).c_str(), 0);
    ASSERT_EQ(log.GetMessageCount(), 500);
    // Of the numbers 0 to 499, 167 leave remainder 0, 167 leave 1 and 166 leave 2.
    EXPECT_EQ(log.GetMessageCount(2), 166);
    for (int i = 0; i < 500; i += 97)
        EXPECT_STREQ(log.GetEntry(i)->GetText(), std::to_string(i).c_str());
}

} // namespace
