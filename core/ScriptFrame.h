#pragma once

// A frame that scripts draw: a view whose objects are drawn by scripts runs them all for one
// picture, and the window waits for that picture. However many such scripts a view holds, they
// share one time budget for the frame: the script engines start the budget of every outermost run
// in the frame at the frame's first run (CScriptFrameScope marks the frame on its thread), so
// that a frame holds the window no longer than one budget. A script whose run ends on that
// budget would hold every later frame as long: its engine stops it at once, and the runs the
// frame still had to make once its budget is spent are left out.
//
// Threads: each thread has its own frame; every call acts on the calling thread's.

#include <cstdint>

namespace Velto::Core
{

class CScriptFrameScope
{
public:
    // A frame opened inside another is part of it.
    CScriptFrameScope();
    ~CScriptFrameScope();

    CScriptFrameScope(const CScriptFrameScope&) = delete;
    CScriptFrameScope& operator=(const CScriptFrameScope&) = delete;

private:
    bool m_outermost;
};

// The frame the calling thread draws, null when none: whether a run began in it, and when (in
// the units of the script engines' time source), as the engines note it.
struct SScriptFrame
{
    bool started = false;
    std::uint64_t start = 0;
};
SScriptFrame* GetScriptFrame();

} // namespace Velto::Core
