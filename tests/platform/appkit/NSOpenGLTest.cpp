// A GL view's read of its own picture, whatever the drawing (a skin's render script among it)
// left in the context: pixel storage that would lay the rows out elsewhere, pixel transfer that
// would change their colours, another buffer to read. The read writes exactly the view's pixels
// (the sanitizer watches the buffer) and the state is there again after it.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/appkit/AppKit.h"
#include "platform/appkit/opengl/NSOpenGL.h"

namespace NSOpenGLTest
{

TEST(NSOpenGLContext, AFlushReadsItsPicturePastWhatTheDrawingLeftInTheContext)
{
    const NSOpenGLPixelFormatAttribute attributes[] = {NSOpenGLPFADoubleBuffer, NSOpenGLPFADepthSize, 24, 0};
    NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes);
    if (format == nullptr)
        GTEST_SKIP() << "no surfaceless Mesa context";
    NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithFormat(format, nullptr);
    ASSERT_NE(context, nullptr);
    NSView* view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 120, 100));
    context->setView(view);
    context->makeCurrentContext();

    const struct
    {
        GLenum name;
        GLint hostile;
    } stored[] = {{GL_PACK_ROW_LENGTH, 4096}, {GL_PACK_SKIP_ROWS, 1},   {GL_PACK_SKIP_PIXELS, 7},
                  {GL_PACK_ALIGNMENT, 8},     {GL_PACK_SWAP_BYTES, 1},  {GL_PACK_LSB_FIRST, 1},
                  {GL_PACK_IMAGE_HEIGHT, 900}, {GL_PACK_SKIP_IMAGES, 3}};
    const struct
    {
        GLenum name;
        GLfloat hostile;
    } transferred[] = {{GL_RED_SCALE, 0}, {GL_GREEN_BIAS, 1}, {GL_ALPHA_SCALE, 0.5f}};
    glViewport(0, 0, 120, 100);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const auto& s : stored)
        glPixelStorei(s.name, s.hostile);
    for (const auto& t : transferred)
        glPixelTransferf(t.name, t.hostile);
    glReadBuffer(GL_FRONT_LEFT);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    context->flushBuffer();
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t>& pixels = context->standInFlushedPixels(&width, &height);
    ASSERT_EQ(width, 120);
    ASSERT_EQ(height, 100);
    ASSERT_EQ(pixels.size(), 120u * 100u);
    for (std::size_t n = 0; n < pixels.size(); ++n)
        ASSERT_EQ(pixels[n], 0xFF0000FFu) << "pixel " << n;

    // What the drawing set is its own again.
    for (const auto& s : stored)
    {
        GLint value = -1;
        glGetIntegerv(s.name, &value);
        EXPECT_EQ(value, s.hostile) << s.name;
    }
    for (const auto& t : transferred)
    {
        GLfloat value = -1;
        glGetFloatv(t.name, &value);
        EXPECT_EQ(value, t.hostile) << t.name;
    }
    GLint read = 0;
    glGetIntegerv(GL_READ_BUFFER, &read);
    EXPECT_EQ(read, GL_FRONT_LEFT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    NSOpenGLContext::clearCurrentContext();
    context->clearDrawable();
    context->release();
    view->release();
    format->release();
}

} // namespace NSOpenGLTest
