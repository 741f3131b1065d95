#pragma once

// What keeps the script module "OpenGL" within the skin's bounds. A skin's script is untrusted,
// and OpenGL trusts its caller: a count, a range, a size or an index given to it is work done or
// memory taken at once, and an enabled client array is a pointer read. Scripts cannot hand
// pointers over, so every client array they could make OpenGL read belongs to someone else.
//
// Every registered function goes through a guard that knows, per script engine and per OpenGL
// context, what the scripts made there (their display lists with what each records and calls,
// their textures with the size of each level) and refuses, with a script exception, what would
// reach beyond that: a client array read, a list or texture of someone else, a copy larger than
// the surface being drawn, a mesh, range or count past the limits below, a pixel layout that
// would send another transfer outside its buffer, a selection or feedback buffer it did not give.
// What the objects take is charged to the engine's memory budget and given back when the script
// deletes them or the engine goes; the work a call starts is counted, and a script that piles up
// more of it than a run may do is stopped. While a list is compiled, what Mesa's compiler of
// display lists fails on is refused too: lists deleted meanwhile, calls of lists that do not
// exist, a new vertex attribute after a primitive's first vertex.
//
// Threads: the thread that runs the scripts (the one whose OpenGL context is current).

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
    // Display lists and textures one engine may hold in one context.
    static constexpr int kMaxLists = 4096;
    static constexpr int kMaxTextures = 4096;
    // Different lists one list may call (each call a list records is counted, not each list).
    static constexpr int kMaxListCallees = 64;
    // Points one glEvalMesh call makes, vertices one glDrawArrays call draws.
    static constexpr std::int64_t kMaxMeshPoints = std::int64_t{1} << 16;
    static constexpr std::int64_t kMaxDrawCount = std::int64_t{1} << 16;
    // Work (about a vertex, or 64 pixels copied) one call may start, glCallList's whole list
    // with the lists it calls included, and one run of scripts at most.
    static constexpr std::uint64_t kMaxCallWork = std::uint64_t{1} << 22;
    static constexpr std::uint64_t kMaxRunWork = std::uint64_t{1} << 24;
    // A pause in the calls longer than this (milliseconds) starts the count of a run afresh.
    static constexpr std::uint64_t kRunGapMs = 1;
    // Bytes charged: a list or texture name, and each call a list records.
    static constexpr std::size_t kNameBytes = 256;
    static constexpr std::size_t kRecordedCallBytes = 64;
    // Bytes charged, while it runs, for each point of an evaluator mesh.
    static constexpr std::size_t kMeshPointBytes = 64;
    // Pixels one call may cover at most (all of a primitive between glBegin and glEnd, and
    // glCallList's whole list), as far as the guard can tell beforehand; a point or line drawn
    // smooth counts each of its pixels this many times, for what OpenGL does for each.
    static constexpr std::uint64_t kMaxCallPixels = std::uint64_t{1} << 25;
    static constexpr std::uint64_t kSmoothPixelWeight = 32;
    // Pixels drawn after which the guard waits for OpenGL to finish them, so that the time they
    // take counts towards the run's time budget where the script is still running.
    static constexpr std::uint64_t kFinishPixels = std::uint64_t{1} << 23;
};

// Installs the guard's state on the engine (once; given back when the engine is released).
void AttachOpenGLGuard(AngelScript::asIScriptEngine* engine);

// Ends what the engine's scripts left open in the current context (a primitive, a list being
// compiled): what the program draws after a script's run must not be recorded into the script's
// list. After each outermost run.
void CloseOpenGLLeftOpen(AngelScript::asIScriptEngine* engine);

// Bytes the module has charged for the engine's OpenGL objects, in every context; for tests.
std::size_t GetOpenGLChargedBytes(AngelScript::asIScriptEngine* engine);

// The registered functions whose arguments are checked.
namespace OpenGLGuarded
{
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
void NewList(GLuint list, GLenum mode);
void EndList();
void BeginPrimitive(GLenum mode);
void EvalMesh1(GLenum mode, GLint i1, GLint i2);
void EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2);
void PixelStoref(GLenum pname, GLfloat param);
void PixelStorei(GLenum pname, GLint param);
void Enable(GLenum cap);
void Disable(GLenum cap);
void Clear(GLbitfield mask);
void Accum(GLenum op, GLfloat value);
GLint RenderMode(GLenum mode);

// What a call gives a primitive: nothing, a vertex, the start or end of a primitive, or one of the
// attributes of a vertex (a bit each, by kind and size). Some calls that give none are told apart
// too: those that change where and how large OpenGL draws (matrices, viewport, sizes), and those
// that change how it transfers pixels.
enum EVertexData : int
{
    kNoVertexData = 0,
    kVertex = -1,
    kBeginPrimitive = -2,
    kEndPrimitive = -3,
    kEvalVertex = -4,
    kRect = -5,
    kRasterState = -6,
    kPixelState = -7,
    kSizeState = -8,
    kColor3 = 1 << 0,
    kColor4 = 1 << 1,
    kNormal = 1 << 2,
    kTexCoord1 = 1 << 3,
    kTexCoord2 = 1 << 4,
    kTexCoord3 = 1 << 5,
    kTexCoord4 = 1 << 6,
    kIndex = 1 << 7,
    kEdgeFlag = 1 << 8,
    kMaterial = 1 << 9,
};

// The guard every other function passes: false when the call must not be made (no context
// current, or the script was stopped); charges a call a list records.
bool Enter(bool recordable = true, int vertexData = kNoVertexData);
// The same for a call that makes a vertex at (x, y, z, w) (kVertex), or a rectangle from (x, y) to
// (z, w) (kRect), whose pixels are counted.
bool EnterVertex(int kind, double x, double y, double z, double w);
// After such a call: a pause in the calls is counted from here.
void Leave();
} // namespace OpenGLGuarded

} // namespace Velto::AngelScriptEngine
