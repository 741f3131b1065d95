/*
 * Makes the renderer misbehave on request: a call's name goes first to the probes shared by
 * contained programs, then to the renderer's own. SetFrameProbeForTesting stores which call to
 * make before frames and for which width, so it has to run before the renderer starts playing
 * them.
 */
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
unsigned g_onWidth = 0;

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

void SetFrameProbeForTesting(std::string_view call, unsigned width)
{
    g_onFrame = std::string(call);
    g_onWidth = width;
}

void MakeRenderCallForTesting(std::string_view call)
{
    if (constexpr std::string_view kFrame = "frame of width "; call.substr(0, kFrame.size()) == kFrame)
    {
        unsigned width = 0;
        std::from_chars(call.data() + kFrame.size(), call.data() + call.size(), width);
        // With a width of 160 set, "frame of width 160" goes on and "frame of width 80" ends here;
        // 0 lets every width through.
        if (g_onWidth != 0 && width != g_onWidth)
            return;
        call = g_onFrame;
    }
    if (call.empty() || Containment::MakeProbeCallForTesting(call))
        return;
    if (call == "spin")
    {
        // Frames repeat the call, so the flag keeps it to one thread.
        static bool spinning = false;
        if (!spinning)
            std::thread(
                []
                {
                    // Volatile, so that the compiler cannot drop the loop's work.
                    volatile unsigned long turns = 0;
                    for (;;)
                        turns = turns + 1;
                })
                .detach();
        spinning = true;
        return;
    }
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
