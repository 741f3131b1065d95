#pragma once

// An insert's view opened as the Pro Tools host opens it: the host asks the instance for its view
// rectangle, makes a document window of that size with a port, and hands the instance the port;
// the plug-in puts its own window over the host window and shows its GUI there. Without a display
// everything draws off-screen, and the bundle hands out the picture of its window and the skin's
// load report (its framework world is its own, so only it can run its GUI's posted work).
//
// Threads: the host's main thread only, like the view routines.

#include <cstdint>
#include <string>

struct OpaqueGrafPtr;
struct OpaqueWindowPtr;

namespace Velto::OfflineHost
{

class CProToolsSession;

class CInsertView
{
public:
    CInsertView(CProToolsSession& session, int insert);
    ~CInsertView();
    CInsertView(const CInsertView&) = delete;
    CInsertView& operator=(const CInsertView&) = delete;

    // False with a message when the insert offers no view (with its skin's load report: a refused
    // skin leaves the insert without one) or its bundle lacks the view exports.
    bool Open(std::string& error);
    // Detaches the instance from the host window (as the host does when it closes the window).
    void Close();
    bool IsOpen() const { return m_port != nullptr; }
    // Whether the user closed the insert's window (its close button on a display): the host window
    // no longer shows though the host did not hide it, or the plug-in's window over it is gone.
    bool WasClosed() const;

    // Runs the GUI's posted work and draws what changed.
    void Run();
    // The plug-in window's picture (to `pngPath` when it is not empty), its size and the errors
    // and warnings reported while the bundle loaded its skins (empty when none); false with a
    // message, also when the picture was taken but the window's skin failed to load.
    bool Capture(const std::string& pngPath, std::string& report, std::string& error);
    // Whether the last Capture took its picture of a skin that failed to load.
    bool SkinFailed() const { return m_skinFailed; }
    // What the skin shows under the identifier: a string's text or a parameter's value.
    enum class EObject
    {
        kNone,
        kString,
        kParam,
    };
    EObject ReadObject(const std::string& id, std::string& text, double& value) const;
    // How long the bundle's threads have waited for work done for the window in other processes (the
    // script checker), in seconds; 0 for a bundle that does not say.
    double GetWaitSeconds() const { return m_waitSeconds != nullptr ? m_waitSeconds() : 0.0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // From the host's open (its question for the view's size) to the first frame drawn, in seconds.
    double GetFirstFrameSeconds() const { return m_firstFrameSeconds; }
    // From the host's open to the frame in which every 3D view the window opened with was drawn
    // (a 3D view does not wait for the renderer to start: the frames before show the skin's
    // background in its place), in seconds; 0 when it has none, or the bundle does not say.
    double Get3DViewsDrawnSeconds() const { return m_viewsDrawnSeconds; }

private:
    // The errors and warnings of the bundle's skin loads, whether the view shows or not.
    std::string ReadReport() const;

    using RunFunction = void (*)();
    using CaptureFunction = int (*)(std::uint32_t, std::int32_t, const char*, char*, int, int*, int*);
    using ReadObjectFunction = int (*)(std::uint32_t, std::int32_t, const char*, char*, int, double*);
    using WaitSecondsFunction = double (*)();
    using WaitingViewsFunction = int (*)(std::uint32_t, std::int32_t);

    CProToolsSession& m_session;
    int m_insert;
    OpaqueWindowPtr* m_window = nullptr;
    OpaqueGrafPtr* m_port = nullptr;
    RunFunction m_run = nullptr;
    CaptureFunction m_capture = nullptr;
    ReadObjectFunction m_readObject = nullptr;
    WaitSecondsFunction m_waitSeconds = nullptr;
    WaitingViewsFunction m_waitingViews = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_skinFailed = false;
    double m_firstFrameSeconds = 0.0;
    double m_viewsDrawnSeconds = 0.0;
};

} // namespace Velto::OfflineHost
