/*
 * Drives the pasteboard-backed clipboard through setting, reading, listing and clearing formats,
 * and checks the stored bytes, the refusals and the change count. The fixture gives each of its
 * tests a uniquely named pasteboard wrapped in a CClipboard, and its two helpers turn the returned
 * buffers and iterators into strings and vectors that compare by value. Two tests do without the
 * fixture: one hands the clipboard an NSString where a pasteboard belongs, the other goes through
 * the process-wide clipboard and so writes to the general pasteboard.
 */
#include "core/Clipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AutoreleasePool.h"
#include "platform/cocoa/NSPasteboard.h"

namespace
{

using namespace Velto::System;

// A pasteboard of the test's own, so that tests do not share the general one.
class Clipboard : public testing::Test
{
protected:
    void SetUp() override
    {
        // By Cocoa's naming rules the factory below returns an object the caller does not own, and
        // this pool ends with SetUp. The retain must therefore come before the closing brace for
        // the board to last through the test.
        Velto::GUI::CAutoreleasePool pool;
        m_board = NSPasteboard::pasteboardWithUniqueName();
        m_board->retain();
        m_clipboard = std::make_unique<CClipboard>(m_board);
    }
    void TearDown() override
    {
        // The clipboard goes while the fixture's own reference still keeps the board alive; the
        // release then balances the retain in SetUp.
        m_clipboard.reset();
        m_board->release();
    }

    std::string Paste(const char* format) const
    {
        std::unique_ptr<Velto::Core::IConstBuffer> buffer(m_clipboard->GetData(format));
        if (!buffer)
        {
            return "<none>";
        }
        return std::string(static_cast<const char*>(buffer->GetData()),
                           static_cast<std::size_t>(buffer->GetSize()));
    }

    // Returns the names in iteration order. A null iterator gives the single entry "<null>", so it
    // cannot pass for an empty list.
    std::vector<std::string> Formats() const
    {
        std::vector<std::string> names;
        std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> it(m_clipboard->GetFormats());
        if (!it)
        {
            return {"<null>"};
        }
        // A fresh iterator stands at its end, so a loop that does not begin with GoToFirst would
        // visit nothing.
        EXPECT_TRUE(it->IsEnd());
        for (it->GoToFirst(); !it->IsEnd(); it->GoToNext())
        {
            names.emplace_back(it->GetValue());
        }
        return names;
    }

    NSPasteboard* m_board = nullptr;
    std::unique_ptr<CClipboard> m_clipboard;
};

TEST_F(Clipboard, CopyAndPasteUnderTwoFormats)
{
    Velto::Core::CCharString synth;
    Velto::Core::CCharString preset;
    MakeClipboardFormatName("Synth", "PluginName", synth);
    MakeClipboardFormatName("State", "Preset", preset);
    // The second argument lands inside the brackets and the first one at the end.
    EXPECT_STREQ(synth.GetString(), "_TarnwickAudio_-[PluginName]-Synth");

    ASSERT_TRUE(m_clipboard->Clear());
    // The length of 6 is needed because the second byte is zero: built from the literal alone, the
    // string would stop after one byte and the test would not cover binary data.
    const std::string map("\x01\x00\x02map", 6);
    ASSERT_TRUE(m_clipboard->SetData(map.data(), static_cast<int>(map.size()), synth.GetString()));
    ASSERT_TRUE(m_clipboard->SetData("state", 5, preset.GetString()));

    EXPECT_TRUE(m_clipboard->HasFormat(synth.GetString()));
    EXPECT_TRUE(m_clipboard->HasFormat(preset.GetString()));
    EXPECT_EQ(Paste(synth.GetString()), map);
    EXPECT_EQ(Paste(preset.GetString()), "state");
    // The list keeps the order in which the formats were set.
    EXPECT_EQ(Formats(), (std::vector<std::string>{synth.GetString(), preset.GetString()}));

    // Setting a format again replaces its bytes and keeps the other format.
    ASSERT_TRUE(m_clipboard->SetData("new", 3, preset.GetString()));
    EXPECT_EQ(Paste(preset.GetString()), "new");
    EXPECT_EQ(Paste(synth.GetString()), map);
}

TEST_F(Clipboard, MissingFormatsAndEmptyData)
{
    EXPECT_FALSE(m_clipboard->HasFormat("absent"));
    EXPECT_EQ(m_clipboard->GetData("absent"), nullptr);
    EXPECT_EQ(Formats(), std::vector<std::string>{});

    // Null data is accepted when the size is 0. The format then exists and yields a non-null
    // buffer of size 0, unlike the null result for "absent".
    ASSERT_TRUE(m_clipboard->SetData(nullptr, 0, "empty"));
    std::unique_ptr<Velto::Core::IConstBuffer> buffer(m_clipboard->GetData("empty"));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), 0);

    // Declared by another writer but never given data.
    Velto::GUI::CAutoreleasePool pool;
    // The null owner means nobody will supply the bytes later. HasFormat is then true while
    // GetData is null, so callers have to check the buffer even after a positive HasFormat.
    m_board->addTypes(NSArray::arrayWithObject(NSString::stringWithUTF8String("declared")), nullptr);
    EXPECT_TRUE(m_clipboard->HasFormat("declared"));
    EXPECT_EQ(m_clipboard->GetData("declared"), nullptr);
}

TEST_F(Clipboard, RefusesBadArguments)
{
    EXPECT_FALSE(m_clipboard->SetData("x", 1, nullptr));
    EXPECT_FALSE(m_clipboard->SetData(nullptr, 4, "f"));
    EXPECT_FALSE(m_clipboard->SetData("x", -1, "f"));
    // The byte 0xFF cannot occur in valid UTF-8, so the name alone is the reason for this refusal.
    EXPECT_FALSE(m_clipboard->SetData("x", 1, "\xff"));
    EXPECT_FALSE(m_clipboard->HasFormat(nullptr));
    EXPECT_EQ(m_clipboard->GetData(nullptr), nullptr);
    // A refused call must not leave its format name behind.
    EXPECT_EQ(Formats(), std::vector<std::string>{});
}

TEST_F(Clipboard, ChangeCountGrowsWhenTheContentIsReplaced)
{
    const int start = m_clipboard->GetChangeCount();
    ASSERT_TRUE(m_clipboard->Clear());
    const int cleared = m_clipboard->GetChangeCount();
    EXPECT_GT(cleared, start);
    ASSERT_TRUE(m_clipboard->SetData("a", 1, "one"));
    ASSERT_TRUE(m_clipboard->SetData("b", 1, "two"));
    // Adding formats to a cleared board leaves the count alone, so one Clear followed by several
    // SetData calls looks like a single change to a caller that polls the count.
    EXPECT_EQ(m_clipboard->GetChangeCount(), cleared);
    ASSERT_TRUE(m_clipboard->Clear());
    EXPECT_GT(m_clipboard->GetChangeCount(), cleared);
    EXPECT_FALSE(m_clipboard->HasFormat("one"));
}

TEST_F(Clipboard, FormatIteratorKeepsTheListItWasMadeWith)
{
    ASSERT_TRUE(m_clipboard->SetData("a", 1, "one"));
    // The iterator is taken while only "one" exists; the calls after it replace the content, and
    // the walk must still show the old list.
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> it(m_clipboard->GetFormats());
    ASSERT_TRUE(m_clipboard->Clear());
    ASSERT_TRUE(m_clipboard->SetData("b", 1, "two"));
    it->GoToFirst();
    ASSERT_FALSE(it->IsEnd());
    EXPECT_STREQ(it->GetValue(), "one");
    it->GoToNext();
    EXPECT_TRUE(it->IsEnd());
    // At the end the value is an empty string, not null, and a further GoToNext stays there.
    EXPECT_STREQ(it->GetValue(), "");
    it->GoToNext();
    EXPECT_TRUE(it->IsEnd());
    it->GoToFirst();
    it->GoToEnd();
    EXPECT_TRUE(it->IsEnd());
}

TEST(ClipboardOverSomethingElse, FailsEverything)
{
    Velto::GUI::CAutoreleasePool pool;
    // Construction over a foreign object succeeds and the failure shows in each call instead:
    // false, a count of -1, and null from GetFormats rather than an empty iterator.
    CClipboard clipboard(NSString::stringWithUTF8String("not a pasteboard"));
    EXPECT_FALSE(clipboard.Clear());
    EXPECT_FALSE(clipboard.SetData("x", 1, "f"));
    EXPECT_FALSE(clipboard.HasFormat("f"));
    EXPECT_EQ(clipboard.GetChangeCount(), -1);
    EXPECT_EQ(clipboard.GetData("f"), nullptr);
    EXPECT_EQ(clipboard.GetFormats(), nullptr);
}

TEST(SystemClipboard, IsOneForTheProcessOverTheGeneralPasteboard)
{
    IClipboard& clipboard = GetSystemClipboard();
    EXPECT_EQ(&clipboard, &GetSystemClipboard());
    ASSERT_TRUE(clipboard.Clear());
    ASSERT_TRUE(clipboard.SetData("shared", 6, "system-test"));
    // A default-constructed clipboard works on the general pasteboard, so it must see what was
    // written through the shared one.
    CClipboard general;
    EXPECT_TRUE(general.HasFormat("system-test"));
    EXPECT_EQ(general.GetChangeCount(), clipboard.GetChangeCount());
    clipboard.Clear();
}

} // namespace
