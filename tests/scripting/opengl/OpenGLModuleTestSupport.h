#pragma once

// A 3D view's frames for the OpenGL module's tests, without a window: a view made in the render
// process (found beside the test program), and frames recorded on the calling thread while a test
// runs its scripts, played there, and read back as the view's picture.

#include "scripting/glrender/GLRecorder.h"
#include "scripting/glrender/GLRenderClient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace OpenGLModuleTestSupport
{

class CViewFrames
{
public:
    static constexpr int kSize = 16;

    explicit CViewFrames(int size = kSize) : m_size(size)
    {
        auto& client = Velto::GLStream::CGLRenderClient::Get();
        m_view = client.NewView();
        Made();
    }
    ~CViewFrames() { Velto::GLStream::CGLRenderClient::Get().DropView(m_view); }
    CViewFrames(const CViewFrames&) = delete;
    CViewFrames& operator=(const CViewFrames&) = delete;

    // The view made in the renderer running now (again, after it ended, waiting for its start);
    // false with the reason.
    bool Made()
    {
        auto& client = Velto::GLStream::CGLRenderClient::Get();
        // What ended the renderer since the view's last frame was charged to it, or to no view.
        if (client.Poll(m_view, m_failure) == Velto::GLStream::EGLOutcome::kRefused)
            return false;
        if (client.IsMade(m_view, m_size, m_size))
            return true;
        Velto::GLStream::CGLRenderClient::SDriverTexts texts;
        const std::uint64_t bytes = std::uint64_t{4} << 20;
        return client.MakeView(m_view, m_size, m_size, bytes, texts, m_failure) == Velto::GLStream::EGLOutcome::kDone;
    }

    // Records what `draw` does into a frame and plays it: true when the picture came back, else
    // the reason is in GetFailure(). `recorded`, when given, sees the frame's commands before
    // they are played.
    bool Draw(const std::function<void()>& draw, const std::function<void(std::string_view)>& recorded = {})
    {
        m_failure.clear();
        if (!Made())
            return false;
        auto& client = Velto::GLStream::CGLRenderClient::Get();
        const std::uint32_t view = m_view;
        Velto::GLStream::CGLFrameRecorder recorder(
            view, m_size, m_size, client.GetGeneration(),
            [&client, view](std::string_view commands, std::chrono::nanoseconds& waitLeft, std::uint32_t& answer,
                            std::string& why)
            { return client.Query(view, commands, waitLeft, answer, why) == Velto::GLStream::EGLOutcome::kDone; });
        {
            const Velto::GLStream::CGLRecordingScope recording(recorder);
            draw();
        }
        if (!recorder.GetFailure().empty())
        {
            m_failure = recorder.GetFailure();
            client.Distrust();
            return false;
        }
        const std::uint32_t* picture = nullptr;
        const std::string commands = recorder.TakeCommands();
        if (recorded)
            recorded(commands);
        if (client.Frame(view, commands, recorder.WaitLeft(), picture, m_failure) != Velto::GLStream::EGLOutcome::kDone)
            return false;
        m_picture.assign(picture, picture + static_cast<std::size_t>(m_size) * m_size);
        return true;
    }

    // The last picture's pixel at (x, y), counted from the bottom left as OpenGL counts, as
    // 0xAARRGGBB (premultiplied).
    std::uint32_t Pixel(int x, int y) const
    {
        if (m_picture.empty())
            return 0xDEADBEEFu;
        return m_picture[static_cast<std::size_t>(m_size - 1 - y) * m_size + x];
    }

    std::uint32_t GetView() const { return m_view; }
    int GetSize() const { return m_size; }
    const std::string& GetFailure() const { return m_failure; }
    const std::vector<std::uint32_t>& GetPicture() const { return m_picture; }

private:
    int m_size;
    std::uint32_t m_view = 0;
    std::string m_failure;
    std::vector<std::uint32_t> m_picture;
};

} // namespace OpenGLModuleTestSupport
