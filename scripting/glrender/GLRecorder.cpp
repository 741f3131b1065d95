/*
 * Tracks, per thread, the recorder that drawing appends to; a scope object sets and restores it,
 * the free functions write through it or do nothing without one, and a query hands the commands
 * taken so far to the recorder's callback.
 */
#include "scripting/glrender/GLRecorder.h"

#include <utility>

namespace Velto::GLStream
{

namespace
{

thread_local CGLFrameRecorder* g_current = nullptr;

} // namespace

CGLFrameRecorder::CGLFrameRecorder(std::uint32_t view, int width, int height, std::uint64_t generation, CQuery query)
    : m_view(view), m_width(width), m_height(height), m_generation(generation), m_query(std::move(query))
{
}

bool CGLFrameRecorder::Query(std::uint32_t& answer)
{
    answer = 0;
    if (!m_failure.empty() || !m_query)
        return false;
    const std::string commands = m_stream.Take();
    std::string why;
    if (m_query(commands, answer, why))
        return true;
    // An empty m_failure means no failure, so a callback that gives no reason still needs a text
    // here for later queries to fail at once.
    m_failure = why.empty() ? std::string("the 3D view's renderer did not answer") : why;
    return false;
}

CGLFrameRecorder* GetCurrentGLRecorder()
{
    return g_current;
}

CGLRecordingScope::CGLRecordingScope(CGLFrameRecorder& recorder) : m_previous(g_current)
{
    g_current = &recorder;
}

CGLRecordingScope::~CGLRecordingScope()
{
    // Scopes must end in reverse order on the thread that opened them, or a stale recorder becomes
    // current.
    g_current = m_previous;
}

void GLRecordMatrix(EGLOp op, const double (&matrix)[16])
{
    CGLFrameRecorder* recorder = g_current;
    // The array reference keeps sizeof at 128 bytes (16 doubles of 8), so 130 are checked up front
    // and no matrix is cut off midway.
    if (recorder == nullptr || !recorder->HasRoomFor(2 + sizeof matrix))
        return;
    recorder->GetStream().Op(op);
    for (const double value : matrix)
        recorder->GetStream().Value(value);
}

void GLRecordScriptBegin()
{
    if (CGLFrameRecorder* recorder = g_current; recorder != nullptr && recorder->HasRoomFor(2))
        recorder->GetStream().Op(kGLOpScriptBegin);
}

void GLRecordScriptEnd()
{
    // Always recorded, even into a full frame: what a script began must end.
    if (CGLFrameRecorder* recorder = g_current)
        recorder->GetStream().Op(kGLOpScriptEnd);
}

} // namespace Velto::GLStream
