#pragma once

// The drawing of a 3D view as a stream of commands. Whatever draws into a view (the view's own
// set-up, the product's 3D objects, and the skin's render scripts through the "OpenGL" module) is
// recorded here on the host's GUI thread; the render process (GLRenderProgram) plays the stream
// into an OpenGL context of its own and hands the picture back. The host's process makes no
// OpenGL call for a view: a fault of the driver, whatever a skin asks of it, ends the render
// process and costs that view, never the host.
//
// A command is a 16-bit operation code followed by its arguments, each in the size of its
// parameter type in the OpenGL header (types narrower than 32 bits are widened to 32), in
// little-endian order and without alignment. Operations name the functions of the script module
// (TESSELLAR_GL_SCRIPT_FUNCTIONS, whose parameter types come from the OpenGL header by decltype,
// so that the recorder and the player read one list of types) and a few of the product's own
// (matrices given whole, which scripts cannot give), then the stream's own:
//   kGLOpScriptBegin, kGLOpScriptEnd   around what a skin's script drew: the player keeps what a
//                                      script changes from what comes after it
//   kGLOpDefineList (name, length, commands)   the content of a script's display list
//   kGLOpDeleteList (name)
//   kGLOpRaiseError (error)            an error OpenGL would have raised for a call the recorder
//                                      answered itself (lists are kept by the recorder)
// A reader checks every length against what is left and every operation code against the table;
// neither side trusts the other's bytes.
//
// Threads: a writer or reader is used by one thread at a time.

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Velto::GLStream
{

// Every function of the script module that takes plain values, with its script declaration.
#define TESSELLAR_GL_SCRIPT_FUNCTIONS(X) \
    X(glAccum, "void glAccum (GLenum op, GLfloat value) ") \
    X(glAlphaFunc, "void glAlphaFunc (GLenum func, GLclampf ref) ") \
    X(glArrayElement, "void glArrayElement (GLint i) ") \
    X(glBegin, "void glBegin (GLenum mode) ") \
    X(glBindTexture, "void glBindTexture (GLenum target, GLuint texture) ") \
    X(glBlendFunc, "void glBlendFunc (GLenum sfactor, GLenum dfactor) ") \
    X(glCallList, "void glCallList (GLuint list) ") \
    X(glClear, "void glClear (GLbitfield mask) ") \
    X(glClearAccum, "void glClearAccum (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) ") \
    X(glClearColor, "void glClearColor (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) ") \
    X(glClearDepth, "void glClearDepth (GLclampd depth) ") \
    X(glClearIndex, "void glClearIndex (GLfloat c) ") \
    X(glClearStencil, "void glClearStencil (GLint s) ") \
    X(glColor3b, "void glColor3b (GLbyte red, GLbyte green, GLbyte blue) ") \
    X(glColor3d, "void glColor3d (GLdouble red, GLdouble green, GLdouble blue) ") \
    X(glColor3f, "void glColor3f (GLfloat red, GLfloat green, GLfloat blue) ") \
    X(glColor3i, "void glColor3i (GLint red, GLint green, GLint blue) ") \
    X(glColor3s, "void glColor3s (GLshort red, GLshort green, GLshort blue) ") \
    X(glColor3ub, "void glColor3ub (GLubyte red, GLubyte green, GLubyte blue) ") \
    X(glColor3ui, "void glColor3ui (GLuint red, GLuint green, GLuint blue) ") \
    X(glColor3us, "void glColor3us (GLushort red, GLushort green, GLushort blue) ") \
    X(glColor4b, "void glColor4b (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha) ") \
    X(glColor4d, "void glColor4d (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) ") \
    X(glColor4f, "void glColor4f (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) ") \
    X(glColor4i, "void glColor4i (GLint red, GLint green, GLint blue, GLint alpha) ") \
    X(glColor4s, "void glColor4s (GLshort red, GLshort green, GLshort blue, GLshort alpha) ") \
    X(glColor4ub, "void glColor4ub (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) ") \
    X(glColor4ui, "void glColor4ui (GLuint red, GLuint green, GLuint blue, GLuint alpha) ") \
    X(glColor4us, "void glColor4us (GLushort red, GLushort green, GLushort blue, GLushort alpha) ") \
    X(glColorMask, "void glColorMask (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) ") \
    X(glColorMaterial, "void glColorMaterial (GLenum face, GLenum mode) ") \
    X(glCopyPixels, "void glCopyPixels (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) ") \
    X(glCopyTexImage1D, "void glCopyTexImage1D (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border) ") \
    X(glCopyTexImage2D, "void glCopyTexImage2D (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border) ") \
    X(glCopyTexSubImage1D, "void glCopyTexSubImage1D (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) ") \
    X(glCopyTexSubImage2D, "void glCopyTexSubImage2D (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height) ") \
    X(glCullFace, "void glCullFace (GLenum mode) ") \
    X(glDeleteLists, "void glDeleteLists (GLuint list, GLsizei range) ") \
    X(glDepthFunc, "void glDepthFunc (GLenum func) ") \
    X(glDepthMask, "void glDepthMask (GLboolean flag) ") \
    X(glDepthRange, "void glDepthRange (GLclampd near_val, GLclampd far_val) ") \
    X(glDisable, "void glDisable (GLenum cap) ") \
    X(glDisableClientState, "void glDisableClientState (GLenum cap) ") \
    X(glDrawArrays, "void glDrawArrays (GLenum mode, GLint first, GLsizei count) ") \
    X(glDrawBuffer, "void glDrawBuffer (GLenum mode) ") \
    X(glEdgeFlag, "void glEdgeFlag (GLboolean flag) ") \
    X(glEnable, "void glEnable (GLenum cap) ") \
    X(glEnableClientState, "void glEnableClientState (GLenum cap) ") \
    X(glEnd, "void glEnd (void) ") \
    X(glEndList, "void glEndList (void) ") \
    X(glEvalCoord1d, "void glEvalCoord1d (GLdouble u) ") \
    X(glEvalCoord1f, "void glEvalCoord1f (GLfloat u) ") \
    X(glEvalCoord2d, "void glEvalCoord2d (GLdouble u, GLdouble v) ") \
    X(glEvalCoord2f, "void glEvalCoord2f (GLfloat u, GLfloat v) ") \
    X(glEvalMesh1, "void glEvalMesh1 (GLenum mode, GLint i1, GLint i2) ") \
    X(glEvalMesh2, "void glEvalMesh2 (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) ") \
    X(glEvalPoint1, "void glEvalPoint1 (GLint i) ") \
    X(glEvalPoint2, "void glEvalPoint2 (GLint i, GLint j) ") \
    X(glFinish, "void glFinish (void) ") \
    X(glFlush, "void glFlush (void) ") \
    X(glFogf, "void glFogf (GLenum pname, GLfloat param) ") \
    X(glFogi, "void glFogi (GLenum pname, GLint param) ") \
    X(glFrontFace, "void glFrontFace (GLenum mode) ") \
    X(glFrustum, "void glFrustum (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) ") \
    X(glGenLists, "GLuint glGenLists (GLsizei range) ") \
    X(glGetError, "GLenum glGetError (void) ") \
    X(glHint, "void glHint (GLenum target, GLenum mode) ") \
    X(glIndexMask, "void glIndexMask (GLuint mask) ") \
    X(glIndexd, "void glIndexd (GLdouble c) ") \
    X(glIndexf, "void glIndexf (GLfloat c) ") \
    X(glIndexi, "void glIndexi (GLint c) ") \
    X(glIndexs, "void glIndexs (GLshort c) ") \
    X(glIndexub, "void glIndexub (GLubyte c) ") \
    X(glInitNames, "void glInitNames (void) ") \
    X(glIsEnabled, "GLboolean glIsEnabled (GLenum cap) ") \
    X(glIsList, "GLboolean glIsList (GLuint list) ") \
    X(glIsTexture, "GLboolean glIsTexture (GLuint texture) ") \
    X(glLightModelf, "void glLightModelf (GLenum pname, GLfloat param) ") \
    X(glLightModeli, "void glLightModeli (GLenum pname, GLint param) ") \
    X(glLightf, "void glLightf (GLenum light, GLenum pname, GLfloat param) ") \
    X(glLighti, "void glLighti (GLenum light, GLenum pname, GLint param) ") \
    X(glLineStipple, "void glLineStipple (GLint factor, GLushort pattern) ") \
    X(glLineWidth, "void glLineWidth (GLfloat width) ") \
    X(glListBase, "void glListBase (GLuint base) ") \
    X(glLoadIdentity, "void glLoadIdentity (void) ") \
    X(glLoadName, "void glLoadName (GLuint name) ") \
    X(glLogicOp, "void glLogicOp (GLenum opcode) ") \
    X(glMapGrid1d, "void glMapGrid1d (GLint un, GLdouble u1, GLdouble u2) ") \
    X(glMapGrid1f, "void glMapGrid1f (GLint un, GLfloat u1, GLfloat u2) ") \
    X(glMapGrid2d, "void glMapGrid2d (GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) ") \
    X(glMapGrid2f, "void glMapGrid2f (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) ") \
    X(glMaterialf, "void glMaterialf (GLenum face, GLenum pname, GLfloat param) ") \
    X(glMateriali, "void glMateriali (GLenum face, GLenum pname, GLint param) ") \
    X(glMatrixMode, "void glMatrixMode (GLenum mode) ") \
    X(glNewList, "void glNewList (GLuint list, GLenum mode) ") \
    X(glNormal3b, "void glNormal3b (GLbyte nx, GLbyte ny, GLbyte nz) ") \
    X(glNormal3d, "void glNormal3d (GLdouble nx, GLdouble ny, GLdouble nz) ") \
    X(glNormal3f, "void glNormal3f (GLfloat nx, GLfloat ny, GLfloat nz) ") \
    X(glNormal3i, "void glNormal3i (GLint nx, GLint ny, GLint nz) ") \
    X(glNormal3s, "void glNormal3s (GLshort nx, GLshort ny, GLshort nz) ") \
    X(glOrtho, "void glOrtho (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) ") \
    X(glPassThrough, "void glPassThrough (GLfloat token) ") \
    X(glPixelStoref, "void glPixelStoref (GLenum pname, GLfloat param) ") \
    X(glPixelStorei, "void glPixelStorei (GLenum pname, GLint param) ") \
    X(glPixelTransferf, "void glPixelTransferf (GLenum pname, GLfloat param) ") \
    X(glPixelTransferi, "void glPixelTransferi (GLenum pname, GLint param) ") \
    X(glPixelZoom, "void glPixelZoom (GLfloat xfactor, GLfloat yfactor) ") \
    X(glPointSize, "void glPointSize (GLfloat size) ") \
    X(glPolygonMode, "void glPolygonMode (GLenum face, GLenum mode) ") \
    X(glPolygonOffset, "void glPolygonOffset (GLfloat factor, GLfloat units) ") \
    X(glPopAttrib, "void glPopAttrib (void) ") \
    X(glPopClientAttrib, "void glPopClientAttrib (void) ") \
    X(glPopMatrix, "void glPopMatrix (void) ") \
    X(glPopName, "void glPopName (void) ") \
    X(glPushAttrib, "void glPushAttrib (GLbitfield mask) ") \
    X(glPushClientAttrib, "void glPushClientAttrib (GLbitfield mask) ") \
    X(glPushMatrix, "void glPushMatrix (void) ") \
    X(glPushName, "void glPushName (GLuint name) ") \
    X(glRasterPos2d, "void glRasterPos2d (GLdouble x, GLdouble y) ") \
    X(glRasterPos2f, "void glRasterPos2f (GLfloat x, GLfloat y) ") \
    X(glRasterPos2i, "void glRasterPos2i (GLint x, GLint y) ") \
    X(glRasterPos2s, "void glRasterPos2s (GLshort x, GLshort y) ") \
    X(glRasterPos3d, "void glRasterPos3d (GLdouble x, GLdouble y, GLdouble z) ") \
    X(glRasterPos3f, "void glRasterPos3f (GLfloat x, GLfloat y, GLfloat z) ") \
    X(glRasterPos3i, "void glRasterPos3i (GLint x, GLint y, GLint z) ") \
    X(glRasterPos3s, "void glRasterPos3s (GLshort x, GLshort y, GLshort z) ") \
    X(glRasterPos4d, "void glRasterPos4d (GLdouble x, GLdouble y, GLdouble z, GLdouble w) ") \
    X(glRasterPos4f, "void glRasterPos4f (GLfloat x, GLfloat y, GLfloat z, GLfloat w) ") \
    X(glRasterPos4i, "void glRasterPos4i (GLint x, GLint y, GLint z, GLint w) ") \
    X(glRasterPos4s, "void glRasterPos4s (GLshort x, GLshort y, GLshort z, GLshort w) ") \
    X(glReadBuffer, "void glReadBuffer (GLenum mode) ") \
    X(glRectd, "void glRectd (GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2) ") \
    X(glRectf, "void glRectf (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) ") \
    X(glRecti, "void glRecti (GLint x1, GLint y1, GLint x2, GLint y2) ") \
    X(glRects, "void glRects (GLshort x1, GLshort y1, GLshort x2, GLshort y2) ") \
    X(glRenderMode, "GLint glRenderMode (GLenum mode) ") \
    X(glRotated, "void glRotated (GLdouble angle, GLdouble x, GLdouble y, GLdouble z) ") \
    X(glRotatef, "void glRotatef (GLfloat angle, GLfloat x, GLfloat y, GLfloat z) ") \
    X(glScaled, "void glScaled (GLdouble x, GLdouble y, GLdouble z) ") \
    X(glScalef, "void glScalef (GLfloat x, GLfloat y, GLfloat z) ") \
    X(glScissor, "void glScissor (GLint x, GLint y, GLsizei width, GLsizei height) ") \
    X(glShadeModel, "void glShadeModel (GLenum mode) ") \
    X(glStencilFunc, "void glStencilFunc (GLenum func, GLint ref, GLuint mask) ") \
    X(glStencilMask, "void glStencilMask (GLuint mask) ") \
    X(glStencilOp, "void glStencilOp (GLenum fail, GLenum zfail, GLenum zpass) ") \
    X(glTexCoord1d, "void glTexCoord1d (GLdouble s) ") \
    X(glTexCoord1f, "void glTexCoord1f (GLfloat s) ") \
    X(glTexCoord1i, "void glTexCoord1i (GLint s) ") \
    X(glTexCoord1s, "void glTexCoord1s (GLshort s) ") \
    X(glTexCoord2d, "void glTexCoord2d (GLdouble s, GLdouble t) ") \
    X(glTexCoord2f, "void glTexCoord2f (GLfloat s, GLfloat t) ") \
    X(glTexCoord2i, "void glTexCoord2i (GLint s, GLint t) ") \
    X(glTexCoord2s, "void glTexCoord2s (GLshort s, GLshort t) ") \
    X(glTexCoord3d, "void glTexCoord3d (GLdouble s, GLdouble t, GLdouble r) ") \
    X(glTexCoord3f, "void glTexCoord3f (GLfloat s, GLfloat t, GLfloat r) ") \
    X(glTexCoord3i, "void glTexCoord3i (GLint s, GLint t, GLint r) ") \
    X(glTexCoord3s, "void glTexCoord3s (GLshort s, GLshort t, GLshort r) ") \
    X(glTexCoord4d, "void glTexCoord4d (GLdouble s, GLdouble t, GLdouble r, GLdouble q) ") \
    X(glTexCoord4f, "void glTexCoord4f (GLfloat s, GLfloat t, GLfloat r, GLfloat q) ") \
    X(glTexCoord4i, "void glTexCoord4i (GLint s, GLint t, GLint r, GLint q) ") \
    X(glTexCoord4s, "void glTexCoord4s (GLshort s, GLshort t, GLshort r, GLshort q) ") \
    X(glTexEnvf, "void glTexEnvf (GLenum target, GLenum pname, GLfloat param) ") \
    X(glTexEnvi, "void glTexEnvi (GLenum target, GLenum pname, GLint param) ") \
    X(glTexGend, "void glTexGend (GLenum coord, GLenum pname, GLdouble param) ") \
    X(glTexGenf, "void glTexGenf (GLenum coord, GLenum pname, GLfloat param) ") \
    X(glTexGeni, "void glTexGeni (GLenum coord, GLenum pname, GLint param) ") \
    X(glTexParameterf, "void glTexParameterf (GLenum target, GLenum pname, GLfloat param) ") \
    X(glTexParameteri, "void glTexParameteri (GLenum target, GLenum pname, GLint param) ") \
    X(glTranslated, "void glTranslated (GLdouble x, GLdouble y, GLdouble z) ") \
    X(glTranslatef, "void glTranslatef (GLfloat x, GLfloat y, GLfloat z) ") \
    X(glVertex2d, "void glVertex2d (GLdouble x, GLdouble y) ") \
    X(glVertex2f, "void glVertex2f (GLfloat x, GLfloat y) ") \
    X(glVertex2i, "void glVertex2i (GLint x, GLint y) ") \
    X(glVertex2s, "void glVertex2s (GLshort x, GLshort y) ") \
    X(glVertex3d, "void glVertex3d (GLdouble x, GLdouble y, GLdouble z) ") \
    X(glVertex3f, "void glVertex3f (GLfloat x, GLfloat y, GLfloat z) ") \
    X(glVertex3i, "void glVertex3i (GLint x, GLint y, GLint z) ") \
    X(glVertex3s, "void glVertex3s (GLshort x, GLshort y, GLshort z) ") \
    X(glVertex4d, "void glVertex4d (GLdouble x, GLdouble y, GLdouble z, GLdouble w) ") \
    X(glVertex4f, "void glVertex4f (GLfloat x, GLfloat y, GLfloat z, GLfloat w) ") \
    X(glVertex4i, "void glVertex4i (GLint x, GLint y, GLint z, GLint w) ") \
    X(glVertex4s, "void glVertex4s (GLshort x, GLshort y, GLshort z, GLshort w) ") \
    X(glViewport, "void glViewport (GLint x, GLint y, GLsizei width, GLsizei height) ")

enum EGLOp : std::uint16_t
{
#define TESSELLAR_GL_OP(name, declaration) kGLOp_##name,
    TESSELLAR_GL_SCRIPT_FUNCTIONS(TESSELLAR_GL_OP)
#undef TESSELLAR_GL_OP
    // The four of the script module that take an array: light or face, name, four values.
    kGLOpLightfv,
    kGLOpLightiv,
    kGLOpMaterialfv,
    kGLOpMaterialiv,
    // The product's own: a matrix of 16 doubles in OpenGL's column order.
    kGLOpMultMatrixd,
    kGLOpLoadMatrixd,
    kGLOpScriptBegin,
    kGLOpScriptEnd,
    kGLOpDefineList,
    kGLOpDeleteList,
    kGLOpRaiseError,
    kGLOpCount
};

// The name of an operation, for messages ("glBegin"); "?" for none.
const char* OpName(std::uint16_t op);

// How the stream holds an argument of type T.
template <typename T>
using TStored = std::conditional_t<(sizeof(T) < 4), std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>, T>;

class CGLStreamWriter
{
public:
    void Op(EGLOp op) { Raw(static_cast<std::uint16_t>(op)); }
    template <typename T>
    void Value(T value)
    {
        static_assert(std::is_arithmetic_v<T>);
        Raw(static_cast<TStored<T>>(value));
    }
    void Bytes(std::string_view bytes) { m_bytes.append(bytes.data(), bytes.size()); }
    // One byte as it is (messages' kinds and flags; arguments narrower than 32 bits are widened).
    void Byte(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }

    // The command of a function of the OpenGL header, its arguments converted as the function
    // takes them: Put<decltype(&glVertex3d)>(kGLOp_glVertex3d, x, y, z).
    template <typename Function, typename... Arguments>
    void Put(EGLOp op, Arguments... arguments);

    const std::string& GetBytes() const { return m_bytes; }
    std::size_t GetSize() const { return m_bytes.size(); }
    void Clear() { m_bytes.clear(); }
    std::string Take()
    {
        std::string taken;
        taken.swap(m_bytes);
        return taken;
    }

private:
    template <typename T>
    void Raw(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_bytes.append(bytes, sizeof(T));
    }

    std::string m_bytes;
};

template <typename Function>
struct TGLSignature;

template <typename Result, typename... Parameters>
struct TGLSignature<Result (*)(Parameters...)>
{
    using ResultType = Result;
    static constexpr std::size_t kArity = sizeof...(Parameters);
    template <typename... Arguments>
    static void Put(CGLStreamWriter& writer, EGLOp op, Arguments... arguments)
    {
        static_assert(sizeof...(Arguments) == sizeof...(Parameters), "one argument per parameter");
        writer.Op(op);
        (writer.Value(static_cast<Parameters>(arguments)), ...);
    }
};

template <typename Function, typename... Arguments>
void CGLStreamWriter::Put(EGLOp op, Arguments... arguments)
{
    TGLSignature<Function>::Put(*this, op, arguments...);
}

class CGLStreamReader
{
public:
    explicit CGLStreamReader(std::string_view bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_at >= m_bytes.size(); }
    std::size_t GetOffset() const { return m_at; }
    bool Op(std::uint16_t& op) { return Raw(op) && op < kGLOpCount; }
    template <typename T>
    bool Value(T& value)
    {
        TStored<T> stored{};
        if (!Raw(stored))
            return false;
        value = static_cast<T>(stored);
        return true;
    }
    bool Byte(std::uint8_t& value) { return Raw(value); }
    // What is left, taken whole.
    std::string_view Rest()
    {
        const std::string_view rest = m_bytes.substr(std::min(m_at, m_bytes.size()));
        m_at = m_bytes.size();
        return rest;
    }
    bool Bytes(std::size_t count, std::string_view& bytes)
    {
        if (count > m_bytes.size() - m_at)
            return false;
        bytes = m_bytes.substr(m_at, count);
        m_at += count;
        return true;
    }

private:
    template <typename T>
    bool Raw(T& value)
    {
        if (sizeof(T) > m_bytes.size() - m_at)
            return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Reads past the arguments of a command whose operation code was read; false when they are not
// there (for tests and tools that walk a stream).
bool SkipArguments(CGLStreamReader& reader, std::uint16_t op);

} // namespace Velto::GLStream
