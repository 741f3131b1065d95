#include "scripting/checker/ScriptCheckerTesting.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cstdint>

namespace Velto::AngelScriptEngine::ScriptCheck
{

void MakeCallForTesting(std::string_view record, std::string_view text)
{
    const auto names = [&](std::string_view what)
    { return record.find(what) != std::string_view::npos || text.find(what) != std::string_view::npos; };
    if (names("probe: open a file"))
        ::open("/etc/hostname", O_RDONLY);
    else if (names("probe: open a socket"))
        ::socket(AF_INET, SOCK_STREAM, 0);
    else if (names("probe: fault at a low address"))
    {
        volatile std::uintptr_t low = 64;
        *reinterpret_cast<volatile int*>(low) = 1;
    }
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
