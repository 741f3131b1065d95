#pragma once

// What keeps the script module "OpenGL" within the skin's bounds. A script's OpenGL calls are not
// made in the host: each is recorded into the frame of the view that draws (scripting/glrender/
// GLRecorder.h) and played by the render process, whose crash or limit costs that view and never
// the host. What the guard still does here is bound and answer what the recording holds:
//
// - Display lists are kept here, per script engine and view, as recorded commands (4,096 a script,
//   their bytes charged to the engine's memory budget and given back when the script deletes them
//   or the engine goes), given to the renderer when first called there, and played by it, never
//   compiled by the driver. glGenLists and glIsList are answered here, and so is glIsTexture from
//   the names the script bound.
// - A script gives no client arrays: glArrayElement and glDrawArrays are refused while it has one
//   enabled (client state is followed here, with its attribute stack).
// - Counts and sizes are bounded where a call asks for much at once: a mesh or a draw of more than
//   kMaxMeshPoints points, a copy larger than the view's surface.
// - glGetError, glIsEnabled and glRenderMode are a round trip to the renderer, and an answer that
//   OpenGL does not give is refused (the view with it).
// - A frame's recording is bounded (CGLFrameRecorder::kMaxFrameBytes): a call beyond ends the run
//   with an exception.
//
// Outside a view's frame (no recorder open) a call does nothing and answers 0.
//
// Threads: the thread that runs the scripts (the one whose view draws).

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velto::AngelScriptEngine
{

struct SOpenGLScriptLimits
{
    // Display lists one engine may hold in one view.
    static constexpr int kMaxLists = 4096;
    // Points one glEvalMesh call makes, vertices one glDrawArrays call draws.
    static constexpr std::int64_t kMaxMeshPoints = std::int64_t{1} << 16;
    static constexpr std::int64_t kMaxDrawCount = std::int64_t{1} << 16;
    // Bytes charged for a list's name, besides what it records.
    static constexpr std::size_t kNameBytes = 256;
};

// Installs the guard's state on the engine (once; given back when the engine is released).
void AttachOpenGLGuard(AngelScript::asIScriptEngine* engine);

// Ends what the engine's scripts left open (a list being compiled): what is drawn after a
// script's run must not be recorded into the script's list. After each outermost run.
void CloseOpenGLLeftOpen(AngelScript::asIScriptEngine* engine);

// Bytes the module has charged for the engine's OpenGL objects, in every view; for tests.
std::size_t GetOpenGLChargedBytes(AngelScript::asIScriptEngine* engine);

namespace OpenGLGuarded
{

// A call of a function whose arguments need no check: recorded into the open frame, or into the
// list being compiled. `Recordable` is false for the functions OpenGL runs at once even while it
// compiles a list.
void Record(bool recordable, const void* command, std::size_t bytes);
// Where the commands of a call go (the frame, the list being compiled, or both); false when
// nothing records (no view draws) or the frame is full (the script then has its exception).
bool MayRecord(std::size_t bytes);

void ArrayElement(GLint i);
void DrawArrays(GLenum mode, GLint first, GLsizei count);
void BindTexture(GLenum target, GLuint texture);
void CallList(GLuint list);
void CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
void CopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                    GLint border);
void CopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                    GLsizei height, GLint border);
void CopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width);
void CopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                       GLsizei height);
void DeleteLists(GLuint list, GLsizei range);
GLuint GenLists(GLsizei range);
GLboolean IsList(GLuint list);
GLboolean IsTexture(GLuint texture);
void NewList(GLuint list, GLenum mode);
void EndList();
void EvalMesh1(GLenum mode, GLint i1, GLint i2);
void EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
void EnableClientState(GLenum array);
void DisableClientState(GLenum array);
void PushClientAttrib(GLbitfield mask);
void PopClientAttrib();
GLenum GetError();
GLboolean IsEnabled(GLenum cap);
GLint RenderMode(GLenum mode);

} // namespace OpenGLGuarded

} // namespace Velto::AngelScriptEngine
