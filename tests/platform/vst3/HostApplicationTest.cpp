/*
 * Checks the host side objects that a plug-in receives: the host context, the messages and
 * attribute lists it creates, and the values those lists store. The host object sits on the stack
 * and ignores reference counting, while the objects it creates are counted and start with one
 * reference that the caller owns. The tests go from the interfaces the host answers, through
 * creation by class and interface identifier, to a message with its attributes and finally to a
 * list used by itself.
 */
#include "platform/vst3/HostApplication.h"
#include "platform/vst3/HostAttributeList.h"
#include "platform/vst3/HostMessage.h"
#include "platform/vst3/IComponent.h"
#include "platform/vst3/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// The creation call takes identifiers that are not const, while FUID only gives out a const one.
// The pointer leads into the FUID itself, so the FUID must outlive the call.
TUID* Raw(const FUID& fuid)
{
    return const_cast<TUID*>(&fuid.toTUID());
}

TEST(HostApplicationTest, AnswersItsInterfacesAndCountsNothing)
{
    HostApplication host;
    void* obj = nullptr;
    ASSERT_EQ(host.queryInterface(IHostApplication::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IHostApplication*>(&host));
    ASSERT_EQ(host.queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<FUnknown*>(&host));
    // A refused query must also null the output, which still holds the pointer of the query
    // before.
    EXPECT_EQ(host.queryInterface(IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The count stays at 1 whatever is called. The second release would otherwise reach zero and
    // delete an object on the stack.
    EXPECT_EQ(host.addRef(), 1u);
    EXPECT_EQ(host.release(), 1u);
    EXPECT_EQ(host.release(), 1u);

    String128 name{};
    ASSERT_EQ(host.getName(name), kResultOk);
    EXPECT_GT(ConstString::strlen16(name), 0);
}

TEST(HostApplicationTest, CreatesMessagesAndAttributeListsOnly)
{
    HostApplication host;
    struct SCase
    {
        FUID cid;
        FUID iid;
        tresult result;
    };
    // Creation succeeds only if the class is known and its object answers the requested interface.
    // The fourth case has a known class but the wrong interface, so the object made for it must
    // not leak.
    const SCase cases[] = {
        {IMessage::iid, IMessage::iid, kResultOk},
        {IAttributeList::iid, IAttributeList::iid, kResultOk},
        {IMessage::iid, FUnknown::iid, kResultOk},
        {IMessage::iid, IAttributeList::iid, kResultFalse}, // a message is no attribute list
        {IComponent::iid, IComponent::iid, kResultFalse},
        {FUID(1, 2, 3, 4), IMessage::iid, kResultFalse},
    };
    for (const SCase& c : cases)
    {
        // Starts as a non-null value, so that the null check after a refusal proves the call wrote
        // to it.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(host.createInstance(*Raw(c.cid), *Raw(c.iid), &obj), c.result);
        if (c.result != kResultOk)
        {
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_NE(obj, nullptr);
        // The caller holds the only reference: one release frees it (the leak checker sees the rest).
        EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u);
    }
    // A null output pointer is a bad argument, which is told apart from an unknown class.
    EXPECT_EQ(host.createInstance(*Raw(IMessage::iid), *Raw(IMessage::iid), nullptr), kInvalidArgument);
}

TEST(HostApplicationTest, MessageCarriesItsIdentifierAndAttributes)
{
    HostApplication host;
    IMessage* message = nullptr;
    ASSERT_EQ(host.createInstance(*Raw(IMessage::iid), *Raw(IMessage::iid), reinterpret_cast<void**>(&message)),
              kResultOk);
    // A new message has no identifier, and that reads as null and not as an empty string.
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("Hello");
    EXPECT_STREQ(message->getMessageID(), "Hello");
    IAttributeList* attributes = message->getAttributes();
    ASSERT_NE(attributes, nullptr);
    // The message gives out the same list each time and keeps it, so the list is not released
    // here. The value set through the first pointer is read back through a new call below.
    EXPECT_EQ(message->getAttributes(), attributes);
    ASSERT_EQ(attributes->setInt("n", -5), kResultOk);
    int64 n = 0;
    ASSERT_EQ(message->getAttributes()->getInt("n", n), kResultOk);
    EXPECT_EQ(n, -5);
    // Null is a valid identifier and takes the message back to having none.
    message->setMessageID(nullptr);
    EXPECT_EQ(message->getMessageID(), nullptr);
    EXPECT_EQ(message->release(), 0u);
}

TEST(HostApplicationTest, AttributeListRoundTrip)
{
    // Created on the heap because the last release deletes it.
    auto* list = new HostAttributeList();
    ASSERT_EQ(list->setInt("int", INT64_MIN), kResultOk);
    ASSERT_EQ(list->setFloat("float", 0.125), kResultOk);
    ASSERT_EQ(list->setString("text", u"caf\u00E9"), kResultOk);
    const unsigned char bytes[] = {0, 1, 2, 255};
    ASSERT_EQ(list->setBinary("bin", bytes, sizeof(bytes)), kResultOk);
    // A null pointer is accepted together with size 0 and stored as an empty value. With size 4 it
    // is refused further down.
    ASSERT_EQ(list->setBinary("empty", nullptr, 0), kResultOk);

    int64 i = 0;
    ASSERT_EQ(list->getInt("int", i), kResultOk);
    EXPECT_EQ(i, INT64_MIN);
    double f = 0;
    ASSERT_EQ(list->getFloat("float", f), kResultOk);
    EXPECT_EQ(f, 0.125);
    char16 text[16];
    // The size is given in bytes, not characters: 16 units of char16 make 32 bytes.
    ASSERT_EQ(list->getString("text", text, sizeof(text)), kResultOk);
    EXPECT_EQ(std::u16string(text), u"caf\u00E9");
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("bin", data, size), kResultOk);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(data, bytes, 4), 0);
    ASSERT_EQ(list->getBinary("empty", data, size), kResultOk);
    EXPECT_EQ(size, 0u);

    // A value replaced by another kind answers only as the new kind.
    ASSERT_EQ(list->setFloat("int", 2.5), kResultOk);
    EXPECT_EQ(list->getInt("int", i), kResultFalse);
    ASSERT_EQ(list->getFloat("int", f), kResultOk);
    EXPECT_EQ(f, 2.5);

    // Missing names, other kinds and bad arguments.
    EXPECT_EQ(list->getInt("missing", i), kResultFalse);
    EXPECT_EQ(list->getFloat("text", f), kResultFalse);
    EXPECT_EQ(list->getBinary("float", data, size), kResultFalse);
    EXPECT_EQ(list->getString("bin", text, sizeof(text)), kResultFalse);
    EXPECT_EQ(list->setInt(nullptr, 1), kInvalidArgument);
    EXPECT_EQ(list->setString("x", nullptr), kInvalidArgument);
    EXPECT_EQ(list->setBinary("x", nullptr, 4), kInvalidArgument);
    EXPECT_EQ(list->getString("text", nullptr, 16), kInvalidArgument);

    // A short buffer gets what fits, terminated; one with no room for the terminator gets nothing.
    char16 small[3] = {9, 9, 9};
    ASSERT_EQ(list->getString("text", small, sizeof(small)), kResultOk);
    EXPECT_EQ(std::u16string(small), u"ca");
    EXPECT_EQ(list->getString("text", small, 1), kResultFalse);

    EXPECT_EQ(list->release(), 0u);
}

} // namespace
