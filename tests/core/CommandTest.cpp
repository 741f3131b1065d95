/*
 * Checks the command objects that bind a receiver to one of its member functions, and the wrapper
 * that stores an argument so that a one-argument command can run as a plain ICommand. CTarget
 * records its calls as text, which shows what was called, in which order and with which value. The
 * ownership tests pass a counted object to the wrapper by pointer and by reference under different
 * modes, then compare the number of destructions once the wrapper is gone.
 */
#include "core/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velto::Core;

namespace
{

class CTarget
{
public:
    virtual ~CTarget() = default;

    virtual void Touch() { calls.push_back("base"); }
    void Peek() const { ++peeks; }
    void Add(int value) { calls.push_back("add " + std::to_string(value)); }
    void Show(const char* text) const { calls.push_back(std::string("show ") + text); }
    int Count() { return static_cast<int>(calls.size()); }
    int Twice(int value) { return 2 * value; }

    // Mutable because the const members Show and Peek record their calls too.
    mutable std::vector<std::string> calls;
    mutable int peeks = 0;
};

class CDerivedTarget : public CTarget
{
public:
    void Touch() override { calls.push_back("derived"); }
};

// Counts its destructions, to see which arguments a wrapper deletes.
struct CTracked
{
    explicit CTracked(int& deaths) : deaths(deaths) {}
    virtual ~CTracked() { ++deaths; }
    int& deaths;
};

struct CTrackedReceiver
{
    int received = 0;
    // A null pointer is not counted, which lets the null test tell a call with null from a call
    // with an object.
    void ByPointer(CTracked* tracked) { received += tracked ? 1 : 0; }
    void ByReference(const CTracked&) { ++received; }
};

TEST(Command, BindingsCallTheirMember)
{
    CTarget target;
    TCommand<CTarget>(&target, &CTarget::Touch).Execute();
    TConstCommand<CTarget>(&target, &CTarget::Peek).Execute();
    TArgCommand<CTarget, int>(&target, &CTarget::Add).Execute(3);
    TConstArgCommand<CTarget, const char*>(&target, &CTarget::Show).Execute("it");
    // Three calls are on record by now: Touch, Add and Show. Peek raises only its own counter, so
    // Count gives 3.
    EXPECT_EQ((TReturnCommand<CTarget, int>(&target, &CTarget::Count).Execute()), 3);
    EXPECT_EQ((TArgReturnCommand<CTarget, int, int>(&target, &CTarget::Twice).Execute(21)), 42);

    EXPECT_EQ(target.calls, (std::vector<std::string>{"base", "add 3", "show it"}));
    EXPECT_EQ(target.peeks, 1);
}

TEST(Command, VirtualMemberIsResolvedOnTheObject)
{
    CDerivedTarget target;
    // The member pointer names the base function, but a call through a pointer to a virtual member
    // dispatches on the object, so "derived" is recorded.
    TCommand<CTarget> command(&target, &CTarget::Touch);
    ICommand& asInterface = command;
    asInterface.Execute();
    EXPECT_EQ(target.calls, std::vector<std::string>{"derived"});
}

TEST(Command, ReceiverOfTexts)
{
    // The shape string splitting hands its tokens to.
    struct CCollector : TIArgCommand<const char*>
    {
        std::vector<std::string> tokens;
        void Execute(const char* token) override { tokens.emplace_back(token); }
    } collector;
    TIArgCommand<const char*>& receiver = collector;
    receiver.Execute("a");
    receiver.Execute("bc");
    EXPECT_EQ(collector.tokens, (std::vector<std::string>{"a", "bc"}));
}

TEST(ArgCommandWrapper, RunsTheInnerCommandWithTheStoredValue)
{
    CTarget target;
    // The inner command is a temporary that is gone before the first Execute, so the wrapper has
    // to keep a copy of it. The stored 5 is not used up by a run: the second Execute passes it
    // again.
    TArgCommandWrapper<TArgCommand<CTarget, int>> wrapper(TArgCommand<CTarget, int>(&target, &CTarget::Add),
                                                          5);
    ICommand& command = wrapper;
    command.Execute();
    command.Execute();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add 5", "add 5"}));
}

TEST(ArgCommandWrapper, OwnedTextIsFreedWithArrayDelete)
{
    CTarget target;
    // Allocated with new[] because an owned text is released with delete[]; three letters and the
    // terminator make 4.
    char* text = new char[4]{'a', 'b', 'c', '\0'};
    {
        // AddressSanitizer reports a leak or a mismatched delete if the wrapper gets this wrong.
        TArgCommandWrapper<TConstArgCommand<CTarget, const char*>> wrapper(
            TConstArgCommand<CTarget, const char*>(&target, &CTarget::Show), text, kArgumentOwned);
        wrapper.Execute();
    }
    // Show copied the text into the record while it ran, so this comparison does not touch the
    // freed array.
    EXPECT_EQ(target.calls, std::vector<std::string>{"show abc"});
}

// One row per mix of ownership mode and argument form. The mode is a plain integer so that a value
// other than the two named constants can be tried.
struct COwnershipCase
{
    const char* name;
    std::int32_t mode;
    bool byReference;
    int deathsAfterDestruction;
};

// Empty on purpose: it only carries the parameter type for TEST_P.
class ArgCommandWrapperOwnership : public ::testing::TestWithParam<COwnershipCase>
{
};

TEST_P(ArgCommandWrapperOwnership, DeletesTheArgumentOnlyWhenOwned)
{
    const COwnershipCase& c = GetParam();
    int deaths = 0;
    CTrackedReceiver receiver;
    // A raw pointer, because whether the wrapper or the test deletes the object depends on the
    // row.
    auto* tracked = new CTracked(deaths);
    if (c.byReference)
    {
        using Inner = TArgCommand<CTrackedReceiver, const CTracked&>;
        // The wrapper receives a reference here, yet in owned mode it still deletes the object
        // referred to, so the object must come from new.
        TArgCommandWrapper<Inner> wrapper(Inner(&receiver, &CTrackedReceiver::ByReference), *tracked, c.mode);
        wrapper.Execute();
    }
    else
    {
        using Inner = TArgCommand<CTrackedReceiver, CTracked*>;
        TArgCommandWrapper<Inner> wrapper(Inner(&receiver, &CTrackedReceiver::ByPointer), tracked, c.mode);
        wrapper.Execute();
    }
    EXPECT_EQ(receiver.received, 1);
    EXPECT_EQ(deaths, c.deathsAfterDestruction);
    // A count of 0 means the wrapper left the object alone, and the test has to free it. The
    // checks above are EXPECT and not ASSERT so that a failure still reaches this line.
    if (deaths == 0)
        delete tracked;
}

// Mode 2 is neither constant and must behave as borrowed: nothing but kArgumentOwned deletes. The
// names become part of the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Modes, ArgCommandWrapperOwnership,
                         ::testing::Values(COwnershipCase{"PointerOwned", kArgumentOwned, false, 1},
                                           COwnershipCase{"PointerBorrowed", kArgumentBorrowed, false, 0},
                                           COwnershipCase{"PointerOtherMode", 2, false, 0},
                                           COwnershipCase{"ReferenceOwned", kArgumentOwned, true, 1},
                                           COwnershipCase{"ReferenceBorrowed", kArgumentBorrowed, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArgCommandWrapper, NullOwnedPointerIsHarmless)
{
    CTrackedReceiver receiver;
    using Inner = TArgCommand<CTrackedReceiver, CTracked*>;
    // The null is still passed on to the receiver, which counts nothing, and destroying the
    // wrapper must cope with having no object to delete.
    TArgCommandWrapper<Inner> wrapper(Inner(&receiver, &CTrackedReceiver::ByPointer), nullptr,
                                      kArgumentOwned);
    wrapper.Execute();
    EXPECT_EQ(receiver.received, 0);
}

} // namespace
