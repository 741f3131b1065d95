/*
 * Gives AngelScript scripts the OpenGL 1.1 constants and functions, without calling OpenGL here:
 * the GL functions are named only for their types. RegisterOpenGL walks two tables, one of
 * constants and one of functions, and registers each row with the engine. A script's call then
 * lands in a generated recorder, which packs an op and its arguments into bytes for
 * OpenGLGuarded::Record, or in a function of OpenGLGuarded that handles it instead. Light and
 * material calls take script arrays, whose length is checked before they are recorded in the same
 * way.
 */
#include "scripting/opengl/OpenGLModule.h"

#include "scripting/opengl/OpenGLModuleGuard.h"
#include "scripting/containers/ScriptArray.h"
#include "scripting/glrender/GLCommandStream.h"

#include <GL/gl.h>
#include <angelscript.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace Velto::AngelScriptEngine
{

using namespace AngelScript;

namespace
{

// One constant as scripts see it. The rows live in a static table because the engine is given the
// address of each value, not a copy, and reads it for as long as scripts can use the constant.
struct SConstant
{
    const char* name;
    // Registered by address as a script uint, so it has to stay exactly 32 bits wide.
    std::uint32_t value;
    // Chooses the script type of the declaration, GLbitfield when true and GLenum when false. Both
    // are typedefs of uint, so the choice changes how the constant is declared and not how a
    // script may combine it with others.
    bool bitfield;
};

// One function scripts can call, with the recorder made for it. The row is a default:
// RegisterOpenGL swaps the recorder for an entry of kOverrides when the names agree.
struct SFunction
{
    // The AngelScript signature. It uses the GL type names, so the typedefs have to be registered
    // before it can be parsed.
    const char* declaration;
    asSFuncPtr function;
    // The bare C name, there only to be matched against kOverrides; the engine takes the script's
    // name from the declaration.
    const char* name;
};

// A function whose arguments need no check is recorded as it is, into the frame of the view that
// draws or the list being compiled (OpenGLModuleGuard.h). `Recordable` is false for the functions
// OpenGL runs at once even while it compiles a list.
template <typename Function, GLStream::EGLOp Op, bool Recordable>
struct TRecordedCall;

// Takes a GL function's type apart to get its result and arguments, so that one template yields a
// recorder with the same signature for each function. The op is a template argument as well: two
// functions of the same type, such as glFlush and glFinish, would otherwise share one recorder and
// could not be told apart in the stream.
template <typename Result, typename... Arguments, GLStream::EGLOp Op, bool Recordable>
struct TRecordedCall<Result (*)(Arguments...), Op, Recordable>
{
    // The engine calls this in place of the GL function, with the arguments the script gave. It
    // has to be static, as it is registered as a plain C function and gets no object.
    static Result Call(Arguments... arguments)
    {
        // On the stack: the command is a few bytes, and a thread's storage of its own would grow
        // every thread's, the audio thread's too.
        char command[sizeof(std::uint16_t) + (sizeof(GLStream::TStored<Arguments>) + ... + 0)];
        // Counts the bytes written; once every argument is in, it equals the size of the array.
        std::size_t at = 0;
        // Appends a value at its own width with no padding. The copy goes through memcpy because
        // the values are not aligned: the first argument starts at offset 2, right behind the op.
        const auto put = [&](auto value)
        {
            std::memcpy(command + at, &value, sizeof value);
            at += sizeof value;
        };
        // The op is narrowed to 16 bits whatever the width of its enum, and each argument is cast
        // to its stored type, so that the bytes written add up to the size computed above. The
        // fold keeps the order of the parameters, which whoever reads the stream depends on. A
        // function without arguments, such as glFlush, makes a command of 2 bytes.
        put(static_cast<std::uint16_t>(Op));
        (put(static_cast<GLStream::TStored<Arguments>>(arguments)), ...);
        // Recordable tells whether the command may go into a list that is being compiled. The
        // array lives only until this function returns.
        OpenGLGuarded::Record(Recordable, command, at);
        // Nothing waits for an answer from OpenGL: a function with a result gives its zero value,
        // and for void this is an empty return. A function whose result scripts rely on therefore
        // needs an entry in kOverrides, as glGetError, glIsEnabled and glGenLists have.
        return Result();
    }
};

// Builds the recorder from the function's name: decltype gives its signature and the pasted kGLOp_
// name its op. The inner parentheses are needed, since the commas between the template arguments
// would otherwise split the argument of asFUNCTION.
#define GL_RECORD(function) asFUNCTION((TRecordedCall<decltype(&function), GLStream::kGLOp_##function, true>::Call))
// The same recorder with Recordable false, for commands that must not end up in a list being
// compiled.
#define GL_RECORD_NOW(function) \
    asFUNCTION((TRecordedCall<decltype(&function), GLStream::kGLOp_##function, false>::Call))

// The OpenGL 1.1 constants in the order of its header, then the extension names and the two 1.0
// aliases; then the functions that take and return plain values, alphabetically.
const SConstant kConstants[] = {
    {"GL_VERSION_1_1", 1u, false},
    {"GL_FALSE", 0u, false},
    {"GL_TRUE", 1u, false},
    {"GL_BYTE", 0x1400u, false},
    {"GL_UNSIGNED_BYTE", 0x1401u, false},
    {"GL_SHORT", 0x1402u, false},
    {"GL_UNSIGNED_SHORT", 0x1403u, false},
    {"GL_INT", 0x1404u, false},
    {"GL_UNSIGNED_INT", 0x1405u, false},
    {"GL_FLOAT", 0x1406u, false},
    {"GL_2_BYTES", 0x1407u, false},
    {"GL_3_BYTES", 0x1408u, false},
    {"GL_4_BYTES", 0x1409u, false},
    {"GL_DOUBLE", 0x140Au, false},
    {"GL_POINTS", 0x0000u, false},
    {"GL_LINES", 0x0001u, false},
    {"GL_LINE_LOOP", 0x0002u, false},
    {"GL_LINE_STRIP", 0x0003u, false},
    {"GL_TRIANGLES", 0x0004u, false},
    {"GL_TRIANGLE_STRIP", 0x0005u, false},
    {"GL_TRIANGLE_FAN", 0x0006u, false},
    {"GL_QUADS", 0x0007u, false},
    {"GL_QUAD_STRIP", 0x0008u, false},
    {"GL_POLYGON", 0x0009u, false},
    {"GL_VERTEX_ARRAY", 0x8074u, false},
    {"GL_NORMAL_ARRAY", 0x8075u, false},
    {"GL_COLOR_ARRAY", 0x8076u, false},
    {"GL_INDEX_ARRAY", 0x8077u, false},
    {"GL_TEXTURE_COORD_ARRAY", 0x8078u, false},
    {"GL_EDGE_FLAG_ARRAY", 0x8079u, false},
    {"GL_VERTEX_ARRAY_SIZE", 0x807Au, false},
    {"GL_VERTEX_ARRAY_TYPE", 0x807Bu, false},
    {"GL_VERTEX_ARRAY_STRIDE", 0x807Cu, false},
    {"GL_NORMAL_ARRAY_TYPE", 0x807Eu, false},
    {"GL_NORMAL_ARRAY_STRIDE", 0x807Fu, false},
    {"GL_COLOR_ARRAY_SIZE", 0x8081u, false},
    {"GL_COLOR_ARRAY_TYPE", 0x8082u, false},
    {"GL_COLOR_ARRAY_STRIDE", 0x8083u, false},
    {"GL_INDEX_ARRAY_TYPE", 0x8085u, false},
    {"GL_INDEX_ARRAY_STRIDE", 0x8086u, false},
    {"GL_TEXTURE_COORD_ARRAY_SIZE", 0x8088u, false},
    {"GL_TEXTURE_COORD_ARRAY_TYPE", 0x8089u, false},
    {"GL_TEXTURE_COORD_ARRAY_STRIDE", 0x808Au, false},
    {"GL_EDGE_FLAG_ARRAY_STRIDE", 0x808Cu, false},
    {"GL_VERTEX_ARRAY_POINTER", 0x808Eu, false},
    {"GL_NORMAL_ARRAY_POINTER", 0x808Fu, false},
    {"GL_COLOR_ARRAY_POINTER", 0x8090u, false},
    {"GL_INDEX_ARRAY_POINTER", 0x8091u, false},
    {"GL_TEXTURE_COORD_ARRAY_POINTER", 0x8092u, false},
    {"GL_EDGE_FLAG_ARRAY_POINTER", 0x8093u, false},
    {"GL_V2F", 0x2A20u, false},
    {"GL_V3F", 0x2A21u, false},
    {"GL_C4UB_V2F", 0x2A22u, false},
    {"GL_C4UB_V3F", 0x2A23u, false},
    {"GL_C3F_V3F", 0x2A24u, false},
    {"GL_N3F_V3F", 0x2A25u, false},
    {"GL_C4F_N3F_V3F", 0x2A26u, false},
    {"GL_T2F_V3F", 0x2A27u, false},
    {"GL_T4F_V4F", 0x2A28u, false},
    {"GL_T2F_C4UB_V3F", 0x2A29u, false},
    {"GL_T2F_C3F_V3F", 0x2A2Au, false},
    {"GL_T2F_N3F_V3F", 0x2A2Bu, false},
    {"GL_T2F_C4F_N3F_V3F", 0x2A2Cu, false},
    {"GL_T4F_C4F_N3F_V4F", 0x2A2Du, false},
    {"GL_MATRIX_MODE", 0x0BA0u, false},
    {"GL_MODELVIEW", 0x1700u, false},
    {"GL_PROJECTION", 0x1701u, false},
    {"GL_TEXTURE", 0x1702u, false},
    {"GL_POINT_SMOOTH", 0x0B10u, false},
    {"GL_POINT_SIZE", 0x0B11u, false},
    {"GL_POINT_SIZE_GRANULARITY", 0x0B13u, false},
    {"GL_POINT_SIZE_RANGE", 0x0B12u, false},
    {"GL_LINE_SMOOTH", 0x0B20u, false},
    {"GL_LINE_STIPPLE", 0x0B24u, false},
    {"GL_LINE_STIPPLE_PATTERN", 0x0B25u, false},
    {"GL_LINE_STIPPLE_REPEAT", 0x0B26u, false},
    {"GL_LINE_WIDTH", 0x0B21u, false},
    {"GL_LINE_WIDTH_GRANULARITY", 0x0B23u, false},
    {"GL_LINE_WIDTH_RANGE", 0x0B22u, false},
    {"GL_POINT", 0x1B00u, false},
    {"GL_LINE", 0x1B01u, false},
    {"GL_FILL", 0x1B02u, false},
    {"GL_CW", 0x0900u, false},
    {"GL_CCW", 0x0901u, false},
    {"GL_FRONT", 0x0404u, false},
    {"GL_BACK", 0x0405u, false},
    {"GL_POLYGON_MODE", 0x0B40u, false},
    {"GL_POLYGON_SMOOTH", 0x0B41u, false},
    {"GL_POLYGON_STIPPLE", 0x0B42u, false},
    {"GL_EDGE_FLAG", 0x0B43u, false},
    {"GL_CULL_FACE", 0x0B44u, false},
    {"GL_CULL_FACE_MODE", 0x0B45u, false},
    {"GL_FRONT_FACE", 0x0B46u, false},
    {"GL_POLYGON_OFFSET_FACTOR", 0x8038u, false},
    {"GL_POLYGON_OFFSET_UNITS", 0x2A00u, false},
    {"GL_POLYGON_OFFSET_POINT", 0x2A01u, false},
    {"GL_POLYGON_OFFSET_LINE", 0x2A02u, false},
    {"GL_POLYGON_OFFSET_FILL", 0x8037u, false},
    {"GL_COMPILE", 0x1300u, false},
    {"GL_COMPILE_AND_EXECUTE", 0x1301u, false},
    {"GL_LIST_BASE", 0x0B32u, false},
    {"GL_LIST_INDEX", 0x0B33u, false},
    {"GL_LIST_MODE", 0x0B30u, false},
    {"GL_NEVER", 0x0200u, false},
    {"GL_LESS", 0x0201u, false},
    {"GL_EQUAL", 0x0202u, false},
    {"GL_LEQUAL", 0x0203u, false},
    {"GL_GREATER", 0x0204u, false},
    {"GL_NOTEQUAL", 0x0205u, false},
    {"GL_GEQUAL", 0x0206u, false},
    {"GL_ALWAYS", 0x0207u, false},
    {"GL_DEPTH_TEST", 0x0B71u, false},
    {"GL_DEPTH_BITS", 0x0D56u, false},
    {"GL_DEPTH_CLEAR_VALUE", 0x0B73u, false},
    {"GL_DEPTH_FUNC", 0x0B74u, false},
    {"GL_DEPTH_RANGE", 0x0B70u, false},
    {"GL_DEPTH_WRITEMASK", 0x0B72u, false},
    {"GL_DEPTH_COMPONENT", 0x1902u, false},
    {"GL_LIGHTING", 0x0B50u, false},
    {"GL_LIGHT0", 0x4000u, false},
    {"GL_LIGHT1", 0x4001u, false},
    {"GL_LIGHT2", 0x4002u, false},
    {"GL_LIGHT3", 0x4003u, false},
    {"GL_LIGHT4", 0x4004u, false},
    {"GL_LIGHT5", 0x4005u, false},
    {"GL_LIGHT6", 0x4006u, false},
    {"GL_LIGHT7", 0x4007u, false},
    {"GL_SPOT_EXPONENT", 0x1205u, false},
    {"GL_SPOT_CUTOFF", 0x1206u, false},
    {"GL_CONSTANT_ATTENUATION", 0x1207u, false},
    {"GL_LINEAR_ATTENUATION", 0x1208u, false},
    {"GL_QUADRATIC_ATTENUATION", 0x1209u, false},
    {"GL_AMBIENT", 0x1200u, false},
    {"GL_DIFFUSE", 0x1201u, false},
    {"GL_SPECULAR", 0x1202u, false},
    {"GL_SHININESS", 0x1601u, false},
    {"GL_EMISSION", 0x1600u, false},
    {"GL_POSITION", 0x1203u, false},
    {"GL_SPOT_DIRECTION", 0x1204u, false},
    {"GL_AMBIENT_AND_DIFFUSE", 0x1602u, false},
    {"GL_COLOR_INDEXES", 0x1603u, false},
    {"GL_LIGHT_MODEL_TWO_SIDE", 0x0B52u, false},
    {"GL_LIGHT_MODEL_LOCAL_VIEWER", 0x0B51u, false},
    {"GL_LIGHT_MODEL_AMBIENT", 0x0B53u, false},
    {"GL_FRONT_AND_BACK", 0x0408u, false},
    {"GL_SHADE_MODEL", 0x0B54u, false},
    {"GL_FLAT", 0x1D00u, false},
    {"GL_SMOOTH", 0x1D01u, false},
    {"GL_COLOR_MATERIAL", 0x0B57u, false},
    {"GL_COLOR_MATERIAL_FACE", 0x0B55u, false},
    {"GL_COLOR_MATERIAL_PARAMETER", 0x0B56u, false},
    {"GL_NORMALIZE", 0x0BA1u, false},
    {"GL_CLIP_PLANE0", 0x3000u, false},
    {"GL_CLIP_PLANE1", 0x3001u, false},
    {"GL_CLIP_PLANE2", 0x3002u, false},
    {"GL_CLIP_PLANE3", 0x3003u, false},
    {"GL_CLIP_PLANE4", 0x3004u, false},
    {"GL_CLIP_PLANE5", 0x3005u, false},
    {"GL_ACCUM_RED_BITS", 0x0D58u, false},
    {"GL_ACCUM_GREEN_BITS", 0x0D59u, false},
    {"GL_ACCUM_BLUE_BITS", 0x0D5Au, false},
    {"GL_ACCUM_ALPHA_BITS", 0x0D5Bu, false},
    {"GL_ACCUM_CLEAR_VALUE", 0x0B80u, false},
    {"GL_ACCUM", 0x0100u, false},
    {"GL_ADD", 0x0104u, false},
    {"GL_LOAD", 0x0101u, false},
    {"GL_MULT", 0x0103u, false},
    {"GL_RETURN", 0x0102u, false},
    {"GL_ALPHA_TEST", 0x0BC0u, false},
    {"GL_ALPHA_TEST_REF", 0x0BC2u, false},
    {"GL_ALPHA_TEST_FUNC", 0x0BC1u, false},
    {"GL_BLEND", 0x0BE2u, false},
    {"GL_BLEND_SRC", 0x0BE1u, false},
    {"GL_BLEND_DST", 0x0BE0u, false},
    {"GL_ZERO", 0u, false},
    {"GL_ONE", 1u, false},
    {"GL_SRC_COLOR", 0x0300u, false},
    {"GL_ONE_MINUS_SRC_COLOR", 0x0301u, false},
    {"GL_SRC_ALPHA", 0x0302u, false},
    {"GL_ONE_MINUS_SRC_ALPHA", 0x0303u, false},
    {"GL_DST_ALPHA", 0x0304u, false},
    {"GL_ONE_MINUS_DST_ALPHA", 0x0305u, false},
    {"GL_DST_COLOR", 0x0306u, false},
    {"GL_ONE_MINUS_DST_COLOR", 0x0307u, false},
    {"GL_SRC_ALPHA_SATURATE", 0x0308u, false},
    {"GL_FEEDBACK", 0x1C01u, false},
    {"GL_RENDER", 0x1C00u, false},
    {"GL_SELECT", 0x1C02u, false},
    {"GL_2D", 0x0600u, false},
    {"GL_3D", 0x0601u, false},
    {"GL_3D_COLOR", 0x0602u, false},
    {"GL_3D_COLOR_TEXTURE", 0x0603u, false},
    {"GL_4D_COLOR_TEXTURE", 0x0604u, false},
    {"GL_POINT_TOKEN", 0x0701u, false},
    {"GL_LINE_TOKEN", 0x0702u, false},
    {"GL_LINE_RESET_TOKEN", 0x0707u, false},
    {"GL_POLYGON_TOKEN", 0x0703u, false},
    {"GL_BITMAP_TOKEN", 0x0704u, false},
    {"GL_DRAW_PIXEL_TOKEN", 0x0705u, false},
    {"GL_COPY_PIXEL_TOKEN", 0x0706u, false},
    {"GL_PASS_THROUGH_TOKEN", 0x0700u, false},
    {"GL_FEEDBACK_BUFFER_POINTER", 0x0DF0u, false},
    {"GL_FEEDBACK_BUFFER_SIZE", 0x0DF1u, false},
    {"GL_FEEDBACK_BUFFER_TYPE", 0x0DF2u, false},
    {"GL_SELECTION_BUFFER_POINTER", 0x0DF3u, false},
    {"GL_SELECTION_BUFFER_SIZE", 0x0DF4u, false},
    {"GL_FOG", 0x0B60u, false},
    {"GL_FOG_MODE", 0x0B65u, false},
    {"GL_FOG_DENSITY", 0x0B62u, false},
    {"GL_FOG_COLOR", 0x0B66u, false},
    {"GL_FOG_INDEX", 0x0B61u, false},
    {"GL_FOG_START", 0x0B63u, false},
    {"GL_FOG_END", 0x0B64u, false},
    {"GL_LINEAR", 0x2601u, false},
    {"GL_EXP", 0x0800u, false},
    {"GL_EXP2", 0x0801u, false},
    {"GL_INDEX_LOGIC_OP", 0x0BF1u, false},
    {"GL_COLOR_LOGIC_OP", 0x0BF2u, false},
    {"GL_LOGIC_OP_MODE", 0x0BF0u, false},
    {"GL_CLEAR", 0x1500u, false},
    {"GL_SET", 0x150Fu, false},
    {"GL_COPY", 0x1503u, false},
    {"GL_COPY_INVERTED", 0x150Cu, false},
    {"GL_NOOP", 0x1505u, false},
    {"GL_INVERT", 0x150Au, false},
    {"GL_AND", 0x1501u, false},
    {"GL_NAND", 0x150Eu, false},
    {"GL_OR", 0x1507u, false},
    {"GL_NOR", 0x1508u, false},
    {"GL_XOR", 0x1506u, false},
    {"GL_EQUIV", 0x1509u, false},
    {"GL_AND_REVERSE", 0x1502u, false},
    {"GL_AND_INVERTED", 0x1504u, false},
    {"GL_OR_REVERSE", 0x150Bu, false},
    {"GL_OR_INVERTED", 0x150Du, false},
    {"GL_STENCIL_BITS", 0x0D57u, false},
    {"GL_STENCIL_TEST", 0x0B90u, false},
    {"GL_STENCIL_CLEAR_VALUE", 0x0B91u, false},
    {"GL_STENCIL_FUNC", 0x0B92u, false},
    {"GL_STENCIL_VALUE_MASK", 0x0B93u, false},
    {"GL_STENCIL_FAIL", 0x0B94u, false},
    {"GL_STENCIL_PASS_DEPTH_FAIL", 0x0B95u, false},
    {"GL_STENCIL_PASS_DEPTH_PASS", 0x0B96u, false},
    {"GL_STENCIL_REF", 0x0B97u, false},
    {"GL_STENCIL_WRITEMASK", 0x0B98u, false},
    {"GL_STENCIL_INDEX", 0x1901u, false},
    {"GL_KEEP", 0x1E00u, false},
    {"GL_REPLACE", 0x1E01u, false},
    {"GL_INCR", 0x1E02u, false},
    {"GL_DECR", 0x1E03u, false},
    {"GL_NONE", 0u, false},
    {"GL_LEFT", 0x0406u, false},
    {"GL_RIGHT", 0x0407u, false},
    {"GL_FRONT_LEFT", 0x0400u, false},
    {"GL_FRONT_RIGHT", 0x0401u, false},
    {"GL_BACK_LEFT", 0x0402u, false},
    {"GL_BACK_RIGHT", 0x0403u, false},
    {"GL_AUX0", 0x0409u, false},
    {"GL_AUX1", 0x040Au, false},
    {"GL_AUX2", 0x040Bu, false},
    {"GL_AUX3", 0x040Cu, false},
    {"GL_COLOR_INDEX", 0x1900u, false},
    {"GL_RED", 0x1903u, false},
    {"GL_GREEN", 0x1904u, false},
    {"GL_BLUE", 0x1905u, false},
    {"GL_ALPHA", 0x1906u, false},
    {"GL_LUMINANCE", 0x1909u, false},
    {"GL_LUMINANCE_ALPHA", 0x190Au, false},
    {"GL_ALPHA_BITS", 0x0D55u, false},
    {"GL_RED_BITS", 0x0D52u, false},
    {"GL_GREEN_BITS", 0x0D53u, false},
    {"GL_BLUE_BITS", 0x0D54u, false},
    {"GL_INDEX_BITS", 0x0D51u, false},
    {"GL_SUBPIXEL_BITS", 0x0D50u, false},
    {"GL_AUX_BUFFERS", 0x0C00u, false},
    {"GL_READ_BUFFER", 0x0C02u, false},
    {"GL_DRAW_BUFFER", 0x0C01u, false},
    {"GL_DOUBLEBUFFER", 0x0C32u, false},
    {"GL_STEREO", 0x0C33u, false},
    {"GL_BITMAP", 0x1A00u, false},
    {"GL_COLOR", 0x1800u, false},
    {"GL_DEPTH", 0x1801u, false},
    {"GL_STENCIL", 0x1802u, false},
    {"GL_DITHER", 0x0BD0u, false},
    {"GL_RGB", 0x1907u, false},
    {"GL_RGBA", 0x1908u, false},
    {"GL_MAX_LIST_NESTING", 0x0B31u, false},
    {"GL_MAX_EVAL_ORDER", 0x0D30u, false},
    {"GL_MAX_LIGHTS", 0x0D31u, false},
    {"GL_MAX_CLIP_PLANES", 0x0D32u, false},
    {"GL_MAX_TEXTURE_SIZE", 0x0D33u, false},
    {"GL_MAX_PIXEL_MAP_TABLE", 0x0D34u, false},
    {"GL_MAX_ATTRIB_STACK_DEPTH", 0x0D35u, false},
    {"GL_MAX_MODELVIEW_STACK_DEPTH", 0x0D36u, false},
    {"GL_MAX_NAME_STACK_DEPTH", 0x0D37u, false},
    {"GL_MAX_PROJECTION_STACK_DEPTH", 0x0D38u, false},
    {"GL_MAX_TEXTURE_STACK_DEPTH", 0x0D39u, false},
    {"GL_MAX_VIEWPORT_DIMS", 0x0D3Au, false},
    {"GL_MAX_CLIENT_ATTRIB_STACK_DEPTH", 0x0D3Bu, false},
    {"GL_ATTRIB_STACK_DEPTH", 0x0BB0u, false},
    {"GL_CLIENT_ATTRIB_STACK_DEPTH", 0x0BB1u, false},
    {"GL_COLOR_CLEAR_VALUE", 0x0C22u, false},
    {"GL_COLOR_WRITEMASK", 0x0C23u, false},
    {"GL_CURRENT_INDEX", 0x0B01u, false},
    {"GL_CURRENT_COLOR", 0x0B00u, false},
    {"GL_CURRENT_NORMAL", 0x0B02u, false},
    {"GL_CURRENT_RASTER_COLOR", 0x0B04u, false},
    {"GL_CURRENT_RASTER_DISTANCE", 0x0B09u, false},
    {"GL_CURRENT_RASTER_INDEX", 0x0B05u, false},
    {"GL_CURRENT_RASTER_POSITION", 0x0B07u, false},
    {"GL_CURRENT_RASTER_TEXTURE_COORDS", 0x0B06u, false},
    {"GL_CURRENT_RASTER_POSITION_VALID", 0x0B08u, false},
    {"GL_CURRENT_TEXTURE_COORDS", 0x0B03u, false},
    {"GL_INDEX_CLEAR_VALUE", 0x0C20u, false},
    {"GL_INDEX_MODE", 0x0C30u, false},
    {"GL_INDEX_WRITEMASK", 0x0C21u, false},
    {"GL_MODELVIEW_MATRIX", 0x0BA6u, false},
    {"GL_MODELVIEW_STACK_DEPTH", 0x0BA3u, false},
    {"GL_NAME_STACK_DEPTH", 0x0D70u, false},
    {"GL_PROJECTION_MATRIX", 0x0BA7u, false},
    {"GL_PROJECTION_STACK_DEPTH", 0x0BA4u, false},
    {"GL_RENDER_MODE", 0x0C40u, false},
    {"GL_RGBA_MODE", 0x0C31u, false},
    {"GL_TEXTURE_MATRIX", 0x0BA8u, false},
    {"GL_TEXTURE_STACK_DEPTH", 0x0BA5u, false},
    {"GL_VIEWPORT", 0x0BA2u, false},
    {"GL_AUTO_NORMAL", 0x0D80u, false},
    {"GL_MAP1_COLOR_4", 0x0D90u, false},
    {"GL_MAP1_INDEX", 0x0D91u, false},
    {"GL_MAP1_NORMAL", 0x0D92u, false},
    {"GL_MAP1_TEXTURE_COORD_1", 0x0D93u, false},
    {"GL_MAP1_TEXTURE_COORD_2", 0x0D94u, false},
    {"GL_MAP1_TEXTURE_COORD_3", 0x0D95u, false},
    {"GL_MAP1_TEXTURE_COORD_4", 0x0D96u, false},
    {"GL_MAP1_VERTEX_3", 0x0D97u, false},
    {"GL_MAP1_VERTEX_4", 0x0D98u, false},
    {"GL_MAP2_COLOR_4", 0x0DB0u, false},
    {"GL_MAP2_INDEX", 0x0DB1u, false},
    {"GL_MAP2_NORMAL", 0x0DB2u, false},
    {"GL_MAP2_TEXTURE_COORD_1", 0x0DB3u, false},
    {"GL_MAP2_TEXTURE_COORD_2", 0x0DB4u, false},
    {"GL_MAP2_TEXTURE_COORD_3", 0x0DB5u, false},
    {"GL_MAP2_TEXTURE_COORD_4", 0x0DB6u, false},
    {"GL_MAP2_VERTEX_3", 0x0DB7u, false},
    {"GL_MAP2_VERTEX_4", 0x0DB8u, false},
    {"GL_MAP1_GRID_DOMAIN", 0x0DD0u, false},
    {"GL_MAP1_GRID_SEGMENTS", 0x0DD1u, false},
    {"GL_MAP2_GRID_DOMAIN", 0x0DD2u, false},
    {"GL_MAP2_GRID_SEGMENTS", 0x0DD3u, false},
    {"GL_COEFF", 0x0A00u, false},
    {"GL_ORDER", 0x0A01u, false},
    {"GL_DOMAIN", 0x0A02u, false},
    {"GL_PERSPECTIVE_CORRECTION_HINT", 0x0C50u, false},
    {"GL_POINT_SMOOTH_HINT", 0x0C51u, false},
    {"GL_LINE_SMOOTH_HINT", 0x0C52u, false},
    {"GL_POLYGON_SMOOTH_HINT", 0x0C53u, false},
    {"GL_FOG_HINT", 0x0C54u, false},
    {"GL_DONT_CARE", 0x1100u, false},
    {"GL_FASTEST", 0x1101u, false},
    {"GL_NICEST", 0x1102u, false},
    {"GL_SCISSOR_BOX", 0x0C10u, false},
    {"GL_SCISSOR_TEST", 0x0C11u, false},
    {"GL_MAP_COLOR", 0x0D10u, false},
    {"GL_MAP_STENCIL", 0x0D11u, false},
    {"GL_INDEX_SHIFT", 0x0D12u, false},
    {"GL_INDEX_OFFSET", 0x0D13u, false},
    {"GL_RED_SCALE", 0x0D14u, false},
    {"GL_RED_BIAS", 0x0D15u, false},
    {"GL_GREEN_SCALE", 0x0D18u, false},
    {"GL_GREEN_BIAS", 0x0D19u, false},
    {"GL_BLUE_SCALE", 0x0D1Au, false},
    {"GL_BLUE_BIAS", 0x0D1Bu, false},
    {"GL_ALPHA_SCALE", 0x0D1Cu, false},
    {"GL_ALPHA_BIAS", 0x0D1Du, false},
    {"GL_DEPTH_SCALE", 0x0D1Eu, false},
    {"GL_DEPTH_BIAS", 0x0D1Fu, false},
    {"GL_PIXEL_MAP_S_TO_S_SIZE", 0x0CB1u, false},
    {"GL_PIXEL_MAP_I_TO_I_SIZE", 0x0CB0u, false},
    {"GL_PIXEL_MAP_I_TO_R_SIZE", 0x0CB2u, false},
    {"GL_PIXEL_MAP_I_TO_G_SIZE", 0x0CB3u, false},
    {"GL_PIXEL_MAP_I_TO_B_SIZE", 0x0CB4u, false},
    {"GL_PIXEL_MAP_I_TO_A_SIZE", 0x0CB5u, false},
    {"GL_PIXEL_MAP_R_TO_R_SIZE", 0x0CB6u, false},
    {"GL_PIXEL_MAP_G_TO_G_SIZE", 0x0CB7u, false},
    {"GL_PIXEL_MAP_B_TO_B_SIZE", 0x0CB8u, false},
    {"GL_PIXEL_MAP_A_TO_A_SIZE", 0x0CB9u, false},
    {"GL_PIXEL_MAP_S_TO_S", 0x0C71u, false},
    {"GL_PIXEL_MAP_I_TO_I", 0x0C70u, false},
    {"GL_PIXEL_MAP_I_TO_R", 0x0C72u, false},
    {"GL_PIXEL_MAP_I_TO_G", 0x0C73u, false},
    {"GL_PIXEL_MAP_I_TO_B", 0x0C74u, false},
    {"GL_PIXEL_MAP_I_TO_A", 0x0C75u, false},
    {"GL_PIXEL_MAP_R_TO_R", 0x0C76u, false},
    {"GL_PIXEL_MAP_G_TO_G", 0x0C77u, false},
    {"GL_PIXEL_MAP_B_TO_B", 0x0C78u, false},
    {"GL_PIXEL_MAP_A_TO_A", 0x0C79u, false},
    {"GL_PACK_ALIGNMENT", 0x0D05u, false},
    {"GL_PACK_LSB_FIRST", 0x0D01u, false},
    {"GL_PACK_ROW_LENGTH", 0x0D02u, false},
    {"GL_PACK_SKIP_PIXELS", 0x0D04u, false},
    {"GL_PACK_SKIP_ROWS", 0x0D03u, false},
    {"GL_PACK_SWAP_BYTES", 0x0D00u, false},
    {"GL_UNPACK_ALIGNMENT", 0x0CF5u, false},
    {"GL_UNPACK_LSB_FIRST", 0x0CF1u, false},
    {"GL_UNPACK_ROW_LENGTH", 0x0CF2u, false},
    {"GL_UNPACK_SKIP_PIXELS", 0x0CF4u, false},
    {"GL_UNPACK_SKIP_ROWS", 0x0CF3u, false},
    {"GL_UNPACK_SWAP_BYTES", 0x0CF0u, false},
    {"GL_ZOOM_X", 0x0D16u, false},
    {"GL_ZOOM_Y", 0x0D17u, false},
    {"GL_TEXTURE_ENV", 0x2300u, false},
    {"GL_TEXTURE_ENV_MODE", 0x2200u, false},
    {"GL_TEXTURE_1D", 0x0DE0u, false},
    {"GL_TEXTURE_2D", 0x0DE1u, false},
    {"GL_TEXTURE_WRAP_S", 0x2802u, false},
    {"GL_TEXTURE_WRAP_T", 0x2803u, false},
    {"GL_TEXTURE_MAG_FILTER", 0x2800u, false},
    {"GL_TEXTURE_MIN_FILTER", 0x2801u, false},
    {"GL_TEXTURE_ENV_COLOR", 0x2201u, false},
    {"GL_TEXTURE_GEN_S", 0x0C60u, false},
    {"GL_TEXTURE_GEN_T", 0x0C61u, false},
    {"GL_TEXTURE_GEN_R", 0x0C62u, false},
    {"GL_TEXTURE_GEN_Q", 0x0C63u, false},
    {"GL_TEXTURE_GEN_MODE", 0x2500u, false},
    {"GL_TEXTURE_BORDER_COLOR", 0x1004u, false},
    {"GL_TEXTURE_WIDTH", 0x1000u, false},
    {"GL_TEXTURE_HEIGHT", 0x1001u, false},
    {"GL_TEXTURE_BORDER", 0x1005u, false},
    {"GL_TEXTURE_RED_SIZE", 0x805Cu, false},
    {"GL_TEXTURE_GREEN_SIZE", 0x805Du, false},
    {"GL_TEXTURE_BLUE_SIZE", 0x805Eu, false},
    {"GL_TEXTURE_ALPHA_SIZE", 0x805Fu, false},
    {"GL_TEXTURE_LUMINANCE_SIZE", 0x8060u, false},
    {"GL_TEXTURE_INTENSITY_SIZE", 0x8061u, false},
    {"GL_NEAREST_MIPMAP_NEAREST", 0x2700u, false},
    {"GL_NEAREST_MIPMAP_LINEAR", 0x2702u, false},
    {"GL_LINEAR_MIPMAP_NEAREST", 0x2701u, false},
    {"GL_LINEAR_MIPMAP_LINEAR", 0x2703u, false},
    {"GL_OBJECT_LINEAR", 0x2401u, false},
    {"GL_OBJECT_PLANE", 0x2501u, false},
    {"GL_EYE_LINEAR", 0x2400u, false},
    {"GL_EYE_PLANE", 0x2502u, false},
    {"GL_SPHERE_MAP", 0x2402u, false},
    {"GL_DECAL", 0x2101u, false},
    {"GL_MODULATE", 0x2100u, false},
    {"GL_NEAREST", 0x2600u, false},
    {"GL_REPEAT", 0x2901u, false},
    {"GL_CLAMP", 0x2900u, false},
    {"GL_S", 0x2000u, false},
    {"GL_T", 0x2001u, false},
    {"GL_R", 0x2002u, false},
    {"GL_Q", 0x2003u, false},
    {"GL_VENDOR", 0x1F00u, false},
    {"GL_RENDERER", 0x1F01u, false},
    {"GL_VERSION", 0x1F02u, false},
    {"GL_EXTENSIONS", 0x1F03u, false},
    {"GL_NO_ERROR", 0u, false},
    {"GL_INVALID_ENUM", 0x0500u, false},
    {"GL_INVALID_VALUE", 0x0501u, false},
    {"GL_INVALID_OPERATION", 0x0502u, false},
    {"GL_STACK_OVERFLOW", 0x0503u, false},
    {"GL_STACK_UNDERFLOW", 0x0504u, false},
    {"GL_OUT_OF_MEMORY", 0x0505u, false},
    {"GL_CURRENT_BIT", 0x00000001u, true},
    {"GL_POINT_BIT", 0x00000002u, true},
    {"GL_LINE_BIT", 0x00000004u, true},
    {"GL_POLYGON_BIT", 0x00000008u, true},
    {"GL_POLYGON_STIPPLE_BIT", 0x00000010u, true},
    {"GL_PIXEL_MODE_BIT", 0x00000020u, true},
    {"GL_LIGHTING_BIT", 0x00000040u, true},
    {"GL_FOG_BIT", 0x00000080u, true},
    {"GL_DEPTH_BUFFER_BIT", 0x00000100u, true},
    {"GL_ACCUM_BUFFER_BIT", 0x00000200u, true},
    {"GL_STENCIL_BUFFER_BIT", 0x00000400u, true},
    {"GL_VIEWPORT_BIT", 0x00000800u, true},
    {"GL_TRANSFORM_BIT", 0x00001000u, true},
    {"GL_ENABLE_BIT", 0x00002000u, true},
    {"GL_COLOR_BUFFER_BIT", 0x00004000u, true},
    {"GL_HINT_BIT", 0x00008000u, true},
    {"GL_EVAL_BIT", 0x00010000u, true},
    {"GL_LIST_BIT", 0x00020000u, true},
    {"GL_TEXTURE_BIT", 0x00040000u, true},
    {"GL_SCISSOR_BIT", 0x00080000u, true},
    {"GL_ALL_ATTRIB_BITS", 0x000FFFFFu, false},
    {"GL_PROXY_TEXTURE_1D", 0x8063u, false},
    {"GL_PROXY_TEXTURE_2D", 0x8064u, false},
    {"GL_TEXTURE_PRIORITY", 0x8066u, false},
    {"GL_TEXTURE_RESIDENT", 0x8067u, false},
    {"GL_TEXTURE_BINDING_1D", 0x8068u, false},
    {"GL_TEXTURE_BINDING_2D", 0x8069u, false},
    {"GL_TEXTURE_INTERNAL_FORMAT", 0x1003u, false},
    {"GL_ALPHA4", 0x803Bu, false},
    {"GL_ALPHA8", 0x803Cu, false},
    {"GL_ALPHA12", 0x803Du, false},
    {"GL_ALPHA16", 0x803Eu, false},
    {"GL_LUMINANCE4", 0x803Fu, false},
    {"GL_LUMINANCE8", 0x8040u, false},
    {"GL_LUMINANCE12", 0x8041u, false},
    {"GL_LUMINANCE16", 0x8042u, false},
    {"GL_LUMINANCE4_ALPHA4", 0x8043u, false},
    {"GL_LUMINANCE6_ALPHA2", 0x8044u, false},
    {"GL_LUMINANCE8_ALPHA8", 0x8045u, false},
    {"GL_LUMINANCE12_ALPHA4", 0x8046u, false},
    {"GL_LUMINANCE12_ALPHA12", 0x8047u, false},
    {"GL_LUMINANCE16_ALPHA16", 0x8048u, false},
    {"GL_INTENSITY", 0x8049u, false},
    {"GL_INTENSITY4", 0x804Au, false},
    {"GL_INTENSITY8", 0x804Bu, false},
    {"GL_INTENSITY12", 0x804Cu, false},
    {"GL_INTENSITY16", 0x804Du, false},
    {"GL_R3_G3_B2", 0x2A10u, false},
    {"GL_RGB4", 0x804Fu, false},
    {"GL_RGB5", 0x8050u, false},
    {"GL_RGB8", 0x8051u, false},
    {"GL_RGB10", 0x8052u, false},
    {"GL_RGB12", 0x8053u, false},
    {"GL_RGB16", 0x8054u, false},
    {"GL_RGBA2", 0x8055u, false},
    {"GL_RGBA4", 0x8056u, false},
    {"GL_RGB5_A1", 0x8057u, false},
    {"GL_RGBA8", 0x8058u, false},
    {"GL_RGB10_A2", 0x8059u, false},
    {"GL_RGBA12", 0x805Au, false},
    {"GL_RGBA16", 0x805Bu, false},
    {"GL_CLIENT_PIXEL_STORE_BIT", 0x00000001u, true},
    {"GL_CLIENT_VERTEX_ARRAY_BIT", 0x00000002u, true},
    {"GL_CLIENT_ALL_ATTRIB_BITS", 0xFFFFFFFFu, false},
    {"GL_EXT_vertex_array", 1u, false},
    {"GL_EXT_bgra", 1u, false},
    {"GL_EXT_paletted_texture", 1u, false},
    {"GL_VERTEX_ARRAY_EXT", 0x8074u, false},
    {"GL_NORMAL_ARRAY_EXT", 0x8075u, false},
    {"GL_COLOR_ARRAY_EXT", 0x8076u, false},
    {"GL_INDEX_ARRAY_EXT", 0x8077u, false},
    {"GL_TEXTURE_COORD_ARRAY_EXT", 0x8078u, false},
    {"GL_EDGE_FLAG_ARRAY_EXT", 0x8079u, false},
    {"GL_VERTEX_ARRAY_SIZE_EXT", 0x807Au, false},
    {"GL_VERTEX_ARRAY_TYPE_EXT", 0x807Bu, false},
    {"GL_VERTEX_ARRAY_STRIDE_EXT", 0x807Cu, false},
    {"GL_VERTEX_ARRAY_COUNT_EXT", 0x807Du, false},
    {"GL_NORMAL_ARRAY_TYPE_EXT", 0x807Eu, false},
    {"GL_NORMAL_ARRAY_STRIDE_EXT", 0x807Fu, false},
    {"GL_NORMAL_ARRAY_COUNT_EXT", 0x8080u, false},
    {"GL_COLOR_ARRAY_SIZE_EXT", 0x8081u, false},
    {"GL_COLOR_ARRAY_TYPE_EXT", 0x8082u, false},
    {"GL_COLOR_ARRAY_STRIDE_EXT", 0x8083u, false},
    {"GL_COLOR_ARRAY_COUNT_EXT", 0x8084u, false},
    {"GL_INDEX_ARRAY_TYPE_EXT", 0x8085u, false},
    {"GL_INDEX_ARRAY_STRIDE_EXT", 0x8086u, false},
    {"GL_INDEX_ARRAY_COUNT_EXT", 0x8087u, false},
    {"GL_TEXTURE_COORD_ARRAY_SIZE_EXT", 0x8088u, false},
    {"GL_TEXTURE_COORD_ARRAY_TYPE_EXT", 0x8089u, false},
    {"GL_TEXTURE_COORD_ARRAY_STRIDE_EXT", 0x808Au, false},
    {"GL_TEXTURE_COORD_ARRAY_COUNT_EXT", 0x808Bu, false},
    {"GL_EDGE_FLAG_ARRAY_STRIDE_EXT", 0x808Cu, false},
    {"GL_EDGE_FLAG_ARRAY_COUNT_EXT", 0x808Du, false},
    {"GL_VERTEX_ARRAY_POINTER_EXT", 0x808Eu, false},
    {"GL_NORMAL_ARRAY_POINTER_EXT", 0x808Fu, false},
    {"GL_COLOR_ARRAY_POINTER_EXT", 0x8090u, false},
    {"GL_INDEX_ARRAY_POINTER_EXT", 0x8091u, false},
    {"GL_TEXTURE_COORD_ARRAY_POINTER_EXT", 0x8092u, false},
    {"GL_EDGE_FLAG_ARRAY_POINTER_EXT", 0x8093u, false},
    {"GL_BGR_EXT", 0x80E0u, false},
    {"GL_BGRA_EXT", 0x80E1u, false},
    {"GL_COLOR_INDEX1_EXT", 0x80E2u, false},
    {"GL_COLOR_INDEX2_EXT", 0x80E3u, false},
    {"GL_COLOR_INDEX4_EXT", 0x80E4u, false},
    {"GL_COLOR_INDEX8_EXT", 0x80E5u, false},
    {"GL_COLOR_INDEX12_EXT", 0x80E6u, false},
    {"GL_COLOR_INDEX16_EXT", 0x80E7u, false},
    {"GL_LOGIC_OP", 0x0BF1u, false},
    {"GL_TEXTURE_COMPONENTS", 0x1003u, false},
};

// The functions that take plain values, as the stream lists them (GLCommandStream.h), each recorded
// as it is called; those whose calls the module answers or bounds itself, and those OpenGL runs at
// once even while it compiles a list, are given here.
struct SOverride
{
    // Has to be spelled exactly as in the stream's list; an entry that matches no name there is
    // never used.
    const char* name;
    // Called through the declaration of the function it replaces, so its parameters and result
    // have to agree with that declaration. The engine has only the address and cannot check this.
    asSFuncPtr function;
};

// Most entries lead to functions of OpenGLGuarded, while glFinish, glFlush, glPixelStoref and
// glPixelStorei keep a plain recorder and differ only in not being compiled into a list. The order
// of the rows has no effect, as the lookup goes through them all. A function added to the stream's
// list whose result matters, or which needs a check, also needs a row here; without one it is
// recorded as it is.
const SOverride kOverrides[] = {
    {"glArrayElement", asFUNCTION(OpenGLGuarded::ArrayElement)},
    {"glBindTexture", asFUNCTION(OpenGLGuarded::BindTexture)},
    {"glCallList", asFUNCTION(OpenGLGuarded::CallList)},
    {"glCopyPixels", asFUNCTION(OpenGLGuarded::CopyPixels)},
    {"glCopyTexImage1D", asFUNCTION(OpenGLGuarded::CopyTexImage1D)},
    {"glCopyTexImage2D", asFUNCTION(OpenGLGuarded::CopyTexImage2D)},
    {"glCopyTexSubImage1D", asFUNCTION(OpenGLGuarded::CopyTexSubImage1D)},
    {"glCopyTexSubImage2D", asFUNCTION(OpenGLGuarded::CopyTexSubImage2D)},
    {"glDeleteLists", asFUNCTION(OpenGLGuarded::DeleteLists)},
    {"glDisableClientState", asFUNCTION(OpenGLGuarded::DisableClientState)},
    {"glDrawArrays", asFUNCTION(OpenGLGuarded::DrawArrays)},
    {"glEnableClientState", asFUNCTION(OpenGLGuarded::EnableClientState)},
    {"glEndList", asFUNCTION(OpenGLGuarded::EndList)},
    {"glEvalMesh1", asFUNCTION(OpenGLGuarded::EvalMesh1)},
    {"glEvalMesh2", asFUNCTION(OpenGLGuarded::EvalMesh2)},
    {"glFinish", GL_RECORD_NOW(glFinish)},
    {"glFlush", GL_RECORD_NOW(glFlush)},
    {"glGenLists", asFUNCTION(OpenGLGuarded::GenLists)},
    {"glGetError", asFUNCTION(OpenGLGuarded::GetError)},
    {"glIsEnabled", asFUNCTION(OpenGLGuarded::IsEnabled)},
    {"glIsList", asFUNCTION(OpenGLGuarded::IsList)},
    {"glIsTexture", asFUNCTION(OpenGLGuarded::IsTexture)},
    {"glNewList", asFUNCTION(OpenGLGuarded::NewList)},
    {"glPixelStoref", GL_RECORD_NOW(glPixelStoref)},
    {"glPixelStorei", GL_RECORD_NOW(glPixelStorei)},
    {"glPopClientAttrib", asFUNCTION(OpenGLGuarded::PopClientAttrib)},
    {"glPushClientAttrib", asFUNCTION(OpenGLGuarded::PushClientAttrib)},
    {"glRenderMode", asFUNCTION(OpenGLGuarded::RenderMode)},
};

// Expanded from the stream's own list, so a function added there becomes callable from scripts
// with its op, its recorder and its declaration in step. For glFlush the macro gives the
// declaration from the list, a recorder for kGLOp_glFlush and the text "glFlush". Functions named
// in kOverrides get a row here too, and their recorder is put aside at registration.
const SFunction kFunctions[] = {
#define TESSELLAR_GL_REGISTERED(name, declaration) {declaration, GL_RECORD(name), #name},
    TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_REGISTERED)
#undef TESSELLAR_GL_REGISTERED
};

// How many values OpenGL reads for a light or material parameter name. Names OpenGL does not
// know read nothing there, but are held to the largest count so that no name reads past the array.
unsigned ValuesRead(GLenum pname)
{
    // The answer is the least length a script's array must have. It covers light and material
    // names together, since the four array functions share this check, and it does not tell
    // whether a name suits the function it was given to; that is left to OpenGL.
    switch (pname)
    {
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
    case GL_SHININESS:
        return 1;
    // A direction has x, y and z; the colour indexes are the ambient, diffuse and specular ones.
    case GL_SPOT_DIRECTION:
    case GL_COLOR_INDEXES:
        return 3;
    // Colours and GL_POSITION have four values, and unknown names are held to the same number.
    default:
        return 4;
    }
}

// The array's first element when it holds what the name reads; else a script exception.
const void* Values(const CScriptArrayObject& values, GLenum pname)
{
    // GL_SHININESS passes with an array of one value, while GL_POSITION with three is refused, as
    // 3 < 4. A longer array is accepted. Because ValuesRead gives at least 1, an empty array is
    // always refused, and the first element taken below does exist.
    if (values.GetSize() < ValuesRead(pname))
    {
        // There is no active context when no script is running on this thread; the call is then
        // dropped without an exception. SetException does not unwind the C++ code: the script
        // stops only once the native function has returned, so the null result has to lead the
        // caller straight out.
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Array too short for the parameter name");
        return nullptr;
    }
    return values.At(0);
}

// Records a light or material call whose values come from a script array. Value has to be the
// element type the array was registered with, as the elements are copied as raw bytes; the four
// wrappers below keep the two in step. `first` is the light for some of them and the face for
// others, and the command has the same shape for both.
template <typename Value>
void RecordArray(GLStream::EGLOp op, GLenum first, GLenum pname, const CScriptArrayObject& values)
{
    const void* at = Values(values, pname);
    // The script exception is already set; nothing may be recorded for a call that was refused.
    if (at == nullptr)
        return;
    // Four values always: OpenGL reads as many as the name asks for, and no more are there.
    Value four[4] = {};
    // Copies at most four elements and leaves the rest at zero. An array holding 32 alone, for
    // GL_SHININESS, becomes 32, 0, 0, 0; of an array of six only the first four are taken. Both
    // bounds matter: one keeps the read within the script's array, the other keeps the write
    // within `four`.
    std::memcpy(four, at, std::min<std::size_t>(values.GetSize(), 4) * sizeof(Value));
    // The command has one length for every parameter name: after the op come `first`, `pname` and
    // four values, 4 bytes each, 24 in all. SkipArguments (GLRenderProtocol.cpp) steps over
    // exactly 6 values of 4 bytes for these ops, so a change in the number or width of the values
    // has to be made in both places.
    GLStream::CGLStreamWriter command;
    command.Op(op);
    command.Value(first);
    command.Value(pname);
    for (const Value value : four)
        command.Value(value);
    // Recordable, because OpenGL lets light and material calls be compiled into a display list.
    OpenGLGuarded::Record(true, command.GetBytes().data(), command.GetSize());
}

// Each wrapper is a plain function with fixed types, which is what asFUNCTION can register. It
// ties together three things that have to agree: the op, the C++ element type and the array type
// in the script declaration. Here these are kGLOpLightfv, GLfloat and array<GLfloat>.
void LightfvFromArray(GLenum light, GLenum pname, const CScriptArrayObject& values)
{
    RecordArray<GLfloat>(GLStream::kGLOpLightfv, light, pname, values);
}

// The integer form: the elements are recorded as GLint under an op of their own, with no
// conversion to float on the way.
void LightivFromArray(GLenum light, GLenum pname, const CScriptArrayObject& values)
{
    RecordArray<GLint>(GLStream::kGLOpLightiv, light, pname, values);
}

// As for lights, but the first value is the face the material applies to. ValuesRead serves this
// call as well, with one value for GL_SHININESS and three for GL_COLOR_INDEXES.
void MaterialfvFromArray(GLenum face, GLenum pname, const CScriptArrayObject& values)
{
    RecordArray<GLfloat>(GLStream::kGLOpMaterialfv, face, pname, values);
}

void MaterialivFromArray(GLenum face, GLenum pname, const CScriptArrayObject& values)
{
    RecordArray<GLint>(GLStream::kGLOpMaterialiv, face, pname, values);
}

} // namespace

// Registers in an order the engine needs: the typedefs come first, as the declarations of the
// constants and functions use their names. The array template has to be known to the engine by the
// time the last four functions are registered. Meant to run once for an engine, since AngelScript
// refuses names that are already taken. The results of the registrations are not looked at, and a
// null engine is ignored.
void RegisterOpenGL(asIScriptEngine* engine)
{
    if (engine == nullptr)
        return;
    // A library built with AS_MAX_PORTABILITY has no native calling conventions, so it could not
    // call functions registered as asCALL_CDECL. Nothing at all is registered then, neither
    // typedefs nor constants, and a script that uses an OpenGL name does not compile on such an
    // engine.
    const char* options = asGetLibraryOptions();
    if (options != nullptr && std::strstr(options, "AS_MAX_PORTABILITY") != nullptr)
        return;
    // Comes after both early returns, so an engine that gets no OpenGL functions gets no guard
    // either, and before the first function that could lead a script to it.
    AttachOpenGLGuard(engine);

    // Each GL type is an alias of the script type with the same width and kind, so that arguments
    // reach the recorders as their C++ parameters expect them: GLshort is 16 bits on both sides,
    // for instance. GLboolean is a uint8 and not a script bool. As these are aliases,
    // array<GLfloat> is the same type as array<float>.
    static const char* const kTypedefs[][2] = {
        {"GLenum", "uint"},    {"GLboolean", "uint8"}, {"GLbitfield", "uint"}, {"GLbyte", "int8"},
        {"GLshort", "int16"},  {"GLint", "int"},       {"GLsizei", "int"},     {"GLubyte", "uint8"},
        {"GLushort", "uint16"}, {"GLuint", "uint"},    {"GLfloat", "float"},   {"GLclampf", "float"},
        {"GLdouble", "double"}, {"GLclampd", "double"}};
    for (const auto& entry : kTypedefs)
        engine->RegisterTypedef(entry[0], entry[1]);

    // The loop variable has to be a reference. The address of its value is handed to the engine,
    // and with a copy that address would point at a local gone after each turn.
    for (const SConstant& constant : kConstants)
    {
        // Gives "const GLenum GL_LIGHT0" or "const GLbitfield GL_DEPTH_BUFFER_BIT", for example.
        // The const stops scripts from assigning to the value.
        const std::string declaration =
            std::string(constant.bitfield ? "const GLbitfield " : "const GLenum ") + constant.name;
        // Declared const: the engine never writes through the address.
        engine->RegisterGlobalProperty(declaration.c_str(), const_cast<std::uint32_t*>(&constant.value));
    }

    for (const SFunction& function : kFunctions)
    {
        // Starts from the generated recorder, which stays in place for a function without an
        // override.
        asSFuncPtr registered = function.function;
        // Compares the text of the names, as the two tables are built separately and share no
        // index. The search runs through all overrides for each function, which costs something
        // only while an engine is set up.
        for (const SOverride& override : kOverrides)
            if (std::strcmp(override.name, function.name) == 0)
                registered = override.function;
        // The declaration stays the same whether or not the function was replaced, so scripts
        // cannot tell the two apart by signature.
        engine->RegisterGlobalFunction(function.declaration, registered, asCALL_CDECL);
    }

    // OpenGL takes a bare pointer here, which a script cannot give, so these four are registered
    // by hand with an array in its place. The array's length is what lets Values check the call.
    // They are not rows of kFunctions, so GetOpenGLFunctionCount adds them separately.
    engine->RegisterGlobalFunction("void glLightfv(GLenum light, GLenum pname, const array<GLfloat>& ) ",
                                   asFUNCTION(LightfvFromArray), asCALL_CDECL);
    engine->RegisterGlobalFunction("void glLightiv(GLenum light, GLenum pname, const array<GLint>& ) ",
                                   asFUNCTION(LightivFromArray), asCALL_CDECL);
    // The script's first argument reaches MaterialfvFromArray as the face.
    engine->RegisterGlobalFunction("void glMaterialfv(GLenum light, GLenum pname, const array<GLfloat>& ) ",
                                   asFUNCTION(MaterialfvFromArray), asCALL_CDECL);
    engine->RegisterGlobalFunction("void glMaterialiv(GLenum light, GLenum pname, const array<GLint>& ) ",
                                   asFUNCTION(MaterialivFromArray), asCALL_CDECL);
}

// Counts the rows of the table, so aliases with equal values, such as GL_LOGIC_OP and
// GL_INDEX_LOGIC_OP, count separately. It depends on no engine and gives the same number even
// where RegisterOpenGL returned early.
int GetOpenGLConstantCount()
{
    return static_cast<int>(sizeof(kConstants) / sizeof(kConstants[0]));
}

#undef GL_RECORD
#undef GL_RECORD_NOW

int GetOpenGLFunctionCount()
{
    // The 4 stands for the light and material functions that RegisterOpenGL adds by hand, and has
    // to change with them. Overrides are not added, as each takes the place of a row already
    // counted.
    return static_cast<int>(sizeof(kFunctions) / sizeof(kFunctions[0])) + 4;
}

} // namespace Velto::AngelScriptEngine
