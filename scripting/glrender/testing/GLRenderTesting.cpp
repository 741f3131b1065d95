#include "scripting/glrender/GLRenderTesting.h"

#include "scripting/contained/FramedSocket.h"
#include "scripting/contained/testing/ContainedProbes.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace Velto::GLStream
{

namespace
{

std::string g_onFrame;

void Answer(const std::string& payload)
{
    Containment::WriteFrame(STDOUT_FILENO, payload);
}

std::string Word(std::uint32_t value)
{
    std::string bytes;
    for (int n = 0; n < 4; ++n)
        bytes.push_back(static_cast<char>((value >> (8 * n)) & 0xFF));
    return bytes;
}

} // namespace

void SetFrameProbeForTesting(std::string_view call)
{
    g_onFrame = std::string(call);
}

void MakeRenderCallForTesting(std::string_view call)
{
    if (call.empty())
        call = g_onFrame;
    if (call.empty() || Containment::MakeProbeCallForTesting(call))
        return;
    if (call == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    if (call == "answer another picture")
        Answer("P" + Word(1) + Word(7) + Word(5));
    else if (call == "answer a bad error")
        Answer("A" + Word(12345));
    else if (constexpr std::string_view kAfter = "answer after "; call.substr(0, kAfter.size()) == kAfter)
    {
        int milliseconds = 0;
        std::from_chars(call.data() + kAfter.size(), call.data() + call.size(), milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace Velto::GLStream
