/*
 * Tests copying a serializable object to a pasteboard and back through CObjectClipboard. The
 * fixture wraps a uniquely named pasteboard in a CClipboard; tests fill it through Copy and
 * CopyTyped or with raw bytes through SetData, then check the format names, the bytes and what the
 * paste calls return. A format name reads _TarnwickAudio_-[scope]-suffix, and lookups match on
 * scope and suffix. CNote is registered with the factory so that PasteNew can create one from a
 * type id, while CStranger stays unregistered to reach the refusal.
 */
#include "serialization/ObjectClipboard.h"

#include "SerializationTestUtil.h"
#include "core/AutoreleasePool.h"
#include "core/ObjectsFactory.h"
#include "platform/cocoa/NSPasteboard.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ObjectClipboardTest
{

using namespace Velto::Serialization;

// A copyable object of a registered class.
class CNote : public virtual ITypeSerializable
{
public:
    std::string text = "empty";
    double level = 0.0;

    const char* GetTypeId() const override;
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        return stream.WriteString("text", text.c_str()) && stream.WriteDouble("level", level);
    }
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        // ReadString hands over an array made with new[], so it is copied and then deleted here.
        // When the key is missing, the early return leaves text and level unchanged.
        char* read = nullptr;
        if (!stream.ReadString("text", read))
            return false;
        text = read;
        delete[] read;
        return stream.ReadDouble("level", level);
    }
};

// A class the registry does not know.
class CStranger : public CNote
{
public:
    // Without this override the object would be written under CNote's registered id, and
    // CanPasteNew would accept it.
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-0000000000AA}"; }
};

} // namespace ObjectClipboardTest

// The type info stands before the definition of CNote::GetTypeId, which reads
// TTypeInfo<CNote>::TypeId. Registering CNote for ITypeSerializable is what lets a lookup by the
// interface's id find and create it.
VELTO_TYPE_INFO(ObjectClipboardTest::CNote, "ObjectClipboardTest::CNote",
                "{6B0C3E55-21D4-4A8E-9E5B-0D5A1C7F3E21}")
VELTO_REGISTER_FACTORY(ObjectClipboardTest::CNote, Velto::Serialization::ITypeSerializable)

namespace ObjectClipboardTest
{

const char* CNote::GetTypeId() const
{
    return Velto::Runtime::TTypeInfo<CNote>::TypeId;
}

namespace
{

using Velto::Runtime::TTypeInfo;
const char* const kNoteId = TTypeInfo<CNote>::TypeId;
const char* const kInterfaceId = TTypeInfo<ITypeSerializable>::TypeId;

// Each test has a pasteboard of its own.
class ObjectClipboard : public testing::Test
{
protected:
    ObjectClipboard()
    {
        // By Cocoa's naming rule the caller does not own the returned object, so it is retained
        // here and released in the destructor.
        m_board = NSPasteboard::pasteboardWithUniqueName();
        m_board->retain();
        m_system = std::make_unique<Velto::System::CClipboard>(m_board);
    }
    ~ObjectClipboard() override
    {
        // The CClipboard uses the board, so it is destroyed before the fixture gives up its
        // reference.
        m_system.reset();
        m_board->release();
    }

    // Copies the names out in the order the board lists them; the caller of GetFormats owns the
    // iterator.
    std::vector<std::string> Formats() const
    {
        std::vector<std::string> names;
        std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> it(m_system->GetFormats());
        for (it->GoToFirst(); !it->IsEnd(); it->GoToNext())
            names.emplace_back(it->GetValue());
        return names;
    }

    std::string Data(const std::string& format) const
    {
        std::unique_ptr<Velto::Core::IConstBuffer> data(m_system->GetData(format.c_str()));
        return data ? std::string(static_cast<const char*>(data->GetData()),
                                  static_cast<std::size_t>(data->GetSize()))
                    : "<none>";
    }

    // Declared first, so it is destroyed last, after the board has been released and m_system is
    // gone.
    Velto::GUI::CAutoreleasePool m_pool;
    NSPasteboard* m_board = nullptr;
    std::unique_ptr<Velto::System::CClipboard> m_system;
};

TEST_F(ObjectClipboard, TypedCopyPastesIntoAnotherObject)
{
    CNote source;
    // The markup characters must be escaped to survive XML, and 0.1 has no exact binary form, so
    // the exact comparison below fails if too few digits are written.
    source.text = "a <quoted> & \"escaped\" text";
    source.level = 0.1;
    CObjectClipboard clipboard(*m_system);
    ASSERT_TRUE(clipboard.Clear());
    ASSERT_TRUE(clipboard.CopyTyped(source, nullptr, "Scope"));

    // With a null format name, CopyTyped uses the object's type id as the suffix.
    const std::string format = std::string("_TarnwickAudio_-[Scope]-") + kNoteId;
    ASSERT_EQ(Formats(), std::vector<std::string>{format});
    const std::string data = Data(format);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back(), '\0') << "the text goes with its NUL";
    EXPECT_NE(data.find("<ClipboardData DataType=\""), std::string::npos) << data;

    // A new CObjectClipboard does the paste, so the content must come from the board and not from
    // the object that copied it.
    CNote target;
    EXPECT_TRUE(CObjectClipboard(*m_system).Paste(target, kNoteId, "Scope"));
    EXPECT_EQ(target.text, source.text);
    EXPECT_EQ(target.level, 0.1);

    struct Case
    {
        const char* dataType;
        const char* scope;
        bool found;
    };
    // A null data type or scope matches everything, while an empty scope matches only an empty
    // one, so "" does not find "Scope".
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "Scope", true},      {nullptr, "Other", false},
        {kNoteId, "Scope", true}, {kInterfaceId, "Scope", true}, // a class registered for the interface
        {"{0}", "Scope", false},  {nullptr, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipboard.CanPaste(c.dataType, c.scope), c.found)
            << (c.dataType ? c.dataType : "null") << " / " << (c.scope ? c.scope : "null");
    EXPECT_TRUE(clipboard.CanPasteNew(kInterfaceId, "Scope"));
    EXPECT_FALSE(clipboard.CanPasteNew(kInterfaceId, "Other"));

    std::unique_ptr<ITypeSerializable> created(
        static_cast<ITypeSerializable*>(clipboard.PasteNew(kInterfaceId, "Scope")));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetTypeId(), kNoteId);
    // ITypeSerializable is a virtual base of CNote, so the way down needs dynamic_cast.
    EXPECT_EQ(dynamic_cast<CNote&>(*created).text, "empty") << "the content is not read";
}

TEST_F(ObjectClipboard, UntypedCopyAndNamedFormats)
{
    CNote source;
    source.level = 3.0;
    CObjectClipboard clipboard(*m_system);
    // Copy with a null name leaves the suffix empty, and CopyTyped with a null scope leaves the
    // brackets empty.
    ASSERT_TRUE(clipboard.Copy(source, nullptr, "A"));
    ASSERT_TRUE(clipboard.CopyTyped(source, "Named", nullptr));
    EXPECT_EQ(Formats(), (std::vector<std::string>{"_TarnwickAudio_-[A]-", "_TarnwickAudio_-[]-Named"}))
        << "copying twice keeps both formats";

    EXPECT_TRUE(clipboard.CanPaste(nullptr, "A"));
    EXPECT_FALSE(clipboard.CanPaste(nullptr, "B"));
    EXPECT_TRUE(clipboard.CanPaste("Named", nullptr));
    EXPECT_FALSE(clipboard.CanPasteNew(kInterfaceId, "A")) << "untyped data names no class";
    EXPECT_EQ(clipboard.PasteNew(kInterfaceId, "A"), nullptr);

    // A format whose suffix is the interface is opened to read "DataType".
    ASSERT_TRUE(clipboard.CopyTyped(source, kInterfaceId, "I"));
    // Here the suffix names only the interface, so the class to create has to come from the data:
    // CNote's id can be created, CStranger's below cannot.
    EXPECT_TRUE(clipboard.CanPasteNew(kInterfaceId, "I"));
    CStranger stranger;
    ASSERT_TRUE(clipboard.CopyTyped(stranger, kInterfaceId, "J"));
    EXPECT_FALSE(clipboard.CanPasteNew(kInterfaceId, "J"));
    EXPECT_EQ(clipboard.PasteNew(kInterfaceId, "J"), nullptr);

    CNote target;
    EXPECT_TRUE(clipboard.Paste(target, nullptr, "A"));
    EXPECT_EQ(target.level, 3.0);
}

// Clipboard data comes from any application: it is never read past its length.
TEST_F(ObjectClipboard, PasteOfForeignOrBrokenDataFailsCleanly)
{
    const std::string ours = "_TarnwickAudio_-[S]-";
    const std::string xml = R"(<ClipboardData><Data text="from elsewhere" level="2.5"/></ClipboardData>)";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool pasted;
    };
    // The cut after 20 characters falls right behind "<ClipboardData><Data", and the truncated
    // text ends in "</Clipboard". A NUL at the end is optional, but one inside makes the paste
    // fail.
    const std::vector<Case> cases = {
        {"not xml", "plain words, no markup at all", false},
        {"xml without its NUL", xml, true},
        {"xml with its NUL", xml + std::string(1, '\0'), true},
        {"NUL inside", xml.substr(0, 20) + std::string(1, '\0') + xml.substr(20), false},
        {"truncated", xml.substr(0, xml.size() - 5), false},
        {"empty", std::string(), false},
        {"no Data element", "<ClipboardData/>", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_system->Clear());
        // The broken data comes first; good data under a later format is not tried.
        ASSERT_TRUE(
            m_system->SetData(c.bytes.data(), static_cast<int>(c.bytes.size()), (ours + "first").c_str()));
        CNote good;
        good.text = "later";
        // Copy does not clear the board, so the raw format set above stays ahead of this one.
        ASSERT_TRUE(CObjectClipboard(*m_system).Copy(good, "second", "S"));

        CNote target;
        target.text = "untouched";
        EXPECT_EQ(CObjectClipboard(*m_system).Paste(target, nullptr, "S"), c.pasted);
        EXPECT_EQ(target.text, c.pasted ? "from elsewhere" : "untouched");
    }
}

TEST_F(ObjectClipboard, ACopyTooLargeForAPasteToReadIsNotMade)
{
    CNote kept;
    kept.text = "kept";
    ASSERT_TRUE(CObjectClipboard(*m_system).Copy(kept, "F", "S"));

    CNote large;
    // The text alone fills the limit, so the markup around it takes the document over.
    large.text.assign(CXmlDataObject::kMaxDocumentBytes, 'x');
    EXPECT_FALSE(CObjectClipboard(*m_system).Copy(large, "F", "S"));
    CNote target;
    EXPECT_TRUE(CObjectClipboard(*m_system).Paste(target, nullptr, "S")) << "the copy before stays";
    // Comparing inside EXPECT_TRUE keeps a failure from printing a text that may be
    // kMaxDocumentBytes long.
    EXPECT_TRUE(target.text == "kept") << "the copy before stays";
}

TEST_F(ObjectClipboard, OtherApplicationsFormatsNeverMatch)
{
    // Near misses: a foreign type, no closing bracket, no hyphen before the bracket, and lower
    // case. The null arguments below match every scope and suffix, so only the name's form can
    // rule these out.
    for (const char* format :
         {"public.utf8-plain-text", "_TarnwickAudio_-[S", "_TarnwickAudio_[S]-x", "_tarnwickaudio_-[S]-"})
        ASSERT_TRUE(m_system->SetData("<a/>", 4, format));
    CObjectClipboard clipboard(*m_system);
    EXPECT_FALSE(clipboard.CanPaste(nullptr, nullptr));
    CNote target;
    EXPECT_FALSE(clipboard.Paste(target, nullptr, nullptr));
    EXPECT_FALSE(clipboard.CanPasteNew(kInterfaceId, nullptr));

    Velto::Core::CCharString scope;
    Velto::Core::CCharString suffix;
    // The scope ends at the first "]-"; a later one belongs to the suffix.
    ASSERT_TRUE(CObjectClipboard::ParseFormatName("_TarnwickAudio_-[a]-b]-c", scope, suffix));
    EXPECT_STREQ(scope.GetString(), "a");
    EXPECT_STREQ(suffix.GetString(), "b]-c");
}

} // namespace
} // namespace ObjectClipboardTest
