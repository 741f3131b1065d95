#pragma once

// The recording of one frame of a 3D view (GLCommandStream.h): the view opens a recorder around
// its drawing, and whatever draws meanwhile on the thread (the view's set-up, the product's 3D
// objects, the skin's scripts through the "OpenGL" module) appends its commands to it. A query a
// script makes that the recorder cannot answer itself is a bounded round trip: what was recorded
// so far is played, with the query last, and its answer comes back.
//
// A frame holds at most kMaxFrameBytes of commands; beyond, what would be appended is refused
// (a script's call with an exception, see the module) and the frame is drawn as far as it went.
//
// Threads: the thread that draws the view; each thread has its own current recorder.

#include "scripting/glrender/GLCommandStream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Velto::GLStream
{

class CGLFrameRecorder
{
public:
    static constexpr std::size_t kMaxFrameBytes = std::size_t{64} << 20;

    // Plays what was recorded so far (ending with a query) and answers the query; false, with
    // the reason, when the renderer could not.
    using CQuery = std::function<bool(std::string_view commands, std::uint32_t& answer, std::string& why)>;

    // `view` names the view to the renderer; `generation` the renderer the view's objects (a
    // script's lists) were last given to, which they must be given again once it changes.
    CGLFrameRecorder(std::uint32_t view, int width, int height, std::uint64_t generation, CQuery query);

    std::uint32_t GetView() const { return m_view; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    std::uint64_t GetGeneration() const { return m_generation; }

    // Room for `bytes` more; false once the frame holds what it may.
    bool HasRoomFor(std::size_t bytes) const { return !m_full && m_stream.GetSize() + bytes <= kMaxFrameBytes; }
    // The frame's commands, to append to once HasRoomFor said yes (the recorder notes when the
    // frame became full: see IsFull).
    CGLStreamWriter& GetStream() { return m_stream; }
    void MarkFull() { m_full = true; }
    bool IsFull() const { return m_full; }

    template <typename Function, typename... Arguments>
    void Put(EGLOp op, Arguments... arguments)
    {
        if (!HasRoomFor(64))
        {
            m_full = true;
            return;
        }
        m_stream.Put<Function>(op, arguments...);
    }

    // Sends the commands so far, the last of which is a query, and answers it. A failure is kept:
    // the frame is refused for it (GetFailure), and every later query fails at once.
    bool Query(std::uint32_t& answer);
    const std::string& GetFailure() const { return m_failure; }
    // Refuses the frame (an answer of the renderer's that OpenGL does not give, for instance).
    void Fail(const std::string& why)
    {
        if (m_failure.empty())
            m_failure = why;
    }

    std::string TakeCommands() { return m_stream.Take(); }

private:
    std::uint32_t m_view;
    int m_width;
    int m_height;
    std::uint64_t m_generation;
    CQuery m_query;
    CGLStreamWriter m_stream;
    bool m_full = false;
    std::string m_failure;
};

// The recorder open on this thread, null when no view draws.
CGLFrameRecorder* GetCurrentGLRecorder();

// Opens a recorder on this thread for its life (one inside another is current until it ends).
class CGLRecordingScope
{
public:
    explicit CGLRecordingScope(CGLFrameRecorder& recorder);
    ~CGLRecordingScope();
    CGLRecordingScope(const CGLRecordingScope&) = delete;
    CGLRecordingScope& operator=(const CGLRecordingScope&) = delete;

private:
    CGLFrameRecorder* m_previous;
};

// The product's own drawing into the open recorder (nothing when none is open):
// GLRecord<decltype(&glVertex3d)>(kGLOp_glVertex3d, x, y, z), or TESSELLAR_GL(glVertex3d, x, y, z).
template <typename Function, typename... Arguments>
void GLRecord(EGLOp op, Arguments... arguments)
{
    if (CGLFrameRecorder* recorder = GetCurrentGLRecorder())
        recorder->Put<Function>(op, arguments...);
}

// A whole matrix (16 doubles in OpenGL's column order) multiplied onto or loaded as the current one.
void GLRecordMatrix(EGLOp op, const double (&matrix)[16]);
// Where a script's drawing begins and ends.
void GLRecordScriptBegin();
void GLRecordScriptEnd();

#define TESSELLAR_GL(function, ...) \
    ::Velto::GLStream::GLRecord<decltype(&function)>(::Velto::GLStream::kGLOp_##function __VA_OPT__(, ) __VA_ARGS__)

} // namespace Velto::GLStream
