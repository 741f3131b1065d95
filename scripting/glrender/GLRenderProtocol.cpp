#include "scripting/glrender/GLRenderProtocol.h"

#include "scripting/glrender/GLCommandStream.h"

#include <iterator>

namespace Velto::GLStream
{

void AppendText(std::string& message, std::string_view text)
{
    CGLStreamWriter writer;
    writer.Value(static_cast<std::uint32_t>(text.size()));
    message += writer.GetBytes();
    message.append(text.data(), text.size());
}

namespace
{

template <typename Function>
struct TSkip;

template <typename Result, typename... Parameters>
struct TSkip<Result (*)(Parameters...)>
{
    static bool Arguments(CGLStreamReader& reader)
    {
        bool ok = true;
        ((ok = ok && Skip<Parameters>(reader)), ...);
        return ok;
    }
    template <typename T>
    static bool Skip(CGLStreamReader& reader)
    {
        T value{};
        return reader.Value(value);
    }
};

bool SkipValues(CGLStreamReader& reader, std::size_t count, std::size_t size)
{
    std::string_view skipped;
    return reader.Bytes(count * size, skipped);
}

} // namespace

bool SkipArguments(CGLStreamReader& reader, std::uint16_t op)
{
    switch (op)
    {
#define TESSELLAR_GL_SKIP(name, declaration) \
    case kGLOp_##name: return TSkip<decltype(&name)>::Arguments(reader);
        TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_SKIP)
#undef TESSELLAR_GL_SKIP
    case kGLOpLightfv:
    case kGLOpLightiv:
    case kGLOpMaterialfv:
    case kGLOpMaterialiv: return SkipValues(reader, 6, 4);
    case kGLOpMultMatrixd:
    case kGLOpLoadMatrixd: return SkipValues(reader, 16, 8);
    case kGLOpScriptBegin:
    case kGLOpScriptEnd: return true;
    case kGLOpDefineList:
    {
        std::uint32_t name = 0;
        std::uint32_t length = 0;
        return reader.Value(name) && reader.Value(length) && SkipValues(reader, length, 1);
    }
    case kGLOpDeleteList:
    case kGLOpRaiseError: return SkipValues(reader, 1, 4);
    default: return false;
    }
}

const char* OpName(std::uint16_t op)
{
    static const char* const kNames[] = {
#define TESSELLAR_GL_OP_NAME(name, declaration) #name,
        TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_OP_NAME)
#undef TESSELLAR_GL_OP_NAME
        "glLightfv",   "glLightiv",      "glMaterialfv",  "glMaterialiv", "glMultMatrixd", "glLoadMatrixd",
        "script begin", "script end",    "list content",  "list deleted", "error raised"};
    static_assert(std::size(kNames) == kGLOpCount);
    return op < kGLOpCount ? kNames[op] : "?";
}

} // namespace Velto::GLStream
