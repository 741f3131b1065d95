/*
 * Checks how failures become CDAEError codes and how those codes come back out. The first table
 * runs each throwing helper and compares the code it throws; the second passes functors to
 * InvokeAndCatch, which returns either the functor's result or a code for the exception it caught.
 * Both tables hold callables, so nothing throws until the loop runs them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "platform/carbon/MacMemory.h"
#include "platform/carbon/MacResources.h"
#include "protools/library/util/DAEError.h"
#include "protools/library/util/InvokeAndCatch.h"

namespace
{

// The code thrown, or 0 when nothing was thrown.
std::int32_t Thrown(const std::function<void()>& call)
{
    // Catches CDAEError only; an exception of another type leaves this helper and fails the test.
    // A thrown code of 0 would look the same as no throw.
    try
    {
        call();
    }
    catch (const CDAEError& error)
    {
        return error.GetCode();
    }
    return 0;
}

TEST(DAEErrorTest, Throwers)
{
    int object = 0;
    const struct
    {
        const char* name;
        std::function<void()> call;
        // For ThrowIfStatusCode, 150 is thrown unchanged while the small and negative codes tested
        // are offset by -9200: 5 gives -9195 and -1 gives -9201. The long error -2000000 does not
        // fit in 16 bits, so it shows that the code keeps its full width.
        std::int32_t code;
    } cases[] = {
        {"ThrowIfFalse false", [] { ThrowIfFalse(false); }, -7400},
        {"ThrowIfFalse true", [] { ThrowIfFalse(true); }, 0},
        {"ThrowIfNull null", [] { ThrowIfNull(static_cast<int*>(nullptr)); }, -7053},
        {"ThrowIfNull set", [&] { EXPECT_EQ(ThrowIfNull(&object), &object); }, 0},
        {"ThrowIfNullPointer null", [] { ThrowIfNullPointer(static_cast<char*>(nullptr)); }, -7053},
        {"ThrowIfNil null", [] { ThrowIfNil(nullptr); }, -7053},
        {"ThrowIfError", [] { ThrowIfError(-108); }, -108},
        {"ThrowIfError 0", [] { ThrowIfError(0); }, 0},
        {"ThrowIfLongError", [] { ThrowIfLongError(-2000000); }, -2000000},
        {"ThrowIfStatusCode 150", [] { ThrowIfStatusCode(150); }, 150},
        {"ThrowIfStatusCode 99", [] { ThrowIfStatusCode(99); }, -9101},
        {"ThrowIfStatusCode 5", [] { ThrowIfStatusCode(5); }, -9195},
        {"ThrowIfStatusCode -1", [] { ThrowIfStatusCode(-1); }, -9201},
        {"ThrowIfStatusCode 0", [] { ThrowIfStatusCode(0); }, 0},
        {"ThrowIfMemError after a bad size",
         []
         {
             // The impossible size makes the memory call fail, and ThrowIfMemError picks up the
             // status it left behind.
             NewHandle(-1);
             ThrowIfMemError();
         },
         -50},
        {"ThrowIfMemError after success",
         []
         {
             // Runs after the failing case, so it also shows that a successful call replaces the
             // earlier error.
             DisposeHandle(NewHandle(1));
             ThrowIfMemError();
         },
         0},
        {"ThrowIfResError without a file",
         []
         {
             // The lookup finds nothing in the selected resource file, and its status reaches
             // ThrowIfResError as -192.
             UseResFile(0);
             Get1Resource(0x41424344, 1);
             ThrowIfResError();
         },
         -192},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Thrown(c.call), c.code) << c.name;
    }
}

// Adapts a lambda to the functor interface, so one type covers both returning and throwing bodies.
struct SThrowing final : SGenFuncRetLong
{
    explicit SThrowing(std::function<std::int32_t()> body) : m_body(std::move(body)) {}
    std::int32_t Invoke() override { return m_body(); }
    std::function<std::int32_t()> m_body;
};

TEST(DAEErrorTest, InvokeAndCatchTurnsEveryExceptionIntoACode)
{
    const struct
    {
        const char* name;
        std::function<std::int32_t()> body;
        // Memory exhaustion has its own code, -9006. A thrown plain int is not read as a code:
        // even -9006 ends as -7401, like other foreign exceptions.
        std::int32_t result;
    } cases[] = {
        {"result", [] { return 42; }, 42},
        {"CDAEError", []() -> std::int32_t { throw CDAEError(-7125); }, -7125},
        {"CDAEError with a full 32-bit code", []() -> std::int32_t { throw CDAEError(-100000); }, -100000},
        {"memory exhaustion", []() -> std::int32_t { throw std::bad_alloc(); }, -9006},
        {"a plain integer, even -9006", []() -> std::int32_t { throw -9006; }, -7401},
        {"a standard exception", []() -> std::int32_t { throw std::runtime_error("x"); }, -7401},
    };
    for (const auto& c : cases)
    {
        SThrowing functor(c.body);
        EXPECT_EQ(InvokeAndCatch(functor), c.result) << c.name;
    }
}

} // namespace
