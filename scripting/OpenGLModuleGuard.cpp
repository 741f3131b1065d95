#include "scripting/OpenGLModuleGuard.h"

#include "core/TimeSource.h"
#include "scripting/ASEngine.h"
#include "scripting/ScriptMemory.h"
#include "scripting/ScriptStringType.h"

#include <EGL/egl.h>
#include <angelscript.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Names of OpenGL 1.4 that a compatibility context knows; the 1.1 header does not have them.
#ifndef GL_FOG_COORD_ARRAY
#define GL_FOG_COORD_ARRAY 0x8457
#endif
#ifndef GL_SECONDARY_COLOR_ARRAY
#define GL_SECONDARY_COLOR_ARRAY 0x845E
#endif

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

namespace OpenGLGuardState
{

using Limits = SOpenGLScriptLimits;

// The engine's user data under which the guard keeps its state ("VtG1").
constexpr asPWORD kGuardUserDataType = 0x56744731;
// A query OpenGL refused (between glBegin and glEnd) leaves this in its answer.
constexpr GLint kUnanswered = -0x7FFF0001;
// The deepest nesting of glCallList OpenGL follows (its GL_MAX_LIST_NESTING); deeper calls are skipped.
constexpr int kListNesting = 64;

// ---------------------------------------------------------------------------------------------
// The window system's current context and surface. The module is linked without EGL or GLX: the
// program that draws has loaded whichever it uses, and they are asked through what is loaded.

struct SWindowSystem
{
    EGLContext (*eglGetCurrentContext)() = nullptr;
    EGLDisplay (*eglGetCurrentDisplay)() = nullptr;
    EGLSurface (*eglGetCurrentSurface)(EGLint) = nullptr;
    EGLBoolean (*eglQuerySurface)(EGLDisplay, EGLSurface, EGLint, EGLint*) = nullptr;
    EGLBoolean (*eglQueryContext)(EGLDisplay, EGLContext, EGLint, EGLint*) = nullptr;
    void* (*glXGetCurrentContext)() = nullptr;
    void* (*glXGetCurrentDisplay)() = nullptr;
    unsigned long (*glXGetCurrentReadDrawable)() = nullptr;
    void (*glXQueryDrawable)(void*, unsigned long, int, unsigned int*) = nullptr;
};

template <typename T>
void Resolve(void* library, const char* name, T& function)
{
    if (function == nullptr && library != nullptr)
        function = reinterpret_cast<T>(dlsym(library, name));
}

const SWindowSystem& WindowSystem()
{
    static SWindowSystem api;
    if (api.eglGetCurrentContext != nullptr || api.glXGetCurrentContext != nullptr)
        return api;
    // Only libraries already loaded: a handle taken with RTLD_NOLOAD keeps them from going.
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    Resolve(egl, "eglGetCurrentContext", api.eglGetCurrentContext);
    Resolve(egl, "eglGetCurrentDisplay", api.eglGetCurrentDisplay);
    Resolve(egl, "eglGetCurrentSurface", api.eglGetCurrentSurface);
    Resolve(egl, "eglQuerySurface", api.eglQuerySurface);
    Resolve(egl, "eglQueryContext", api.eglQueryContext);
    for (const char* name : {"libGLX.so.0", "libGL.so.1"})
    {
        void* glx = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        Resolve(glx, "glXGetCurrentContext", api.glXGetCurrentContext);
        Resolve(glx, "glXGetCurrentDisplay", api.glXGetCurrentDisplay);
        Resolve(glx, "glXGetCurrentReadDrawable", api.glXGetCurrentReadDrawable);
        Resolve(glx, "glXQueryDrawable", api.glXQueryDrawable);
    }
    return api;
}

struct SCurrentContext
{
    void* context = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY; // set for an EGL context
};

SCurrentContext CurrentContext()
{
    const SWindowSystem& api = WindowSystem();
    SCurrentContext current;
    if (api.eglGetCurrentContext != nullptr)
    {
        EGLContext context = api.eglGetCurrentContext();
        if (context != EGL_NO_CONTEXT)
        {
            current.context = context;
            current.eglDisplay = api.eglGetCurrentDisplay != nullptr ? api.eglGetCurrentDisplay() : EGL_NO_DISPLAY;
            return current;
        }
    }
    if (api.glXGetCurrentContext != nullptr)
        current.context = api.glXGetCurrentContext();
    return current;
}

// The size of the surface read from; 0 x 0 when there is none or it cannot be told.
void ReadSurfaceSize(GLint& width, GLint& height)
{
    width = 0;
    height = 0;
    const SWindowSystem& api = WindowSystem();
    if (api.eglGetCurrentContext != nullptr && api.eglGetCurrentContext() != EGL_NO_CONTEXT)
    {
        if (api.eglGetCurrentDisplay == nullptr || api.eglGetCurrentSurface == nullptr || api.eglQuerySurface == nullptr)
            return;
        EGLDisplay display = api.eglGetCurrentDisplay();
        EGLSurface surface = api.eglGetCurrentSurface(EGL_READ);
        EGLint w = 0;
        EGLint h = 0;
        if (surface != EGL_NO_SURFACE && api.eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
            api.eglQuerySurface(display, surface, EGL_HEIGHT, &h))
        {
            width = std::max(w, 0);
            height = std::max(h, 0);
        }
        return;
    }
    if (api.glXGetCurrentContext == nullptr || api.glXGetCurrentContext() == nullptr ||
        api.glXGetCurrentDisplay == nullptr || api.glXGetCurrentReadDrawable == nullptr || api.glXQueryDrawable == nullptr)
        return;
    constexpr int kGLXWidth = 0x801D;
    constexpr int kGLXHeight = 0x801E;
    void* display = api.glXGetCurrentDisplay();
    const unsigned long drawable = api.glXGetCurrentReadDrawable();
    if (display == nullptr || drawable == 0)
        return;
    unsigned int w = 0;
    unsigned int h = 0;
    api.glXQueryDrawable(display, drawable, kGLXWidth, &w);
    api.glXQueryDrawable(display, drawable, kGLXHeight, &h);
    width = static_cast<GLint>(std::min(w, 1u << 16));
    height = static_cast<GLint>(std::min(h, 1u << 16));
}

// ---------------------------------------------------------------------------------------------
// What the scripts of one engine made in one context.

std::uint64_t AddWork(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 62;
    return a >= kCeiling || b >= kCeiling - a ? kCeiling : a + b;
}

std::uint64_t MultiplyWork(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 62;
    if (a == 0 || b == 0)
        return 0;
    return a > kCeiling / b ? kCeiling : a * b;
}

// ---------------------------------------------------------------------------------------------
// Pixels. OpenGL draws later than it is called, and what it draws may take far longer than the
// call: a primitive's pixels are counted, as many as it may cover at most, from where its vertices
// lie with the matrices, viewport, scissor and sizes of the moment.

// What OpenGL draws with, read outside glBegin and glEnd.
struct SRaster
{
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // projection x modelview
    double viewport[4] = {0, 0, 0, 0};
    double clip[4] = {0, 0, 0, 0};    // viewport, scissor and surface: x0, y0, x1, y1
    double fill[4] = {0, 0, 0, 0};    // scissor and surface (what a clear covers)
    double surface[2] = {0, 0};
    double pointSize = 1;             // as drawn: within what the renderer draws
    double lineWidth = 1;
    double pointWeight = 1;           // smooth points and lines cost more per pixel
    double lineWeight = 1;
    bool polygonLines = false;        // polygons drawn as their edges or corners
    bool polygonPoints = false;
    bool placed = false;              // the matrices and viewport are known

    static double Area(const double (&box)[4])
    {
        return std::max(box[2] - box[0], 0.0) * std::max(box[3] - box[1], 0.0);
    }
    double ClipArea() const { return Area(clip); }
    double FillArea() const { return Area(fill); }
    double SurfaceArea() const { return surface[0] * surface[1]; }
};

// A vertex in window coordinates; not placed when it cannot be told (behind the eye, unknown).
struct SWindowVertex
{
    double x = 0;
    double y = 0;
    bool placed = false;
};

// Pixels of primitives as their vertices come, each vertex ending at most one primitive.
class CPrimitivePixels
{
public:
    void Begin(GLenum mode)
    {
        m_mode = mode;
        m_count = 0;
    }
    // What the primitive this vertex ends may cover.
    double Add(const SRaster& raster, const SWindowVertex& vertex)
    {
        ++m_count;
        double pixels = 0;
        switch (m_mode)
        {
        case GL_POINTS: pixels = Point(raster); break;
        case GL_LINES:
            if (m_count % 2 == 0)
                pixels = Line(raster, m_last[0], vertex);
            break;
        case GL_LINE_STRIP:
            if (m_count >= 2)
                pixels = Line(raster, m_last[0], vertex);
            break;
        case GL_LINE_LOOP:
            if (m_count >= 2)
                pixels = Line(raster, m_last[0], vertex) + Line(raster, vertex, m_first);
            break;
        case GL_TRIANGLES:
            if (m_count % 3 == 0)
                pixels = Polygon(raster, {m_last[1], m_last[0], vertex});
            break;
        case GL_TRIANGLE_STRIP:
            if (m_count >= 3)
                pixels = Polygon(raster, {m_last[1], m_last[0], vertex});
            break;
        case GL_TRIANGLE_FAN:
        case GL_POLYGON:
            if (m_count >= 3)
                pixels = Polygon(raster, {m_first, m_last[0], vertex});
            break;
        case GL_QUADS:
            if (m_count % 4 == 0)
                pixels = Polygon(raster, {m_last[2], m_last[1], m_last[0], vertex});
            break;
        case GL_QUAD_STRIP:
            if (m_count >= 4 && m_count % 2 == 0)
                pixels = Polygon(raster, {m_last[2], m_last[1], m_last[0], vertex});
            break;
        default: break;
        }
        if (m_count == 1)
            m_first = vertex;
        m_last[2] = m_last[1];
        m_last[1] = m_last[0];
        m_last[0] = vertex;
        return pixels;
    }

    static double Point(const SRaster& raster)
    {
        const double side = raster.pointSize + 2;
        return std::min(raster.ClipArea(), side * side) * raster.pointWeight;
    }

    static double Line(const SRaster& raster, const SWindowVertex& a, const SWindowVertex& b)
    {
        const double width = raster.clip[2] - raster.clip[0];
        const double height = raster.clip[3] - raster.clip[1];
        double length = std::max(width, 0.0) + std::max(height, 0.0);
        if (a.placed && b.placed)
            length = std::min(length, std::hypot(b.x - a.x, b.y - a.y));
        return Bounded(raster, (length + 2) * (raster.lineWidth + 2) * raster.lineWeight);
    }

    // A polygon covers at most its bounding box, and its edges and corners when it is drawn so.
    static double Polygon(const SRaster& raster, std::initializer_list<SWindowVertex> corners)
    {
        double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const SWindowVertex& corner : corners)
        {
            if (!corner.placed)
                return Bounded(raster, HUGE_VAL);
            box[0] = std::min(box[0], corner.x);
            box[1] = std::min(box[1], corner.y);
            box[2] = std::max(box[2], corner.x);
            box[3] = std::max(box[3], corner.y);
        }
        // Within the part of the box that OpenGL draws into, and a pixel around it.
        box[0] = std::max(box[0] - 1, raster.clip[0]);
        box[1] = std::max(box[1] - 1, raster.clip[1]);
        box[2] = std::min(box[2] + 1, raster.clip[2]);
        box[3] = std::min(box[3] + 1, raster.clip[3]);
        double pixels = SRaster::Area(box);
        const double perimeter = 2 * ((box[2] - box[0]) + (box[3] - box[1]));
        if (raster.polygonLines)
            pixels += (std::max(perimeter, 0.0) + 2) * (raster.lineWidth + 2) * raster.lineWeight;
        if (raster.polygonPoints)
            pixels += static_cast<double>(corners.size()) * Point(raster);
        return Bounded(raster, pixels);
    }

    static double Bounded(const SRaster& raster, double pixels)
    {
        const double most = raster.ClipArea() * std::max(raster.pointWeight, raster.lineWeight);
        return pixels < most ? pixels : most;
    }

private:
    GLenum m_mode = GL_POINTS;
    std::uint64_t m_count = 0;
    SWindowVertex m_first;
    SWindowVertex m_last[3];
};

// A vertex a list records, in the coordinates it was given.
struct SListVertex
{
    float at[4] = {0, 0, 0, 1};
    GLenum mode = GL_POINTS;
    bool first = false; // the first of its primitive
};

struct SList
{
    std::size_t bytes = 0;     // charged for what it records (its name is charged apart)
    std::uint64_t work = 0;    // what its own calls do when it runs
    std::unordered_map<GLuint, std::uint64_t> callees; // lists it calls, and how often
    // Its vertices with their places, and what it draws whose place is not known (vertices of
    // evaluators or outside its own primitives, clears): each counted as the most it may cover.
    std::vector<SListVertex> vertices;
    std::uint64_t unplacedPoints = 0;
    std::uint64_t unplacedOther = 0;
    std::uint64_t fills = 0; // clears, accumulations and copies of pixels
    // It changes where its own or later vertices land (matrices, viewport, scissor), how large
    // points and lines are drawn (and polygons as their edges), or turns smoothing on: its
    // vertices, and those of the lists it calls, are then counted as the most they may cover.
    bool changesRaster = false;
    bool changesSizes = false;
    bool smooths = false;
};

// The pixel transfer state of a context: what a script changed there is put back after its run,
// so that the program's own transfers are laid out as it set them.
struct SPixelState
{
    static constexpr GLenum kIntegers[] = {
        GL_PACK_SWAP_BYTES,     GL_PACK_LSB_FIRST,      GL_PACK_ROW_LENGTH,     GL_PACK_SKIP_ROWS,
        GL_PACK_SKIP_PIXELS,    GL_PACK_ALIGNMENT,      GL_UNPACK_SWAP_BYTES,   GL_UNPACK_LSB_FIRST,
        GL_UNPACK_ROW_LENGTH,   GL_UNPACK_SKIP_ROWS,    GL_UNPACK_SKIP_PIXELS,  GL_UNPACK_ALIGNMENT,
        GL_PACK_IMAGE_HEIGHT,   GL_PACK_SKIP_IMAGES,    GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
        GL_MAP_COLOR,           GL_MAP_STENCIL,         GL_INDEX_SHIFT,         GL_INDEX_OFFSET,
        GL_READ_BUFFER,         GL_DRAW_BUFFER};
    static constexpr GLenum kFloats[] = {GL_RED_SCALE,  GL_RED_BIAS,  GL_GREEN_SCALE, GL_GREEN_BIAS,
                                         GL_BLUE_SCALE, GL_BLUE_BIAS, GL_ALPHA_SCALE, GL_ALPHA_BIAS,
                                         GL_DEPTH_SCALE, GL_DEPTH_BIAS, GL_ZOOM_X,    GL_ZOOM_Y};
    GLint integers[std::size(kIntegers)] = {};
    GLfloat floats[std::size(kFloats)] = {};
    bool taken = false;

    // False between glBegin and glEnd, where OpenGL answers nothing (and changes none of it).
    bool Take();
    void PutBack();
};

class CContextState
{
public:
    explicit CContextState(const SCurrentContext& current) : m_context(current.context), m_eglDisplay(current.eglDisplay) {}
    ~CContextState()
    {
        if (m_budget != nullptr)
        {
            m_budget->Give(m_charged);
            m_budget->Release();
        }
    }
    CContextState(const CContextState&) = delete;
    CContextState& operator=(const CContextState&) = delete;

    void* GetContext() const { return m_context; }
    EGLDisplay GetEGLDisplay() const { return m_eglDisplay; }
    std::size_t GetCharged() const { return m_charged; }

    // Takes the bytes from the engine's budget, or raises the budget's exception.
    bool Charge(asIScriptEngine* engine, std::size_t bytes);
    void Give(std::size_t bytes);

    // Deletes what the scripts made, when this context is the current one.
    void DeleteObjects();
    // Ends the primitive and the list the scripts left open, and puts back the pixel transfer
    // state they changed, when this context is the current one.
    void CloseLeftOpen();
    // The list being compiled ends; what it recorded becomes its content.
    void EndCompiling();

    std::unordered_map<GLuint, SList> lists;
    std::unordered_set<GLuint> textures;
    std::map<std::tuple<GLuint, GLenum, GLint>, std::size_t> levels; // (texture, target, level): bytes
    GLuint compiling = 0;  // the script's list being compiled, 0 for none
    GLenum compileMode = 0;
    bool compilingIsNew = false; // OpenGL has no list of that name until glEndList
    // What the list being compiled records of primitives: inside glBegin now, a vertex in this
    // primitive already, and the attributes (EVertexData bits) its primitives gave so far.
    bool recordingPrimitive = false;
    bool primitiveHasVertex = false;
    bool inPrimitive = false; // a glBegin without its glEnd yet, in a list or not
    bool drawingPrimitive = false; // a glBegin that OpenGL draws (not only records)
    int recordedAttributes = 0;
    SList pending;         // what it records so far; it replaces the list's content at glEndList
    std::unordered_map<std::uint64_t, std::uint64_t> costs; // (list, depth): work, while no list changes
    int optionalArrays = -1; // client arrays of OpenGL 1.4 are known (1) or not (0); -1 until asked
    // The primitive being recorded has a vertex given by glVertex (not an evaluator) already.
    bool primitiveHasPlainVertex = false;
    std::uint64_t recordedVertices = 0; // of the primitive being recorded
    bool listHasPlainVertex = false;    // the list being compiled has one in a primitive
    bool lastVertexIsPlain = false;     // the primitive's last vertex came from glVertex, there
    double lastVertex[4] = {0, 0, 0, 1};
    bool firstVertexIsPlain = false;    // and its first
    double firstVertex[4] = {0, 0, 0, 1};
    bool loopAsStrip = false;           // a line loop recorded as a strip
    GLenum recordingMode = GL_POINTS;
    // Pixels: of the primitive drawn now, the most they may cover so far, and of everything drawn
    // since OpenGL last finished; what OpenGL draws with (as of glBegin).
    CPrimitivePixels primitive;
    double primitivePixels = 0;
    double pendingPixels = 0;
    SRaster raster;
    double largestPoint = 0; // the largest point and line the renderer draws; 0 until asked
    double widestLine = 0;
    SPixelState pixels;

private:
    void* m_context;
    EGLDisplay m_eglDisplay;
    CScriptMemoryBudget* m_budget = nullptr; // one reference, the budget charged
    std::size_t m_charged = 0;
};

CScriptMemoryBudget* BudgetOf(asIScriptEngine* engine)
{
    auto* wrapper = engine != nullptr ? static_cast<CASEngine*>(engine->GetUserData(CASEngine::kUserDataType)) : nullptr;
    return wrapper != nullptr ? wrapper->GetMemoryBudget() : nullptr;
}

void Refuse(const std::string& text)
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text.c_str());
}

bool CContextState::Charge(asIScriptEngine* engine, std::size_t bytes)
{
    CScriptMemoryBudget* budget = BudgetOf(engine);
    if (budget != m_budget && budget != nullptr)
    {
        // The engine was given another budget: what is held moves along.
        budget->AddRef();
        budget->Charge(m_charged);
        if (m_budget != nullptr)
        {
            m_budget->Give(m_charged);
            m_budget->Release();
        }
        m_budget = budget;
    }
    if (m_budget != nullptr && !m_budget->TryCharge(bytes))
    {
        Refuse(kMemoryBudgetException);
        return false;
    }
    m_charged += bytes;
    return true;
}

void CContextState::Give(std::size_t bytes)
{
    bytes = std::min(bytes, m_charged);
    m_charged -= bytes;
    if (m_budget != nullptr)
        m_budget->Give(bytes);
}

bool SPixelState::Take()
{
    if (taken)
        return true;
    for (std::size_t n = 0; n < std::size(kIntegers); ++n)
    {
        integers[n] = kUnanswered;
        glGetIntegerv(kIntegers[n], &integers[n]);
        if (integers[n] == kUnanswered)
            return false;
    }
    for (std::size_t n = 0; n < std::size(kFloats); ++n)
        glGetFloatv(kFloats[n], &floats[n]);
    taken = true;
    return true;
}

void SPixelState::PutBack()
{
    if (!taken)
        return;
    taken = false;
    for (std::size_t n = 0; n < std::size(kIntegers); ++n)
    {
        const GLenum name = kIntegers[n];
        GLint now = kUnanswered;
        glGetIntegerv(name, &now);
        if (now == integers[n])
            continue;
        if (name == GL_READ_BUFFER)
            glReadBuffer(static_cast<GLenum>(integers[n]));
        else if (name == GL_DRAW_BUFFER)
            glDrawBuffer(static_cast<GLenum>(integers[n]));
        else if (name == GL_MAP_COLOR || name == GL_MAP_STENCIL || name == GL_INDEX_SHIFT || name == GL_INDEX_OFFSET)
            glPixelTransferi(name, integers[n]);
        else
            glPixelStorei(name, integers[n]);
    }
    glPixelZoom(floats[std::size(kFloats) - 2], floats[std::size(kFloats) - 1]);
    for (std::size_t n = 0; n + 2 < std::size(kFloats); ++n)
        glPixelTransferf(kFloats[n], floats[n]);
}

void CContextState::CloseLeftOpen()
{
    if (CurrentContext().context != m_context)
        return;
    // One glEnd ends the primitive however it was begun: drawn, recorded, or both. Mesa reads past
    // its buffer when a list ends inside a primitive it records.
    if (inPrimitive || recordingPrimitive)
        glEnd();
    inPrimitive = false;
    drawingPrimitive = false;
    loopAsStrip = false;
    primitivePixels = 0;
    if (compiling != 0)
        EndCompiling();
    // Outside any list now: what is put back is done, not recorded.
    pixels.PutBack();
}

void CContextState::EndCompiling()
{
    glEndList();
    SList& list = lists[compiling];
    Give(list.bytes);
    list = std::move(pending);
    pending = SList();
    recordingPrimitive = false;
    compiling = 0;
    compileMode = 0;
    compilingIsNew = false;
    costs.clear();
}

void CContextState::DeleteObjects()
{
    if (CurrentContext().context != m_context)
        return;
    if (compiling != 0)
    {
        // A list the scripts left open is closed first (and a primitive they left open, which
        // would keep it open): Mesa fails when a list it compiles was deleted.
        glEnd();
        glEndList();
        compiling = 0;
    }
    pixels.PutBack();
    for (const auto& entry : lists)
        glDeleteLists(entry.first, 1);
    std::vector<GLuint> names(textures.begin(), textures.end());
    if (!names.empty())
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

class CEngineState
{
public:
    explicit CEngineState(asIScriptEngine* engine) : m_engine(engine) {}

    asIScriptEngine* GetEngine() const { return m_engine; }

    CContextState* Find(const SCurrentContext& current)
    {
        for (const auto& state : m_contexts)
            if (state->GetContext() == current.context)
                return state.get();
        DropLostContexts();
        m_contexts.push_back(std::make_unique<CContextState>(current));
        return m_contexts.back().get();
    }

    std::size_t GetCharged() const
    {
        std::size_t total = 0;
        for (const auto& state : m_contexts)
            total += state->GetCharged();
        return total;
    }

    void DeleteObjects()
    {
        for (const auto& state : m_contexts)
            state->DeleteObjects();
    }

    void CloseLeftOpen()
    {
        for (const auto& state : m_contexts)
            state->CloseLeftOpen();
    }

    // Counts the work of a call towards the run going on; false, with the script stopped, when
    // the run has done more than it may.
    bool AddRunWork(asIScriptContext* context, std::uint64_t work)
    {
        const System::ITimeSource& clock = System::GetTimeSource();
        std::uint32_t numer = 1;
        std::uint32_t denom = 1;
        clock.GetTimeBase(numer, denom);
        const std::uint64_t now = clock.GetAbsoluteTime();
        // From the end of the call before: what OpenGL took for it is no pause.
        const long double gap = static_cast<long double>(now >= m_lastCall ? now - m_lastCall : 0) * numer /
                                (denom != 0 ? denom : 1);
        // The engine does not tell its runs apart: a run is the calls of one script function at
        // the bottom of one context's stack with no pause between them.
        const asUINT depth = context->GetCallstackSize();
        asIScriptFunction* bottom = depth > 0 ? context->GetFunction(depth - 1) : nullptr;
        if (context != m_markContext || bottom != m_markFunction ||
            gap > static_cast<long double>(Limits::kRunGapMs) * 1e6L)
        {
            m_work = 0;
            m_markContext = context;
            m_markFunction = bottom;
        }
        m_work = AddWork(m_work, work);
        if (m_work <= Limits::kMaxRunWork)
            return true;
        m_work = 0;
        Refuse("Script exceeded its time budget in OpenGL");
        return false;
    }

    void EndCall() { m_lastCall = System::GetTimeSource().GetAbsoluteTime(); }

private:
    // Contexts that EGL no longer knows have taken what the scripts made in them along.
    void DropLostContexts()
    {
        const SWindowSystem& api = WindowSystem();
        if (api.eglQueryContext == nullptr)
            return;
        std::erase_if(m_contexts,
                      [&api](const std::unique_ptr<CContextState>& state)
                      {
                          if (state->GetEGLDisplay() == EGL_NO_DISPLAY)
                              return false;
                          EGLint id = 0;
                          return api.eglQueryContext(state->GetEGLDisplay(), state->GetContext(), EGL_CONFIG_ID,
                                                     &id) == EGL_FALSE;
                      });
    }

    asIScriptEngine* m_engine;
    std::vector<std::unique_ptr<CContextState>> m_contexts;
    asIScriptContext* m_markContext = nullptr;
    asIScriptFunction* m_markFunction = nullptr;
    std::uint64_t m_lastCall = 0;
    std::uint64_t m_work = 0;
};

void CleanUpEngine(asIScriptEngine* engine)
{
    auto* state = static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType));
    if (state == nullptr)
        return;
    state->DeleteObjects();
    delete state;
}

// ---------------------------------------------------------------------------------------------
// One call of a registered function.

struct SCall
{
    SCall() = default;
    ~SCall()
    {
        if (engine != nullptr)
            engine->EndCall();
    }
    SCall(const SCall&) = delete;
    SCall& operator=(const SCall&) = delete;

    CEngineState* engine = nullptr;
    CContextState* gl = nullptr;
};

// Finds the state of the calling script and the current context; false when there is none (no
// context current: the call is not made).
bool Find(SCall& call)
{
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr || context->GetEngine() == nullptr)
        return false;
    call.engine = static_cast<CEngineState*>(context->GetEngine()->GetUserData(kGuardUserDataType));
    if (call.engine == nullptr)
        return false;
    const SCurrentContext current = CurrentContext();
    if (current.context == nullptr)
        return false;
    call.gl = call.engine->Find(current);
    return true;
}

// What OpenGL draws with now; false between glBegin and glEnd, where it answers nothing.
bool ReadRaster(CContextState& gl)
{
    SRaster& raster = gl.raster;
    GLint viewport[4] = {kUnanswered, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] == kUnanswered)
        return false;
    if (gl.largestPoint == 0)
    {
        // The most the renderer draws, smooth or not.
        GLfloat range[2] = {1, 1};
        gl.largestPoint = 1;
        gl.widestLine = 1;
        for (const GLenum name : {GL_ALIASED_POINT_SIZE_RANGE, GL_SMOOTH_POINT_SIZE_RANGE})
        {
            glGetFloatv(name, range);
            gl.largestPoint = std::max(gl.largestPoint, std::isfinite(range[1]) ? static_cast<double>(range[1]) : 1e4);
        }
        for (const GLenum name : {GL_ALIASED_LINE_WIDTH_RANGE, GL_SMOOTH_LINE_WIDTH_RANGE})
        {
            glGetFloatv(name, range);
            gl.widestLine = std::max(gl.widestLine, std::isfinite(range[1]) ? static_cast<double>(range[1]) : 1e4);
        }
    }
    GLint width = 0;
    GLint height = 0;
    ReadSurfaceSize(width, height);
    if (width <= 0 || height <= 0)
    {
        // Not told: the viewport stands for it (OpenGL keeps it within what it can draw).
        width = std::max(viewport[2], 1);
        height = std::max(viewport[3], 1);
    }
    raster.surface[0] = width;
    raster.surface[1] = height;
    double fill[4] = {0, 0, static_cast<double>(width), static_cast<double>(height)};
    GLboolean scissor = GL_FALSE;
    glGetBooleanv(GL_SCISSOR_TEST, &scissor);
    if (scissor != GL_FALSE)
    {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        fill[0] = std::max(fill[0], static_cast<double>(box[0]));
        fill[1] = std::max(fill[1], static_cast<double>(box[1]));
        fill[2] = std::min(fill[2], static_cast<double>(box[0]) + box[2]);
        fill[3] = std::min(fill[3], static_cast<double>(box[1]) + box[3]);
    }
    for (int n = 0; n < 4; ++n)
    {
        raster.fill[n] = fill[n];
        raster.viewport[n] = viewport[n];
    }
    raster.clip[0] = std::max(fill[0], static_cast<double>(viewport[0]));
    raster.clip[1] = std::max(fill[1], static_cast<double>(viewport[1]));
    raster.clip[2] = std::min(fill[2], static_cast<double>(viewport[0]) + viewport[2]);
    raster.clip[3] = std::min(fill[3], static_cast<double>(viewport[1]) + viewport[3]);
    double modelview[16] = {};
    double projection[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * modelview[column * 4 + k];
            raster.matrix[column * 4 + row] = sum;
        }
    GLfloat size = 1;
    glGetFloatv(GL_POINT_SIZE, &size);
    raster.pointSize = std::isfinite(size) ? std::clamp(static_cast<double>(size), 1.0, gl.largestPoint) : gl.largestPoint;
    glGetFloatv(GL_LINE_WIDTH, &size);
    raster.lineWidth = std::isfinite(size) ? std::clamp(static_cast<double>(size), 1.0, gl.widestLine) : gl.widestLine;
    const auto weight = [](GLenum cap)
    { return glIsEnabled(cap) != GL_FALSE ? static_cast<double>(Limits::kSmoothPixelWeight) : 1.0; };
    raster.pointWeight = weight(GL_POINT_SMOOTH);
    raster.lineWeight = weight(GL_LINE_SMOOTH);
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    raster.polygonLines = modes[0] == GL_LINE || modes[1] == GL_LINE;
    raster.polygonPoints = modes[0] == GL_POINT || modes[1] == GL_POINT;
    raster.placed = true;
    return true;
}

// What may be drawn when nothing of the state of the moment is known: the surface, the largest
// sizes and the smooth weights.
SRaster UnknownRaster(const CContextState& gl)
{
    SRaster raster = gl.raster;
    if (raster.surface[0] <= 0 || raster.surface[1] <= 0)
    {
        GLint width = 0;
        GLint height = 0;
        ReadSurfaceSize(width, height);
        raster.surface[0] = width > 0 ? width : 16384;
        raster.surface[1] = height > 0 ? height : 16384;
    }
    for (int n = 0; n < 4; ++n)
        raster.clip[n] = raster.fill[n] = n < 2 ? 0 : raster.surface[n - 2];
    raster.pointSize = std::max(gl.largestPoint, 1.0);
    raster.lineWidth = std::max(gl.widestLine, 1.0);
    raster.pointWeight = raster.lineWeight = static_cast<double>(Limits::kSmoothPixelWeight);
    raster.polygonLines = raster.polygonPoints = true;
    raster.placed = false;
    return raster;
}

// Where a vertex lands in the window, when it lands in front of the eye.
SWindowVertex ToWindow(const SRaster& raster, const double (&at)[4])
{
    SWindowVertex vertex;
    if (!raster.placed)
        return vertex;
    double clip[4] = {};
    for (int row = 0; row < 4; ++row)
        clip[row] = raster.matrix[row] * at[0] + raster.matrix[4 + row] * at[1] + raster.matrix[8 + row] * at[2] +
                    raster.matrix[12 + row] * at[3];
    // Behind the eye or nearly so, OpenGL's clipping makes of it what the guard does not follow.
    if (!(clip[3] > 1e-6) || !std::isfinite(clip[3]))
        return vertex;
    vertex.x = raster.viewport[0] + (clip[0] / clip[3] + 1) * raster.viewport[2] / 2;
    vertex.y = raster.viewport[1] + (clip[1] / clip[3] + 1) * raster.viewport[3] / 2;
    vertex.placed = std::isfinite(vertex.x) && std::isfinite(vertex.y);
    return vertex;
}

// Counts what a call may cover; false, with the script stopped, when that is more than one call
// may cover.
bool CountPixels(CContextState& gl, double pixels, const char* function)
{
    if (!(pixels <= static_cast<double>(Limits::kMaxCallPixels)))
    {
        Refuse(std::string(function) + ": may cover more than " + std::to_string(Limits::kMaxCallPixels) +
               " pixels in one call");
        return false;
    }
    gl.pendingPixels += pixels;
    return true;
}

// Once enough was drawn, waits for OpenGL to finish it, and the run ends when that took it past
// its time budget (with the budget's message). Not between glBegin and glEnd, where OpenGL does
// not finish.
bool FinishIfDue(CContextState& gl)
{
    if (gl.pendingPixels < static_cast<double>(Limits::kFinishPixels) || gl.inPrimitive || gl.recordingPrimitive)
        return true;
    glFinish();
    gl.pendingPixels = 0;
    // As much work as makes the engine read its clock.
    return CASEngine::ChargeNativeWork(std::uint64_t{1} << 16);
}

// The call's work and, while a list is compiled, what recording it costs. `callee` is the list a
// glCallList names (0 otherwise), recorded as a call of that list rather than as work.
bool Begin(SCall& call, std::uint64_t work, bool recordable, GLuint callee = 0)
{
    if (!Find(call))
        return false;
    CContextState& gl = *call.gl;
    if (!FinishIfDue(gl))
        return false;
    const bool recording = recordable && gl.compiling != 0;
    if (recording)
    {
        if (callee != 0 && gl.pending.callees.find(callee) == gl.pending.callees.end() &&
            static_cast<int>(gl.pending.callees.size()) >= Limits::kMaxListCallees)
        {
            Refuse("glCallList: a list calls at most " + std::to_string(Limits::kMaxListCallees) + " other lists");
            return false;
        }
        if (!gl.Charge(call.engine->GetEngine(), Limits::kRecordedCallBytes))
            return false;
        gl.pending.bytes += Limits::kRecordedCallBytes;
        if (callee != 0)
            gl.pending.callees[callee] = AddWork(gl.pending.callees[callee], 1);
        else
            gl.pending.work = AddWork(gl.pending.work, work);
        if (gl.compileMode == GL_COMPILE)
            return true;
    }
    return call.engine->AddRunWork(asGetActiveContext(), work);
}

// Whether OpenGL answers queries now (it refuses them between glBegin and glEnd).
bool QueryInt(GLenum name, GLint& value)
{
    value = kUnanswered;
    glGetIntegerv(name, &value);
    return value != kUnanswered;
}

bool QueriesWork()
{
    GLint index = 0;
    return QueryInt(GL_LIST_INDEX, index);
}

bool RefuseBetweenBeginAndEnd(const char* function)
{
    if (QueriesWork())
        return false;
    Refuse(std::string(function) + ": not between glBegin and glEnd");
    return true;
}

// Scripts give no client arrays: a call that reads them is made only while none is enabled.
bool NoClientArrayEnabled(CContextState& gl, const char* function)
{
    if (gl.optionalArrays < 0 && QueriesWork())
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0;
        int minor = 0;
        if (version != nullptr)
            std::sscanf(version, "%d.%d", &major, &minor);
        gl.optionalArrays = major > 1 || (major == 1 && minor >= 4) ? 1 : 0;
    }
    static const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,        GL_COLOR_ARRAY,
                                     GL_INDEX_ARRAY,  GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY,
                                     GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY};
    const std::size_t count = gl.optionalArrays == 1 ? std::size(kArrays) : std::size(kArrays) - 2;
    bool enabled = gl.optionalArrays < 0;
    for (std::size_t n = 0; n < count && !enabled; ++n)
    {
        // Between glBegin and glEnd OpenGL does not answer: that counts as enabled.
        GLboolean value = 2;
        glGetBooleanv(kArrays[n], &value);
        enabled = value != GL_FALSE;
    }
    if (enabled)
        Refuse(std::string(function) + ": a client array is enabled, and a script gives none");
    return !enabled;
}

// The largest extent a copy may have along a side of the surface: the side, rounded up to a power
// of two (the texture a view is copied into), and where it may start.
GLint CopyExtent(GLint side)
{
    return side <= 0 ? 0 : static_cast<GLint>(std::bit_ceil(static_cast<std::uint32_t>(side)));
}

bool CopyAreaFits(const char* function, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)
{
    GLint surfaceWidth = 0;
    GLint surfaceHeight = 0;
    ReadSurfaceSize(surfaceWidth, surfaceHeight);
    const std::int64_t w = CopyExtent(surfaceWidth);
    const std::int64_t h = CopyExtent(surfaceHeight);
    const std::int64_t edge = border == 1 ? 2 : 0;
    const bool fits = width <= w + edge && height <= h + edge && std::int64_t{x} >= -w && std::int64_t{x} <= w &&
                      std::int64_t{y} >= -h && std::int64_t{y} <= h;
    if (!fits)
    {
        Refuse(std::string(function) + ": " + std::to_string(width) + " x " + std::to_string(height) + " at " +
               std::to_string(x) + ", " + std::to_string(y) + " reaches beyond the " + std::to_string(surfaceWidth) +
               " x " + std::to_string(surfaceHeight) + " surface");
    }
    return fits;
}

std::uint64_t AreaWork(GLsizei width, GLsizei height)
{
    return 1 + MultiplyWork(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0))) / 64;
}

// Bytes a texel of the internal format takes at most.
std::size_t TexelBytes(GLenum format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case GL_ALPHA:
    case GL_ALPHA4:
    case GL_ALPHA8:
    case GL_LUMINANCE:
    case GL_LUMINANCE4:
    case GL_LUMINANCE8:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE6_ALPHA2:
    case GL_LUMINANCE8_ALPHA8:
    case GL_INTENSITY:
    case GL_INTENSITY4:
    case GL_INTENSITY8:
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
        return 4;
    default:
        // Deeper and floating-point formats of later versions.
        return 16;
    }
}

// Whether the texture bound to the target is the script's (or the default one); the name.
bool BoundTextureIsTheScripts(CContextState& gl, GLenum target, const char* function, GLuint& name)
{
    GLint bound = 0;
    if (!QueryInt(target == GL_TEXTURE_1D ? GL_TEXTURE_BINDING_1D : GL_TEXTURE_BINDING_2D, bound))
    {
        Refuse(std::string(function) + ": not between glBegin and glEnd");
        return false;
    }
    name = static_cast<GLuint>(bound);
    if (name != 0 && gl.textures.count(name) == 0)
    {
        Refuse(std::string(function) + ": the bound texture " + std::to_string(name) + " is not the script's");
        return false;
    }
    return true;
}

// The checks every copy into a texture shares; the bound texture's name when it may go ahead.
bool MayCopyIntoTexture(SCall& call, const char* function, GLenum target, GLenum wanted, GLint level, GLint x,
                        GLint y, GLsizei width, GLsizei height, GLint border, GLuint& name)
{
    CContextState& gl = *call.gl;
    if (gl.compiling != 0)
    {
        // A list would copy into whatever texture is bound when it runs, where no check is made.
        Refuse(std::string(function) + ": not in a display list");
        return false;
    }
    if (target != wanted)
    {
        Refuse(std::string(function) + ": the target is not " + (wanted == GL_TEXTURE_1D ? "GL_TEXTURE_1D" : "GL_TEXTURE_2D"));
        return false;
    }
    if (level < 0 || level > 16)
    {
        Refuse(std::string(function) + ": no level " + std::to_string(level));
        return false;
    }
    return CopyAreaFits(function, x, y, width, height, border) && BoundTextureIsTheScripts(gl, target, function, name);
}

// Charges a new image of a texture level in place of the one it had.
bool ChargeLevel(SCall& call, GLuint name, GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height)
{
    std::size_t bytes = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) *
                        TexelBytes(format);
    // A first level may grow mipmaps of its own (a third more) when the texture generates them.
    if (level == 0)
        bytes += bytes / 3;
    std::size_t& held = call.gl->levels[{name, target, level}];
    if (bytes > held)
    {
        if (!call.gl->Charge(call.engine->GetEngine(), bytes - held))
            return false;
    }
    else
    {
        call.gl->Give(held - bytes);
    }
    held = bytes;
    return true;
}

// What running a list does, with the lists it calls down to OpenGL's nesting depth.
std::uint64_t ListWork(CContextState& gl, GLuint list, int depth)
{
    if (depth > kListNesting)
        return 0;
    const auto found = gl.lists.find(list);
    if (found == gl.lists.end())
        return 0;
    const std::uint64_t key = (std::uint64_t{list} << 8) | static_cast<std::uint64_t>(depth);
    if (const auto known = gl.costs.find(key); known != gl.costs.end())
        return known->second;
    std::uint64_t work = AddWork(found->second.work, 1);
    for (const auto& [callee, times] : found->second.callees)
    {
        work = AddWork(work, MultiplyWork(times, ListWork(gl, callee, depth + 1)));
        if (work > Limits::kMaxCallWork)
            break;
    }
    gl.costs[key] = work;
    return work;
}

// What a list changes of how its own vertices and those of the lists it calls are drawn.
void GatherListChanges(CContextState& gl, GLuint list, int depth, SList& changes, std::unordered_set<GLuint>& seen)
{
    if (depth > kListNesting || !seen.insert(list).second)
        return;
    const auto found = gl.lists.find(list);
    if (found == gl.lists.end())
        return;
    changes.changesRaster = changes.changesRaster || found->second.changesRaster;
    changes.changesSizes = changes.changesSizes || found->second.changesSizes;
    changes.smooths = changes.smooths || found->second.smooths;
    for (const auto& entry : found->second.callees)
        GatherListChanges(gl, entry.first, depth + 1, changes, seen);
}

// The pixels of a list's own calls.
double OwnListPixels(const SList& list, const SRaster& raster)
{
    double pixels = 0;
    CPrimitivePixels primitive;
    for (const SListVertex& vertex : list.vertices)
    {
        if (vertex.first)
            primitive.Begin(vertex.mode);
        const double at[4] = {vertex.at[0], vertex.at[1], vertex.at[2], vertex.at[3]};
        pixels += primitive.Add(raster, std::isinf(at[0]) ? SWindowVertex() : ToWindow(raster, at));
    }
    return pixels + static_cast<double>(list.unplacedPoints) * CPrimitivePixels::Point(raster) +
           static_cast<double>(list.unplacedOther) * CPrimitivePixels::Bounded(raster, HUGE_VAL) +
           static_cast<double>(list.fills) * raster.FillArea();
}

// What running a list may cover, with the lists it calls down to OpenGL's nesting depth; the
// state it is drawn with stays what `raster` tells (the list changes none of it that counts).
double ListPixels(CContextState& gl, GLuint list, int depth, const SRaster& raster,
                  std::unordered_map<GLuint, double>& own, std::unordered_map<std::uint64_t, double>& total)
{
    if (depth > kListNesting)
        return 0;
    const auto found = gl.lists.find(list);
    if (found == gl.lists.end())
        return 0;
    const std::uint64_t key = (std::uint64_t{list} << 8) | static_cast<std::uint64_t>(depth);
    if (const auto known = total.find(key); known != total.end())
        return known->second;
    auto mine = own.find(list);
    if (mine == own.end())
        mine = own.emplace(list, OwnListPixels(found->second, raster)).first;
    double pixels = mine->second;
    for (const auto& [callee, times] : found->second.callees)
    {
        pixels += static_cast<double>(times) * ListPixels(gl, callee, depth + 1, raster, own, total);
        if (!(pixels <= static_cast<double>(Limits::kMaxCallPixels)))
            break;
    }
    total[key] = pixels;
    return pixels;
}

// What calling a list may cover now.
double CallPixels(CContextState& gl, GLuint list)
{
    SRaster raster = ReadRaster(gl) ? gl.raster : UnknownRaster(gl);
    SList changes;
    std::unordered_set<GLuint> seen;
    GatherListChanges(gl, list, 1, changes, seen);
    const SRaster unknown = UnknownRaster(gl);
    if (changes.changesRaster)
        raster = unknown;
    if (changes.changesSizes)
    {
        raster.pointSize = unknown.pointSize;
        raster.lineWidth = unknown.lineWidth;
        raster.polygonLines = raster.polygonPoints = true;
    }
    if (changes.smooths)
        raster.pointWeight = raster.lineWeight = unknown.pointWeight;
    std::unordered_map<GLuint, double> own;
    std::unordered_map<std::uint64_t, double> total;
    return ListPixels(gl, list, 1, raster, own, total);
}

// A call that draws over the scissor box (or the whole surface): recorded by a list, or counted.
bool CountFill(CContextState& gl, const char* function)
{
    if (gl.compiling != 0)
        ++gl.pending.fills;
    if (gl.compiling != 0 && gl.compileMode == GL_COMPILE)
        return true;
    if (!ReadRaster(gl))
        return true; // refused by OpenGL between glBegin and glEnd
    return CountPixels(gl, gl.raster.FillArea(), function);
}

} // namespace OpenGLGuardState

void AttachOpenGLGuard(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    if (engine == nullptr || engine->GetUserData(kGuardUserDataType) != nullptr)
        return;
    engine->SetEngineUserDataCleanupCallback(CleanUpEngine, kGuardUserDataType);
    engine->SetUserData(new CEngineState(engine), kGuardUserDataType);
}

void CloseOpenGLLeftOpen(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    auto* state = engine != nullptr ? static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType)) : nullptr;
    if (state != nullptr)
        state->CloseLeftOpen();
}

std::size_t GetOpenGLChargedBytes(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    auto* state = engine != nullptr ? static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType)) : nullptr;
    return state != nullptr ? state->GetCharged() : 0;
}

namespace OpenGLGuarded
{

using namespace OpenGLGuardState;

namespace
{

// A vertex of an evaluator, whose place the guard does not work out.
constexpr double kUnplaced = HUGE_VAL;

// What a list records of a vertex.
void RecordVertex(CContextState& gl, int kind, const double (&at)[4])
{
    SList& list = gl.pending;
    if (kind == kRect)
    {
        // Its corners, as a quad of its own.
        const double corners[4][2] = {{at[0], at[1]}, {at[2], at[1]}, {at[2], at[3]}, {at[0], at[3]}};
        for (int n = 0; n < 4; ++n)
        {
            SListVertex vertex;
            vertex.at[0] = static_cast<float>(corners[n][0]);
            vertex.at[1] = static_cast<float>(corners[n][1]);
            vertex.mode = GL_QUADS;
            vertex.first = n == 0;
            list.vertices.push_back(vertex);
        }
        return;
    }
    if (!gl.recordingPrimitive)
    {
        // Outside the list's own primitives: it joins whatever primitive the list is called in.
        ++list.unplacedOther;
        return;
    }
    SListVertex vertex;
    for (int n = 0; n < 4; ++n)
        vertex.at[n] = kind == kEvalVertex ? static_cast<float>(kUnplaced) : static_cast<float>(at[n]);
    vertex.mode = gl.recordingMode;
    vertex.first = !gl.primitiveHasVertex;
    list.vertices.push_back(vertex);
}

// Counts the pixels of a vertex of the primitive OpenGL draws now.
bool DrawVertex(CContextState& gl, int kind, const double (&at)[4])
{
    if (kind == kRect)
    {
        // Outside glBegin and glEnd (OpenGL refuses it inside): the state of now is known.
        if (gl.inPrimitive || !ReadRaster(gl))
            return true;
        const double corners[4][4] = {{at[0], at[1], 0, 1}, {at[2], at[1], 0, 1}, {at[2], at[3], 0, 1}, {at[0], at[3], 0, 1}};
        return CountPixels(gl,
                           CPrimitivePixels::Polygon(gl.raster, {ToWindow(gl.raster, corners[0]), ToWindow(gl.raster, corners[1]),
                                                                 ToWindow(gl.raster, corners[2]), ToWindow(gl.raster, corners[3])}),
                           "glRect");
    }
    if (!gl.drawingPrimitive)
        return true;
    const SWindowVertex vertex = kind == kEvalVertex ? SWindowVertex() : ToWindow(gl.raster, at);
    const double pixels = gl.primitive.Add(gl.raster, vertex);
    gl.primitivePixels += pixels;
    if (!(gl.primitivePixels <= static_cast<double>(Limits::kMaxCallPixels)))
    {
        Refuse("OpenGL: a primitive between glBegin and glEnd may cover more than " +
               std::to_string(Limits::kMaxCallPixels) + " pixels");
        return false;
    }
    gl.pendingPixels += pixels;
    return true;
}

bool EnterCall(bool recordable, int vertexData, const double (&at)[4], GLenum mode = GL_POINTS)
{
    SCall call;
    if (!Begin(call, 1, recordable))
        return false;
    CContextState& gl = *call.gl;
    const bool compiling = gl.compiling != 0;
    const bool executes = !compiling || gl.compileMode != GL_COMPILE;
    switch (vertexData)
    {
    case kPixelState:
        gl.pixels.Take();
        return true;
    case kRasterState:
        // glPopAttrib gives back pixel transfer state too.
        gl.pixels.Take();
        if (compiling)
            gl.pending.changesRaster = true;
        return true;
    case kSizeState:
        if (compiling)
            gl.pending.changesSizes = true;
        return true;
    case kBeginPrimitive:
        gl.inPrimitive = true;
        gl.drawingPrimitive = executes && ReadRaster(gl);
        gl.primitive.Begin(mode);
        gl.primitivePixels = 0;
        break;
    case kEndPrimitive:
        gl.inPrimitive = false;
        gl.drawingPrimitive = false;
        break;
    case kVertex:
    case kEvalVertex:
    case kRect:
        if (executes && !DrawVertex(gl, vertexData, at))
            return false;
        break;
    default:
        break;
    }
    if (!compiling || vertexData == kNoVertexData)
        return true;
    switch (vertexData)
    {
    case kBeginPrimitive:
        gl.recordingPrimitive = true;
        gl.primitiveHasVertex = false;
        gl.primitiveHasPlainVertex = false;
        gl.recordedVertices = 0;
        gl.lastVertexIsPlain = false;
        gl.firstVertexIsPlain = false;
        gl.recordingMode = mode;
        return true;
    case kEndPrimitive:
        // Mesa's compiler of display lists reads past its buffer when a list holds more than one
        // strip or quad of a single vertex, and loses memory on fans and polygons of fewer than
        // three: such a primitive gets copies of its last vertex, with which it draws nothing
        // either.
        if (gl.recordingPrimitive && gl.loopAsStrip && gl.firstVertexIsPlain && gl.recordedVertices >= 2)
            glVertex4dv(gl.firstVertex);
        gl.loopAsStrip = false;
        if (gl.recordingPrimitive && gl.lastVertexIsPlain)
        {
            const std::uint64_t needed =
                gl.recordingMode == GL_TRIANGLE_STRIP || gl.recordingMode == GL_QUADS || gl.recordingMode == GL_QUAD_STRIP ? 2
                : gl.recordingMode == GL_TRIANGLE_FAN || gl.recordingMode == GL_POLYGON                                    ? 3
                                                                                                                           : 0;
            for (std::uint64_t n = gl.recordedVertices; n > 0 && n < needed; ++n)
                glVertex4dv(gl.lastVertex);
        }
        gl.recordingPrimitive = false;
        return true;
    case kEvalVertex:
        // Mesa's compiler of display lists reads past its buffer when an evaluator gives a vertex
        // to a primitive after glVertex gave one to it, or to an unfinished primitive before it:
        // in a list, evaluated vertices come before all others.
        if (gl.recordingPrimitive && gl.listHasPlainVertex)
        {
            Refuse("OpenGL: a list being compiled takes evaluated vertices only before its other vertices");
            return false;
        }
        RecordVertex(gl, vertexData, at);
        gl.primitiveHasVertex = gl.recordingPrimitive;
        ++gl.recordedVertices;
        gl.lastVertexIsPlain = false;
        return true;
    case kVertex:
        RecordVertex(gl, vertexData, at);
        ++gl.recordedVertices;
        gl.listHasPlainVertex = gl.listHasPlainVertex || gl.recordingPrimitive;
        gl.lastVertexIsPlain = true;
        std::copy(std::begin(at), std::end(at), std::begin(gl.lastVertex));
        if (gl.recordedVertices == 1 && gl.recordingPrimitive)
        {
            gl.firstVertexIsPlain = true;
            std::copy(std::begin(at), std::end(at), std::begin(gl.firstVertex));
        }
        gl.primitiveHasVertex = gl.recordingPrimitive;
        gl.primitiveHasPlainVertex = gl.recordingPrimitive;
        return true;
    case kRect:
        RecordVertex(gl, vertexData, at);
        return true;
    default:
        break;
    }
    // Mesa's compiler of display lists reads past its buffer at glEndList when a primitive that
    // already has vertices gets an attribute the list's vertices do not have yet and ends without
    // another vertex: in a list, an attribute comes first before the first vertex of a primitive.
    if (gl.recordingPrimitive && gl.primitiveHasVertex && (gl.recordedAttributes & vertexData) == 0)
    {
        Refuse("OpenGL: a list being compiled gives a primitive a new attribute only before its first vertex");
        return false;
    }
    if (gl.recordingPrimitive)
        gl.recordedAttributes |= vertexData;
    return true;
}

} // namespace

bool Enter(bool recordable, int vertexData)
{
    const double at[4] = {0, 0, 0, 1};
    return EnterCall(recordable, vertexData, at);
}

bool EnterVertex(int kind, double x, double y, double z, double w)
{
    const double at[4] = {x, y, z, w};
    return EnterCall(true, kind, at);
}

void Leave()
{
    asIScriptContext* context = asGetActiveContext();
    asIScriptEngine* engine = context != nullptr ? context->GetEngine() : nullptr;
    if (auto* state = engine != nullptr ? static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType)) : nullptr)
        state->EndCall();
}

void ArrayElement(GLint i)
{
    SCall call;
    if (Begin(call, 1, true) && NoClientArrayEnabled(*call.gl, "glArrayElement"))
        glArrayElement(i);
}

void DrawArrays(GLenum mode, GLint first, GLsizei count)
{
    SCall call;
    if (count > Limits::kMaxDrawCount)
    {
        Refuse("glDrawArrays: more than " + std::to_string(Limits::kMaxDrawCount) + " vertices in one call");
        return;
    }
    if (Begin(call, 1 + static_cast<std::uint64_t>(std::max(count, 0)), true) &&
        NoClientArrayEnabled(*call.gl, "glDrawArrays"))
        glDrawArrays(mode, first, count);
}

void BindTexture(GLenum target, GLuint texture)
{
    SCall call;
    if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D)
    {
        Refuse("glBindTexture: the target is neither GL_TEXTURE_1D nor GL_TEXTURE_2D");
        return;
    }
    if (!Begin(call, 1, true))
        return;
    CContextState& gl = *call.gl;
    if (texture == 0 || gl.textures.count(texture) != 0)
    {
        glBindTexture(target, texture);
        return;
    }
    if (RefuseBetweenBeginAndEnd("glBindTexture"))
        return;
    if (glIsTexture(texture))
    {
        Refuse("glBindTexture: texture " + std::to_string(texture) + " is not the script's");
        return;
    }
    if (static_cast<int>(gl.textures.size()) >= Limits::kMaxTextures)
    {
        Refuse("glBindTexture: a script makes at most " + std::to_string(Limits::kMaxTextures) + " textures");
        return;
    }
    if (!gl.Charge(call.engine->GetEngine(), Limits::kNameBytes))
        return;
    glBindTexture(target, texture);
    // A list binds it when it runs; otherwise the name is the script's once OpenGL made it.
    GLint bound = 0;
    const bool made = (gl.compiling != 0 && gl.compileMode == GL_COMPILE) ||
                      (QueryInt(target == GL_TEXTURE_1D ? GL_TEXTURE_BINDING_1D : GL_TEXTURE_BINDING_2D, bound) &&
                       static_cast<GLuint>(bound) == texture);
    if (made)
        gl.textures.insert(texture);
    else
        gl.Give(Limits::kNameBytes);
}

void CallList(GLuint list)
{
    SCall call;
    if (!Find(call))
        return;
    CContextState& gl = *call.gl;
    // Mesa's compiler of display lists fails at glEndList, in ways that depend on what came
    // before, when the list it compiles calls a list that does not exist (itself, new, among them).
    if (gl.compiling != 0 && (gl.lists.count(list) == 0 || (list == gl.compiling && gl.compilingIsNew)))
    {
        Refuse("glCallList: list " + std::to_string(list) + " does not exist, and a list being compiled calls only lists that do");
        return;
    }
    if (gl.lists.count(list) == 0)
    {
        if (RefuseBetweenBeginAndEnd("glCallList"))
            return;
        if (glIsList(list))
        {
            Refuse("glCallList: list " + std::to_string(list) + " is not the script's");
            return;
        }
    }
    const std::uint64_t work = ListWork(gl, list, 1);
    if (work > Limits::kMaxCallWork)
    {
        Refuse("glCallList: list " + std::to_string(list) + " does more work than one call may");
        return;
    }
    if (!Begin(call, work, true, list))
        return;
    if (gl.compiling == 0 || gl.compileMode != GL_COMPILE)
    {
        // A list may change how pixels are transferred.
        gl.pixels.Take();
        const double pixels = CallPixels(gl, list);
        if (!(pixels <= static_cast<double>(Limits::kMaxCallPixels)))
        {
            Refuse("glCallList: list " + std::to_string(list) + " may cover more than " +
                   std::to_string(Limits::kMaxCallPixels) + " pixels in one call");
            return;
        }
        gl.pendingPixels += pixels;
    }
    glCallList(list);
}

void CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)
{
    SCall call;
    if (Begin(call, AreaWork(width, height), true) && CopyAreaFits("glCopyPixels", x, y, width, height, 0) &&
        CountFill(*call.gl, "glCopyPixels"))
        glCopyPixels(x, y, width, height, type);
}

void CopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border)
{
    SCall call;
    GLuint name = 0;
    if (!Begin(call, AreaWork(width, 1), false) ||
        !MayCopyIntoTexture(call, "glCopyTexImage1D", target, GL_TEXTURE_1D, level, x, y, width, 1, border, name))
        return;
    if (width >= 0 && (border == 0 || border == 1) && !ChargeLevel(call, name, target, level, internalformat, width, 1))
        return;
    glCopyTexImage1D(target, level, internalformat, x, y, width, border);
}

void CopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                    GLsizei height, GLint border)
{
    SCall call;
    GLuint name = 0;
    if (!Begin(call, AreaWork(width, height), false) ||
        !MayCopyIntoTexture(call, "glCopyTexImage2D", target, GL_TEXTURE_2D, level, x, y, width, height, border, name))
        return;
    if (width >= 0 && height >= 0 && (border == 0 || border == 1) &&
        !ChargeLevel(call, name, target, level, internalformat, width, height))
        return;
    glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
}

void CopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)
{
    SCall call;
    GLuint name = 0;
    if (Begin(call, AreaWork(width, 1), false) &&
        MayCopyIntoTexture(call, "glCopyTexSubImage1D", target, GL_TEXTURE_1D, level, x, y, width, 1, 0, name))
        glCopyTexSubImage1D(target, level, xoffset, x, y, width);
}

void CopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                       GLsizei height)
{
    SCall call;
    GLuint name = 0;
    if (Begin(call, AreaWork(width, height), false) &&
        MayCopyIntoTexture(call, "glCopyTexSubImage2D", target, GL_TEXTURE_2D, level, x, y, width, height, 0, name))
        glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void BeginPrimitive(GLenum mode)
{
    // OpenGL refuses other modes with an error, but Mesa's compiler of display lists records the
    // primitive all the same and reads past its buffer at glEndList after a vertex of it.
    if (mode > GL_POLYGON)
    {
        Refuse("glBegin: no primitive " + std::to_string(mode));
        return;
    }
    const double at[4] = {0, 0, 0, 1};
    if (!EnterCall(true, kBeginPrimitive, at, mode))
        return;
    // Mesa's display lists fail (a null pointer, when the list is called) on line loops, after
    // enough was recorded: a list records a loop as a strip that comes back to its first vertex.
    SCall call;
    if (Find(call) && call.gl->compiling != 0 && mode == GL_LINE_LOOP)
    {
        call.gl->loopAsStrip = true;
        glBegin(GL_LINE_STRIP);
        return;
    }
    glBegin(mode);
}

void DeleteLists(GLuint list, GLsizei range)
{
    SCall call;
    if (!Begin(call, 1, false))
        return;
    if (range < 0)
    {
        glDeleteLists(list, range);
        return;
    }
    if (RefuseBetweenBeginAndEnd("glDeleteLists"))
        return;
    CContextState& gl = *call.gl;
    // Mesa's compiler of display lists fails at glEndList, in ways that depend on what came before,
    // when lists were deleted while it compiled one.
    if (gl.compiling != 0)
    {
        Refuse("glDeleteLists: not while a list is compiled");
        return;
    }
    // Only the script's lists, one by one: a range is not walked name by name.
    const std::uint64_t end = std::uint64_t{list} + static_cast<std::uint64_t>(range);
    std::vector<GLuint> names;
    for (const auto& entry : gl.lists)
        if (entry.first >= list && entry.first < end)
            names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    for (const GLuint name : names)
    {
        glDeleteLists(name, 1);
        auto found = gl.lists.find(name);
        gl.Give(found->second.bytes);
        gl.Give(Limits::kNameBytes);
        gl.lists.erase(found);
    }
    gl.costs.clear();
}

GLuint GenLists(GLsizei range)
{
    SCall call;
    if (!Begin(call, 1, false))
        return 0;
    if (range <= 0)
        return glGenLists(range);
    CContextState& gl = *call.gl;
    if (static_cast<std::int64_t>(gl.lists.size()) + range > Limits::kMaxLists)
    {
        Refuse("glGenLists: a script makes at most " + std::to_string(Limits::kMaxLists) + " lists");
        return 0;
    }
    if (RefuseBetweenBeginAndEnd("glGenLists"))
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(range) * Limits::kNameBytes;
    if (!gl.Charge(call.engine->GetEngine(), bytes))
        return 0;
    const GLuint base = glGenLists(range);
    if (base == 0)
    {
        gl.Give(bytes);
        return 0;
    }
    for (GLsizei n = 0; n < range; ++n)
        gl.lists.emplace(base + static_cast<GLuint>(n), SList());
    return base;
}

void NewList(GLuint list, GLenum mode)
{
    SCall call;
    if (!Begin(call, 1, false))
        return;
    CContextState& gl = *call.gl;
    if (list == 0 || (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) || gl.compiling != 0)
    {
        // OpenGL refuses these itself.
        glNewList(list, mode);
        return;
    }
    if (RefuseBetweenBeginAndEnd("glNewList"))
        return;
    const bool claimed = gl.lists.count(list) == 0;
    if (claimed)
    {
        if (glIsList(list))
        {
            Refuse("glNewList: list " + std::to_string(list) + " is not the script's");
            return;
        }
        if (static_cast<int>(gl.lists.size()) >= Limits::kMaxLists)
        {
            Refuse("glNewList: a script makes at most " + std::to_string(Limits::kMaxLists) + " lists");
            return;
        }
        if (!gl.Charge(call.engine->GetEngine(), Limits::kNameBytes))
            return;
    }
    glNewList(list, mode);
    GLint index = 0;
    if (QueryInt(GL_LIST_INDEX, index) && static_cast<GLuint>(index) == list)
    {
        gl.compiling = list;
        gl.compileMode = mode;
        gl.compilingIsNew = claimed;
        gl.recordingPrimitive = false;
        gl.primitiveHasVertex = false;
        gl.primitiveHasPlainVertex = false;
        gl.listHasPlainVertex = false;
        gl.recordedAttributes = 0;
        gl.pending = SList();
        if (claimed)
            gl.lists.emplace(list, SList());
    }
    else if (claimed)
    {
        gl.Give(Limits::kNameBytes);
    }
}

void EndList()
{
    SCall call;
    if (!Begin(call, 1, false))
        return;
    CContextState& gl = *call.gl;
    // Mesa reads past its buffer when a list ends inside a primitive it records.
    if (gl.compiling != 0 && gl.recordingPrimitive)
    {
        Refuse("glEndList: the list's primitive has no glEnd yet");
        return;
    }
    glEndList();
    GLint index = 0;
    if (gl.compiling == 0 || !QueryInt(GL_LIST_INDEX, index) || index != 0)
        return;
    // The new content replaces the old one now.
    SList& list = gl.lists[gl.compiling];
    gl.Give(list.bytes);
    list = std::move(gl.pending);
    gl.pending = SList();
    gl.compiling = 0;
    gl.compileMode = 0;
    gl.compilingIsNew = false;
    gl.costs.clear();
}

namespace
{

// Mesa walks a mesh with "i <= i2; ++i": an end at the largest integer never ends the walk.
bool MeshIndicesFit(const char* function, std::initializer_list<GLint> indices)
{
    constexpr GLint kLargestIndex = 1 << 30;
    for (const GLint index : indices)
    {
        if (index < -kLargestIndex || index > kLargestIndex)
        {
            Refuse(std::string(function) + ": grid index " + std::to_string(index) + " beyond " +
                   std::to_string(kLargestIndex));
            return false;
        }
    }
    return true;
}

bool MeshFits(const char* function, std::int64_t points)
{
    if (points <= Limits::kMaxMeshPoints)
        return true;
    Refuse(std::string(function) + ": " + std::to_string(points) + " points, more than " +
           std::to_string(Limits::kMaxMeshPoints) + " in one call");
    return false;
}

// A mesh's places are the evaluator's: each point may end a primitive as large as any.
bool CountMesh(CContextState& gl, GLenum mode, std::int64_t points, const char* function)
{
    if (gl.compiling != 0)
        (mode == GL_POINT ? gl.pending.unplacedPoints : gl.pending.unplacedOther) += static_cast<std::uint64_t>(points);
    if ((gl.compiling != 0 && gl.compileMode == GL_COMPILE) || !ReadRaster(gl))
        return true;
    const SWindowVertex unplaced;
    const double each = mode == GL_POINT  ? CPrimitivePixels::Point(gl.raster)
                        : mode == GL_LINE ? CPrimitivePixels::Line(gl.raster, unplaced, unplaced)
                                          : CPrimitivePixels::Bounded(gl.raster, HUGE_VAL);
    return CountPixels(gl, static_cast<double>(points) * each, function);
}

// While a mesh is drawn, what OpenGL holds of its points counts towards the budget.
template <typename Draw>
void DrawMesh(SCall& call, std::int64_t points, Draw draw)
{
    const bool executes = call.gl->compiling == 0 || call.gl->compileMode != GL_COMPILE;
    const std::size_t bytes = executes ? static_cast<std::size_t>(points) * Limits::kMeshPointBytes : 0;
    if (bytes != 0 && !call.gl->Charge(call.engine->GetEngine(), bytes))
        return;
    draw();
    call.gl->Give(bytes);
}

} // namespace

void EvalMesh1(GLenum mode, GLint i1, GLint i2)
{
    const std::int64_t points = std::max<std::int64_t>(std::int64_t{i2} - i1 + 1, 0);
    SCall call;
    if (MeshFits("glEvalMesh1", points) && MeshIndicesFit("glEvalMesh1", {i1, i2}) &&
        Begin(call, 1 + static_cast<std::uint64_t>(points), true) && CountMesh(*call.gl, mode, points, "glEvalMesh1"))
        DrawMesh(call, points, [&] { glEvalMesh1(mode, i1, i2); });
}

void EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    const std::int64_t columns = std::max<std::int64_t>(std::int64_t{i2} - i1 + 1, 0);
    const std::int64_t rows = std::max<std::int64_t>(std::int64_t{j2} - j1 + 1, 0);
    // Each side is below 2^32, and one of them past the limit is enough.
    const std::int64_t points =
        columns > Limits::kMaxMeshPoints || rows > Limits::kMaxMeshPoints ? std::max(columns, rows) : columns * rows;
    SCall call;
    if (MeshFits("glEvalMesh2", points) && MeshIndicesFit("glEvalMesh2", {i1, i2, j1, j2}) &&
        Begin(call, 1 + static_cast<std::uint64_t>(points), true) && CountMesh(*call.gl, mode, points, "glEvalMesh2"))
        DrawMesh(call, points, [&] { glEvalMesh2(mode, i1, i2, j1, j2); });
}

namespace
{

// Pixel storage modes shape only transfers through pointers, which scripts do not make: what a
// script sets there shapes the transfers of the program that draws (its read of the surface into
// a buffer of the surface's size). Only settings that keep every transfer within the rows it
// would have anyway are taken.
bool PixelStoreKeepsLayout(GLenum pname, double value)
{
    switch (pname)
    {
    case GL_PACK_SWAP_BYTES:
    case GL_UNPACK_SWAP_BYTES:
    case GL_PACK_LSB_FIRST:
    case GL_UNPACK_LSB_FIRST:
        return true;
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        return value == 1 || value == 2 || value == 4;
    case GL_PACK_ROW_LENGTH:
    case GL_UNPACK_ROW_LENGTH:
    case GL_PACK_SKIP_PIXELS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_PACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_ROWS:
        return value == 0;
    default:
        return false;
    }
}

bool MayStorePixels(const char* function, GLenum pname, double value)
{
    if (PixelStoreKeepsLayout(pname, value))
        return true;
    Refuse(std::string(function) + ": a script does not change how pixel transfers are laid out");
    return false;
}

} // namespace

namespace
{

// OpenGL reads the value its own way (a float rounded, a flag from any number): it is asked what it
// made of it, and a value that would change how transfers are laid out is taken back.
template <typename Store>
void StorePixels(const char* function, GLenum pname, Store store)
{
    SCall call;
    if (!Begin(call, 1, false))
        return;
    GLint before = 0;
    if (!PixelStoreKeepsLayout(pname, 0) && !PixelStoreKeepsLayout(pname, 1) && !PixelStoreKeepsLayout(pname, 4))
    {
        MayStorePixels(function, pname, -1);
        return;
    }
    if (!call.gl->pixels.Take() || !QueryInt(pname, before))
    {
        // Between glBegin and glEnd OpenGL refuses it.
        store();
        return;
    }
    store();
    GLint after = before;
    QueryInt(pname, after);
    if (!PixelStoreKeepsLayout(pname, after))
    {
        glPixelStorei(pname, before);
        MayStorePixels(function, pname, after);
    }
}

} // namespace

void PixelStoref(GLenum pname, GLfloat param)
{
    StorePixels("glPixelStoref", pname, [&] { glPixelStoref(pname, param); });
}

void PixelStorei(GLenum pname, GLint param)
{
    StorePixels("glPixelStorei", pname, [&] { glPixelStorei(pname, param); });
}

void Enable(GLenum cap)
{
    SCall call;
    if (!Begin(call, 1, true))
        return;
    CContextState& gl = *call.gl;
    if (gl.compiling != 0 && cap == GL_SCISSOR_TEST)
        gl.pending.changesRaster = true;
    if (gl.compiling != 0 && (cap == GL_POINT_SMOOTH || cap == GL_LINE_SMOOTH || cap == GL_POLYGON_SMOOTH))
        gl.pending.smooths = true;
    glEnable(cap);
}

void Disable(GLenum cap)
{
    SCall call;
    if (!Begin(call, 1, true))
        return;
    // Without the scissor, what is drawn reaches further.
    if (call.gl->compiling != 0 && cap == GL_SCISSOR_TEST)
        call.gl->pending.changesRaster = true;
    glDisable(cap);
}

void Clear(GLbitfield mask)
{
    SCall call;
    if (Begin(call, 1, true) && CountFill(*call.gl, "glClear"))
        glClear(mask);
}

void Accum(GLenum op, GLfloat value)
{
    SCall call;
    if (Begin(call, 1, true) && CountFill(*call.gl, "glAccum"))
        glAccum(op, value);
}

GLint RenderMode(GLenum mode)
{
    SCall call;
    if (!Begin(call, 1, false))
        return 0;
    if (mode == GL_SELECT || mode == GL_FEEDBACK)
    {
        // OpenGL writes the hits or the feedback through a pointer someone else gave it.
        GLint size = 0;
        if (!QueryInt(mode == GL_SELECT ? GL_SELECTION_BUFFER_SIZE : GL_FEEDBACK_BUFFER_SIZE, size) || size != 0)
        {
            Refuse(std::string("glRenderMode: the script gave no ") + (mode == GL_SELECT ? "selection" : "feedback") +
                   " buffer");
            return 0;
        }
    }
    return glRenderMode(mode);
}

} // namespace OpenGLGuarded

} // namespace Velto::AngelScriptEngine
