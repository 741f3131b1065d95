#include "scripting/checker/program/ScriptCheckerTesting.h"

#include "scripting/contained/testing/ContainedProbes.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace Velto::AngelScriptEngine::ScriptCheck
{

namespace
{

// A compiler that never finishes: it sleeps, taking no CPU time, until it is ended.
void NeverAnswer()
{
    for (;;)
    {
        timespec second{1, 0};
        ::nanosleep(&second, nullptr);
    }
}

// A checker taken over that answers what it likes: a result whose messages hold escape sequences,
// a carriage return and a NUL, and one of a severity no compiler gives; then it ends.
void AnswerWithControlCharacters()
{
    std::string frame;
    const auto number = [&frame](std::uint64_t value, int bytes)
    {
        for (int n = 0; n < bytes; ++n)
            frame += static_cast<char>((value >> (8 * n)) & 0xff);
    };
    const auto message = [&](std::uint32_t severity, const std::string& text)
    {
        number(severity, 4);
        number(text.size(), 4);
        frame += text;
    };
    frame += 'R';
    number(0, 1);  // not compiled
    number(0, 8);  // digest
    number(0, 8);  // memory needed
    number(0, 4);  // CPU time
    number(2, 4);  // messages
    message(0, std::string("Error: \x1b]2;owned\x07\x1b[2J\rhidden") + '\0' + "tail");
    message(9, "Warning: of no severity");
    std::string whole;
    for (int n = 0; n < 4; ++n)
        whole += static_cast<char>((frame.size() >> (8 * n)) & 0xff);
    whole += frame;
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, whole.data(), whole.size());
    ::syscall(SYS_exit_group, 0);
}

// The checker's own, besides the calls every contained program's probe makes.
const Containment::SProbeCallForTesting kCheckerProbes[] = {
    {"never answer", &NeverAnswer},
    {"answer with control characters", &AnswerWithControlCharacters},
    {nullptr, nullptr},
};

} // namespace

void MakeCallForTesting(std::string_view record, std::string_view text)
{
    const auto names = [&](const char* name)
    {
        const std::string what = std::string("probe: ") + name;
        return record.find(what) != std::string_view::npos || text.find(what) != std::string_view::npos;
    };
    for (const auto* table : {Containment::ProbeCallsForTesting(), &kCheckerProbes[0]})
        for (const Containment::SProbeCallForTesting* probe = table; probe->name != nullptr; ++probe)
            if (names(probe->name))
            {
                probe->call();
                return;
            }
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
