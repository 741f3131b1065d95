/*
 * Keeps one frame record per thread, opened and closed by the outermost scope; nested scopes leave
 * it alone.
 */
#include "core/ScriptFrame.h"

namespace Velto::Core
{

namespace
{
thread_local SScriptFrame t_frame;
thread_local bool t_inFrame = false;
} // namespace

CScriptFrameScope::CScriptFrameScope() : m_outermost(!t_inFrame)
{
    if (m_outermost)
    {
        // Drops what the thread's previous frame noted.
        t_frame = SScriptFrame{};
        t_inFrame = true;
    }
}

CScriptFrameScope::~CScriptFrameScope()
{
    if (m_outermost)
        t_inFrame = false;
}

SScriptFrame* GetScriptFrame()
{
    return t_inFrame ? &t_frame : nullptr;
}

} // namespace Velto::Core
