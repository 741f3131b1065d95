/*
 * Turns a script's OpenGL calls into byte commands, which go into the current frame's recorder,
 * into the display list being compiled, or into both. Find gathers what a call works on: the
 * recorder, the engine's state kept in its user data, and the part of that state for the view
 * being drawn. The guarded functions then check their arguments and update a local record of
 * lists, bound textures and enabled client arrays before they record. List names and contents are
 * charged to the engine's script memory budget, while the frame has a size limit of its own.
 * AttachOpenGLGuard must have run for an engine, or Find fails and its scripts' calls record
 * nothing.
 */
#include "scripting/opengl/OpenGLModuleGuard.h"

#include "scripting/budgets/ScriptMemory.h"
#include "scripting/budgets/ScriptNativeCalls.h"
#include "scripting/containers/ScriptStringType.h"
#include "scripting/glrender/GLRecorder.h"

#include <angelscript.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;
using GLStream::CGLFrameRecorder;
using GLStream::CGLStreamWriter;
using GLStream::EGLOp;

namespace OpenGLGuardState
{

using Limits = SOpenGLScriptLimits;

// The engine's user data under which the guard keeps its state ("VtG2").
constexpr asPWORD kGuardUserDataType = 0x56744732;
// OpenGL's bound on lists calling lists (GL_MAX_LIST_NESTING), and on its client attribute stack.
constexpr int kListNesting = 64;
// PushClientAttrib stops saving at this depth but still records the push, so OpenGL deals with the
// overflow itself.
constexpr std::size_t kClientStackDepth = 16;

// Setting the exception does not leave the C++ function: the caller still has to return without
// recording. With no active script context nothing happens.
void Refuse(const std::string& text)
{
    // The same test lets code that runs outside a script share these checks.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text.c_str());
}

// A script's display list: its recorded commands, the lists they call, and the renderer it was
// last given to (0: none yet).
struct SList
{
    // Encoded commands, one after the other; their size is what the memory budget is charged for.
    std::string content;
    // Noted by CallList while compiling, since the content is plain bytes that are not parsed
    // again to find nested calls.
    std::unordered_set<GLuint> callees;
    // Compared with the recorder's generation. A value of 0 also tells DeleteLists that there is
    // no definition to remove at the renderer.
    std::uint64_t sentTo = 0;
};

// What one engine's scripts made and hold in one view.
struct SViewState
{
    // Ordered by name, which DeleteLists needs to find the start of a range and GenLists to find
    // the highest name in use.
    std::map<GLuint, SList> lists;
    // Names other than 0 that the script has bound; IsTexture answers from here without asking the
    // renderer.
    std::unordered_set<GLuint> textures;
    GLuint compiling = 0; // the list being compiled, 0 for none
    GLenum compileMode = 0;
    // Kept apart from the entry in lists, so a list under recompilation holds its former content
    // until EndCompiling replaces it.
    SList pending;
    // Client arrays enabled, and what glPushClientAttrib saved of them.
    unsigned arrays = 0;
    // An entry of ~0u means that the push did not save the arrays. ArrayBit uses only the low
    // eight bits, so no real mask can equal it.
    std::vector<unsigned> arrayStack;
};

// Owned by the engine through its user data and deleted in CleanUpEngine. The charged total covers
// list names, finished contents and the content still pending, over all views, and must change
// together with them.
class CEngineState
{
public:
    explicit CEngineState(asIScriptEngine* engine) : m_engine(engine) {}
    // Gives back the whole total in one step, so the lists need not be walked, and then drops the
    // reference on the budget.
    ~CEngineState()
    {
        if (m_budget != nullptr)
        {
            m_budget->Give(m_charged);
            m_budget->Release();
        }
    }
    // A copy would give the same bytes back twice and release a reference it never took.
    CEngineState(const CEngineState&) = delete;
    CEngineState& operator=(const CEngineState&) = delete;

    // Creates an empty state on first use. References into an unordered_map survive later
    // insertions, so SCall can hold the address.
    SViewState& View(std::uint32_t view) { return m_views[view]; }
    std::size_t GetCharged() const { return m_charged; }

    // Takes the bytes from the engine's budget, or raises the budget's exception.
    bool Charge(std::size_t bytes)
    {
        // Looked up on each charge, because the engine's budget can be set or replaced after this
        // state was made.
        CScriptMemoryBudget* budget = GetScriptMemoryBudget(m_engine);
        if (budget != m_budget && budget != nullptr)
        {
            // The engine was given another budget: what is held moves along.
            budget->AddRef();
            // What is already held moves with Charge, not TryCharge: the bytes are in use, so only
            // the new request below can be refused. If 500 bytes are held and 20 are asked for,
            // the new budget takes 500 and is then tried for 20.
            budget->Charge(m_charged);
            if (m_budget != nullptr)
            {
                m_budget->Give(m_charged);
                m_budget->Release();
            }
            m_budget = budget;
        }
        // Without a budget the bytes are only counted, and a budget that appears later takes them
        // over above.
        if (m_budget != nullptr && !m_budget->TryCharge(bytes))
        {
            Refuse(kMemoryBudgetException);
            return false;
        }
        // Raised only after the budget agreed, so a refused charge leaves the total unchanged.
        m_charged += bytes;
        return true;
    }

    void Give(std::size_t bytes)
    {
        // Clamped so that the unsigned total cannot wrap below zero, and so that the budget never
        // gets back more than was charged.
        bytes = std::min(bytes, m_charged);
        m_charged -= bytes;
        if (m_budget != nullptr)
            m_budget->Give(bytes);
    }

    // The list being compiled in the view ends: what it recorded becomes its content.
    void EndCompiling(SViewState& view)
    {
        // Needs a list being compiled: with compiling at 0 the lookup would create an entry named
        // 0, which NewList refuses.
        SList& list = view.lists[view.compiling];
        // Only the old content is given back. The new one was charged command by command in
        // RecordCommand, and the name keeps its charge. Replacing 300 bytes by 120 takes the total
        // up by 120 while compiling and down by 300 here.
        Give(list.content.size());
        list = std::move(view.pending);
        // The renderer may still hold the former definition; 0 makes the next executed call send
        // the new one.
        list.sentTo = 0;
        // A moved-from string has an unspecified value, so pending is reset explicitly.
        view.pending = SList();
        view.compiling = 0;
        view.compileMode = 0;
    }

    // Covers all views of the engine. A list left open is closed as glEndList would, so its
    // content is kept and later drawing does not go on recording into it.
    void CloseLeftOpen()
    {
        for (auto& entry : m_views)
        {
            if (entry.second.compiling != 0)
                EndCompiling(entry.second);
            // The renderer puts the client state a script's drawing changed back after it.
            entry.second.arrays = 0;
            // Saved masks go as well, or a later pop would bring back arrays from drawing that has
            // ended.
            entry.second.arrayStack.clear();
        }
    }

private:
    asIScriptEngine* m_engine;
    std::unordered_map<std::uint32_t, SViewState> m_views;
    CScriptMemoryBudget* m_budget = nullptr; // one reference, the budget charged
    std::size_t m_charged = 0;
};

// AngelScript calls this when the engine is destroyed. With no state set the pointer is null, and
// deleting null does nothing.
void CleanUpEngine(asIScriptEngine* engine)
{
    delete static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType));
}

// One call of a registered function: the calling script's state, the frame that records, and
// what the script made in its view.
struct SCall
{
    // The three pointers are borrowed and may be used only after Find returned true; they are
    // meant for the length of one call.
    CEngineState* engine = nullptr;
    CGLFrameRecorder* recorder = nullptr;
    SViewState* view = nullptr;
};

// False when nothing records (no view draws, or no script called).
bool Find(SCall& call)
{
    call.recorder = GLStream::GetCurrentGLRecorder();
    if (call.recorder == nullptr)
        return false;
    asIScriptContext* context = asGetActiveContext();
    if (context == nullptr || context->GetEngine() == nullptr)
        return false;
    // Null for an engine that AttachOpenGLGuard was not called for.
    call.engine = static_cast<CEngineState*>(context->GetEngine()->GetUserData(kGuardUserDataType));
    if (call.engine == nullptr)
        return false;
    call.view = &call.engine->View(call.recorder->GetView());
    return true;
}

// Room in the frame for `bytes`; false with the script's exception once it is full.
bool FrameHasRoom(SCall& call, std::size_t bytes)
{
    if (call.recorder->HasRoomFor(bytes))
        return true;
    // Ask checks IsFull after recording, and so learns that its query never went into the stream.
    call.recorder->MarkFull();
    Refuse("OpenGL: a frame's drawing holds at most " + std::to_string(CGLFrameRecorder::kMaxFrameBytes) +
           " bytes of commands");
    return false;
}

// A command goes in whole or not at all, so the stream never ends in the middle of one.
void AppendToFrame(SCall& call, const void* command, std::size_t bytes)
{
    if (FrameHasRoom(call, bytes))
        call.recorder->GetStream().Bytes(std::string_view(static_cast<const char*>(command), bytes));
}

// Records a command into the list being compiled (charged), the frame, or both.
void RecordCommand(SCall& call, bool recordable, const void* command, std::size_t bytes)
{
    SViewState& view = *call.view;
    // Commands that OpenGL does not compile into lists, such as client state and queries, pass
    // recordable as false and go straight to the frame even while a list is open.
    if (recordable && view.compiling != 0)
    {
        // Charged before appending: when the budget refuses, the command reaches neither the list
        // nor the frame.
        if (!call.engine->Charge(bytes))
            return;
        view.pending.content.append(static_cast<const char*>(command), bytes);
        // With GL_COMPILE the command is only stored; with GL_COMPILE_AND_EXECUTE it goes on into
        // the frame too.
        if (view.compileMode == GL_COMPILE)
            return;
    }
    AppendToFrame(call, command, bytes);
}

// Callers name the OpenGL function's pointer type, and the argument types are deduced. The command
// is encoded into a writer of its own first, so its size is known before the budget and the frame
// are asked for room.
template <typename Function, typename... Arguments>
void RecordCall(SCall& call, bool recordable, EGLOp op, Arguments... arguments)
{
    CGLStreamWriter command;
    command.Put<Function>(op, arguments...);
    RecordCommand(call, recordable, command.GetBytes().data(), command.GetSize());
}

// A list and those it calls, given to the renderer of this frame where it does not have them.
void GiveListToRenderer(SCall& call, GLuint name, int depth)
{
    // CallList starts at 1, so lists down to the 64th level are given; OpenGL does not execute
    // calls nested deeper than its limit.
    if (depth > kListNesting)
        return;
    const auto found = call.view->lists.find(name);
    if (found == call.view->lists.end() || found->second.sentTo == call.recorder->GetGeneration())
        return;
    SList& list = found->second;
    CGLStreamWriter head;
    head.Op(GLStream::kGLOpDefineList);
    head.Value(name);
    head.Value(static_cast<std::uint32_t>(list.content.size()));
    // Head and content are checked together, because the size in the head announces the bytes that
    // follow and must not stand without them.
    if (!FrameHasRoom(call, head.GetSize() + list.content.size()))
        return;
    call.recorder->GetStream().Bytes(head.GetBytes());
    call.recorder->GetStream().Bytes(list.content);
    // Set before the callees are visited, which ends cycles: if list 1 calls 2 and 2 calls 1, both
    // are sent once and the second visit to 1 returns at the top.
    list.sentTo = call.recorder->GetGeneration();
    for (const GLuint callee : list.callees)
        GiveListToRenderer(call, callee, depth + 1);
}

// Puts the error into the frame's stream, in order with the commands around it. It bypasses
// RecordCommand, so it is not compiled into an open list.
void RaiseError(SCall& call, GLenum error)
{
    CGLStreamWriter command;
    command.Op(GLStream::kGLOpRaiseError);
    command.Value(static_cast<std::uint32_t>(error));
    AppendToFrame(call, command.GetBytes().data(), command.GetSize());
}

// A query answered by the renderer: false (with the script stopped) when it did not answer, or
// answered what OpenGL does not give.
template <typename Function, typename... Arguments>
bool Ask(SCall& call, EGLOp op, const char* name, bool (*plausible)(std::uint32_t), std::uint32_t& answer,
         Arguments... arguments)
{
    RecordCall<Function>(call, false, op, arguments...);
    // The query did not fit and the script already has its exception, so there is no answer to
    // wait for.
    if (call.recorder->IsFull())
        return false;
    if (!call.recorder->Query(answer))
    {
        Refuse(std::string(name) + ": " + call.recorder->GetFailure());
        return false;
    }
    // The answer comes from outside this code, so its range is checked before a script sees it.
    // Callers must ignore the answer when this function returns false.
    if (!plausible(answer))
    {
        // Fail comes first, since the exception text below is read back through GetFailure.
        call.recorder->Fail("the 3D view's renderer answered " + std::string(name) + " with " +
                            std::to_string(answer) + ", which OpenGL does not give");
        Refuse(std::string(name) + ": " + call.recorder->GetFailure());
        return false;
    }
    return true;
}

// Whether a copy's area lies within what the view's surface could give (its sides rounded up to
// a power of two, the texture a view is copied into, and a border around it).
bool CopyAreaFits(SCall& call, const char* function, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)
{
    // Counted in 64 bits, so that doubling cannot overflow for sides above 2^30. A side of 800
    // gives 1024, 1024 stays 1024, and 0 or less gives 0.
    const auto extent = [](int side) -> std::int64_t
    {
        std::int64_t power = 1;
        while (power < side)
            power *= 2;
        return side <= 0 ? 0 : power;
    };
    const std::int64_t w = extent(call.recorder->GetWidth());
    const std::int64_t h = extent(call.recorder->GetHeight());
    const std::int64_t edge = border == 1 ? 2 : 0;
    // For an 800 x 600 surface both extents are 1024: without a border a copy may be up to 1024
    // wide and start anywhere from -1024 to 1024, and with border 1 it may be 1026 wide. Negative
    // sizes pass this test and are left to OpenGL.
    const bool fits = width <= w + edge && height <= h + edge && std::int64_t{x} >= -w && std::int64_t{x} <= w &&
                      std::int64_t{y} >= -h && std::int64_t{y} <= h;
    if (!fits)
        Refuse(std::string(function) + ": " + std::to_string(width) + " x " + std::to_string(height) + " at " +
               std::to_string(x) + ", " + std::to_string(y) + " reaches beyond the " +
               std::to_string(call.recorder->GetWidth()) + " x " + std::to_string(call.recorder->GetHeight()) +
               " surface");
    return fits;
}

// Tests target, level and area in that order, and the first failure stops the script. The 1D
// functions pass a height of 1, and the sub-image functions, which have no border, pass 0.
bool MayCopyIntoTexture(SCall& call, const char* function, GLenum target, GLenum wanted, GLint level, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint border)
{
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
    return CopyAreaFits(call, function, x, y, width, height, border);
}

// Mesa walks a mesh with "i <= i2; ++i": an end at the largest integer never ends the walk.
bool MeshFits(const char* function, std::int64_t points, std::initializer_list<GLint> indices)
{
    // 2^30 lies far enough below the largest GLint that a loop counter can step past the end. The
    // limit holds for the start indices too, and for negative values.
    constexpr GLint kLargestIndex = 1 << 30;
    if (points > Limits::kMaxMeshPoints)
    {
        Refuse(std::string(function) + ": " + std::to_string(points) + " points, more than " +
               std::to_string(Limits::kMaxMeshPoints) + " in one call");
        return false;
    }
    for (const GLint index : indices)
        if (index < -kLargestIndex || index > kLargestIndex)
        {
            Refuse(std::string(function) + ": grid index " + std::to_string(index) + " beyond " +
                   std::to_string(kLargestIndex));
            return false;
        }
    return true;
}

// Gives each array its own bit in SViewState::arrays. An unknown array gives 0 and leaves the mask
// alone, while the command is still recorded for OpenGL to judge.
unsigned ArrayBit(GLenum array)
{
    switch (array)
    {
    case GL_VERTEX_ARRAY: return 1u << 0;
    case GL_NORMAL_ARRAY: return 1u << 1;
    case GL_COLOR_ARRAY: return 1u << 2;
    case GL_INDEX_ARRAY: return 1u << 3;
    case GL_TEXTURE_COORD_ARRAY: return 1u << 4;
    case GL_EDGE_FLAG_ARRAY: return 1u << 5;
    case 0x8457: return 1u << 6; // fog coordinates
    case 0x845E: return 1u << 7; // secondary colours
    default: return 0;
    }
}

// Uses the local mask, so a draw call needs no answer from the renderer. Drawing with an enabled
// array would make OpenGL read through a pointer the script never set.
bool NoClientArrayEnabled(SCall& call, const char* function)
{
    if (call.view->arrays == 0)
        return true;
    Refuse(std::string(function) + ": a client array is enabled, and a script gives none");
    return false;
}

} // namespace OpenGLGuardState

void AttachOpenGLGuard(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    // A second call keeps the existing state; replacing it would lose the lists and their charges.
    if (engine == nullptr || engine->GetUserData(kGuardUserDataType) != nullptr)
        return;
    engine->SetEngineUserDataCleanupCallback(CleanUpEngine, kGuardUserDataType);
    engine->SetUserData(new CEngineState(engine), kGuardUserDataType);
}

// Does nothing for a null engine or one without the guard's state.
void CloseOpenGLLeftOpen(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    auto* state = engine != nullptr ? static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType)) : nullptr;
    if (state != nullptr)
        state->CloseLeftOpen();
}

// Counts the bytes held even while the engine has no budget; 0 for an engine without the guard's
// state.
std::size_t GetOpenGLChargedBytes(asIScriptEngine* engine)
{
    using namespace OpenGLGuardState;
    auto* state = engine != nullptr ? static_cast<CEngineState*>(engine->GetUserData(kGuardUserDataType)) : nullptr;
    return state != nullptr ? state->GetCharged() : 0;
}

namespace OpenGLGuarded
{

using namespace OpenGLGuardState;

// The way in for commands that need no check of their own here; they arrive already encoded.
void Record(bool recordable, const void* command, std::size_t bytes)
{
    SCall call;
    if (Find(call))
        RecordCommand(call, recordable, command, bytes);
}

// False without an exception when nothing records, and with one when the frame is full.
bool MayRecord(std::size_t bytes)
{
    SCall call;
    return Find(call) && FrameHasRoom(call, bytes);
}

void ArrayElement(GLint i)
{
    SCall call;
    if (Find(call) && NoClientArrayEnabled(call, "glArrayElement"))
        RecordCall<decltype(&glArrayElement)>(call, true, GLStream::kGLOp_glArrayElement, i);
}

void DrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // Only the upper bound is tested; a negative count goes on to OpenGL, which reports it as an
    // invalid value.
    if (count > Limits::kMaxDrawCount)
    {
        Refuse("glDrawArrays: more than " + std::to_string(Limits::kMaxDrawCount) + " vertices in one call");
        return;
    }
    SCall call;
    if (Find(call) && NoClientArrayEnabled(call, "glDrawArrays"))
        RecordCall<decltype(&glDrawArrays)>(call, true, GLStream::kGLOp_glDrawArrays, mode, first, count);
}

void BindTexture(GLenum target, GLuint texture)
{
    if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D)
    {
        Refuse("glBindTexture: the target is neither GL_TEXTURE_1D nor GL_TEXTURE_2D");
        return;
    }
    SCall call;
    if (!Find(call))
        return;
    // Name 0 is OpenGL's default texture and not a texture object, so it is left out.
    if (texture != 0)
        call.view->textures.insert(texture);
    RecordCall<decltype(&glBindTexture)>(call, true, GLStream::kGLOp_glBindTexture, target, texture);
}

GLboolean IsTexture(GLuint texture)
{
    SCall call;
    return Find(call) && texture != 0 && call.view->textures.count(texture) != 0 ? GL_TRUE : GL_FALSE;
}

void CallList(GLuint list)
{
    SCall call;
    if (!Find(call))
        return;
    SViewState& view = *call.view;
    const bool executes = view.compiling == 0 || view.compileMode == GL_COMPILE_AND_EXECUTE;
    // Noted in both compile modes, so that a later call of the outer list can bring the inner ones
    // along.
    if (view.compiling != 0)
        view.pending.callees.insert(list);
    // Definitions must stand in the stream before the call that uses them. A list that is only
    // compiled sends nothing now.
    if (executes)
        GiveListToRenderer(call, list, 1);
    RecordCall<decltype(&glCallList)>(call, true, GLStream::kGLOp_glCallList, list);
}

void CopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)
{
    SCall call;
    if (Find(call) && CopyAreaFits(call, "glCopyPixels", x, y, width, height, 0))
        RecordCall<decltype(&glCopyPixels)>(call, true, GLStream::kGLOp_glCopyPixels, x, y, width, height, type);
}

void CopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border)
{
    SCall call;
    if (Find(call) && MayCopyIntoTexture(call, "glCopyTexImage1D", target, GL_TEXTURE_1D, level, x, y, width, 1, border))
        RecordCall<decltype(&glCopyTexImage1D)>(call, true, GLStream::kGLOp_glCopyTexImage1D, target, level,
                                                internalformat, x, y, width, border);
}

void CopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                    GLsizei height, GLint border)
{
    SCall call;
    if (Find(call) &&
        MayCopyIntoTexture(call, "glCopyTexImage2D", target, GL_TEXTURE_2D, level, x, y, width, height, border))
        RecordCall<decltype(&glCopyTexImage2D)>(call, true, GLStream::kGLOp_glCopyTexImage2D, target, level,
                                                internalformat, x, y, width, height, border);
}

void CopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)
{
    SCall call;
    if (Find(call) && MayCopyIntoTexture(call, "glCopyTexSubImage1D", target, GL_TEXTURE_1D, level, x, y, width, 1, 0))
        RecordCall<decltype(&glCopyTexSubImage1D)>(call, true, GLStream::kGLOp_glCopyTexSubImage1D, target, level,
                                                   xoffset, x, y, width);
}

void CopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                       GLsizei height)
{
    SCall call;
    if (Find(call) &&
        MayCopyIntoTexture(call, "glCopyTexSubImage2D", target, GL_TEXTURE_2D, level, x, y, width, height, 0))
        RecordCall<decltype(&glCopyTexSubImage2D)>(call, true, GLStream::kGLOp_glCopyTexSubImage2D, target, level,
                                                   xoffset, yoffset, x, y, width, height);
}

void DeleteLists(GLuint list, GLsizei range)
{
    SCall call;
    if (!Find(call))
        return;
    if (range < 0)
    {
        RaiseError(call, GL_INVALID_VALUE);
        return;
    }
    SViewState& view = *call.view;
    // Only the script's lists, one by one: a range is not walked name by name.
    const std::uint64_t end = std::uint64_t{list} + static_cast<std::uint64_t>(range);
    // Starts at the first existing name in the range. With lists 3, 5 and 9, a call with list 4
    // and range 5 has its end at 9 and deletes only 5. The end is a 64-bit sum, so it cannot wrap
    // for names near the top.
    for (auto at = view.lists.lower_bound(list); at != view.lists.end() && at->first < end;)
    {
        // Erasing the open list would make EndCompiling create it anew without the charge for its
        // name.
        if (at->first == view.compiling)
        {
            ++at;
            continue;
        }
        // A list that was not sent since it was last compiled needs no delete command.
        if (at->second.sentTo != 0)
        {
            CGLStreamWriter command;
            command.Op(GLStream::kGLOpDeleteList);
            command.Value(at->first);
            AppendToFrame(call, command.GetBytes().data(), command.GetSize());
        }
        // Read before the erase below, which destroys the entry. The name's share was charged in
        // GenLists or NewList.
        call.engine->Give(at->second.content.size() + Limits::kNameBytes);
        at = view.lists.erase(at);
    }
}

GLuint GenLists(GLsizei range)
{
    SCall call;
    if (!Find(call))
        return 0;
    // A range of 0 is no error in OpenGL and simply yields no name.
    if (range <= 0)
    {
        if (range < 0)
            RaiseError(call, GL_INVALID_VALUE);
        return 0;
    }
    SViewState& view = *call.view;
    // Added in 64 bits, since the count plus a range near the largest integer would overflow an
    // int.
    if (static_cast<std::int64_t>(view.lists.size()) + range > Limits::kMaxLists)
    {
        Refuse("glGenLists: a script makes at most " + std::to_string(Limits::kMaxLists) + " lists");
        return 0;
    }
    // After the highest name in use, as OpenGL gives them while there is room there.
    const std::uint64_t base = view.lists.empty() ? 1 : std::uint64_t{view.lists.rbegin()->first} + 1;
    // Tests the last name of the block. With 7 as the highest name in use, a range of 3 gives 8, 9
    // and 10; with 0xFFFFFFFF in use nothing is left.
    if (base + static_cast<std::uint64_t>(range) - 1 > 0xFFFFFFFFu)
    {
        RaiseError(call, GL_OUT_OF_MEMORY);
        return 0;
    }
    // The whole block is charged before any name is entered, so a refusal leaves no names behind.
    if (!call.engine->Charge(static_cast<std::size_t>(range) * Limits::kNameBytes))
        return 0;
    // Each name gets an empty list at once, which reserves it and makes IsList true for it.
    for (GLsizei n = 0; n < range; ++n)
        view.lists.emplace(static_cast<GLuint>(base + static_cast<std::uint64_t>(n)), SList());
    return static_cast<GLuint>(base);
}

GLboolean IsList(GLuint list)
{
    SCall call;
    return Find(call) && call.view->lists.count(list) != 0 ? GL_TRUE : GL_FALSE;
}

void NewList(GLuint list, GLenum mode)
{
    SCall call;
    if (!Find(call))
        return;
    SViewState& view = *call.view;
    if (list == 0)
        return RaiseError(call, GL_INVALID_VALUE);
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE)
        return RaiseError(call, GL_INVALID_ENUM);
    if (view.compiling != 0)
        return RaiseError(call, GL_INVALID_OPERATION);
    // A new name is entered and charged here, so EndCompiling finds its entry and has only content
    // to settle. An existing list keeps its name charge and, for now, its content.
    if (view.lists.count(list) == 0)
    {
        if (static_cast<int>(view.lists.size()) >= Limits::kMaxLists)
        {
            Refuse("glNewList: a script makes at most " + std::to_string(Limits::kMaxLists) + " lists");
            return;
        }
        if (!call.engine->Charge(Limits::kNameBytes))
            return;
        view.lists.emplace(list, SList());
    }
    // Set only after all checks have passed, so a refused call opens no list.
    view.compiling = list;
    view.compileMode = mode;
    view.pending = SList();
}

void EndList()
{
    SCall call;
    if (!Find(call))
        return;
    if (call.view->compiling == 0)
        return RaiseError(call, GL_INVALID_OPERATION);
    call.engine->EndCompiling(*call.view);
}

void EvalMesh1(GLenum mode, GLint i1, GLint i2)
{
    // Widened before subtracting, as the difference of two GLint values can overflow. Indices 0 to
    // 10 make 11 points, and an end before the start makes 0.
    const std::int64_t points = std::max<std::int64_t>(std::int64_t{i2} - i1 + 1, 0);
    SCall call;
    if (MeshFits("glEvalMesh1", points, {i1, i2}) && Find(call))
        RecordCall<decltype(&glEvalMesh1)>(call, true, GLStream::kGLOp_glEvalMesh1, mode, i1, i2);
}

void EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)
{
    // Indices 0 to 4 by 0 to 9 make 5 columns and 10 rows, so 50 points.
    const std::int64_t columns = std::max<std::int64_t>(std::int64_t{i2} - i1 + 1, 0);
    const std::int64_t rows = std::max<std::int64_t>(std::int64_t{j2} - j1 + 1, 0);
    // Each side is below 2^32, and one of them past the limit is enough.
    const std::int64_t points =
        columns > Limits::kMaxMeshPoints || rows > Limits::kMaxMeshPoints ? std::max(columns, rows) : columns * rows;
    SCall call;
    if (MeshFits("glEvalMesh2", points, {i1, i2, j1, j2}) && Find(call))
        RecordCall<decltype(&glEvalMesh2)>(call, true, GLStream::kGLOp_glEvalMesh2, mode, i1, i2, j1, j2);
}

void EnableClientState(GLenum array)
{
    SCall call;
    if (!Find(call))
        return;
    // The mask changes at once, even while a list is compiled, because OpenGL executes client
    // state calls immediately and does not compile them.
    call.view->arrays |= ArrayBit(array);
    RecordCall<decltype(&glEnableClientState)>(call, false, GLStream::kGLOp_glEnableClientState, array);
}

void DisableClientState(GLenum array)
{
    SCall call;
    if (!Find(call))
        return;
    call.view->arrays &= ~ArrayBit(array);
    RecordCall<decltype(&glDisableClientState)>(call, false, GLStream::kGLOp_glDisableClientState, array);
}

void PushClientAttrib(GLbitfield mask)
{
    SCall call;
    if (!Find(call))
        return;
    // The arrays' state is saved only with its bit; a pop of another kind leaves them as they are.
    if (call.view->arrayStack.size() < kClientStackDepth)
        call.view->arrayStack.push_back((mask & GL_CLIENT_VERTEX_ARRAY_BIT) != 0 ? call.view->arrays : ~0u);
    RecordCall<decltype(&glPushClientAttrib)>(call, false, GLStream::kGLOp_glPushClientAttrib, mask);
}

void PopClientAttrib()
{
    SCall call;
    if (!Find(call))
        return;
    // With nothing saved the mask stays as it is, and the pop is still recorded so that OpenGL can
    // report the underflow.
    if (!call.view->arrayStack.empty())
    {
        if (call.view->arrayStack.back() != ~0u)
            call.view->arrays = call.view->arrayStack.back();
        call.view->arrayStack.pop_back();
    }
    RecordCall<decltype(&glPopClientAttrib)>(call, false, GLStream::kGLOp_glPopClientAttrib);
}

// Waits for the renderer's answer. GL_NO_ERROR is also returned when nothing records or the query
// failed; in the latter case the script has been stopped with an exception.
GLenum GetError()
{
    SCall call;
    std::uint32_t answer = 0;
    const auto plausible = [](std::uint32_t error)
    { return error == GL_NO_ERROR || (error >= GL_INVALID_ENUM && error <= 0x0507); };
    if (!Find(call) || !Ask<decltype(&glGetError)>(call, GLStream::kGLOp_glGetError, "glGetError", plausible, answer))
        return GL_NO_ERROR;
    return answer;
}

GLboolean IsEnabled(GLenum cap)
{
    SCall call;
    std::uint32_t answer = 0;
    // OpenGL answers GL_FALSE or GL_TRUE, so anything above 1 is rejected and the cast to
    // GLboolean loses nothing.
    const auto plausible = [](std::uint32_t value) { return value <= 1; };
    if (!Find(call) ||
        !Ask<decltype(&glIsEnabled)>(call, GLStream::kGLOp_glIsEnabled, "glIsEnabled", plausible, answer, cap))
        return GL_FALSE;
    return static_cast<GLboolean>(answer);
}

GLint RenderMode(GLenum mode)
{
    SCall call;
    std::uint32_t answer = 0;
    // A script gives no selection or feedback buffer: there is nothing to count but an overflow.
    const auto plausible = [](std::uint32_t value)
    { return static_cast<std::int32_t>(value) >= -1 && static_cast<std::int32_t>(value) <= 0; };
    if (!Find(call) ||
        !Ask<decltype(&glRenderMode)>(call, GLStream::kGLOp_glRenderMode, "glRenderMode", plausible, answer, mode))
        return 0;
    // The answer travels as unsigned: 0xFFFFFFFF becomes -1 here, OpenGL's sign that a buffer
    // overflowed.
    return static_cast<GLint>(answer);
}

} // namespace OpenGLGuarded

} // namespace Velto::AngelScriptEngine
