#include "host/InsertView.h"

#include "audio/dsp/FilterProductInfo.h"
#include "host/ProToolsSession.h"
#include "platform/carbon/CarbonWindows.h"
#include "host/HostWindowPort.h"

#include <chrono>
#include <thread>
#include <vector>

namespace Velto::OfflineHost
{

namespace
{

// Routine selectors of the host's routine table.
constexpr int kGetViewRect = 4;
constexpr int kSetViewPort = 47;
// Where the host window stands on the screen.
constexpr SInt16 kWindowLeft = 80;
constexpr SInt16 kWindowTop = 60;
// Room for the skin's load report.
constexpr int kReportRoom = 16384;
// Room for a text the skin shows.
constexpr int kTextRoom = 1024;
// What the capture export answers when the view has no window over the host window.
constexpr int kNotOverTheHostWindow = -2;
// ... when the picture was taken of a skin that failed to load.
constexpr int kSkinFailed = -4;

std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CInsertView::CInsertView(CProToolsSession& session, int insert) : m_session(session), m_insert(insert) {}

CInsertView::~CInsertView()
{
    Close();
}

bool CInsertView::Open(std::string& error)
{
    if (IsOpen())
        return true;
    m_run = reinterpret_cast<RunFunction>(m_session.GetBundleFunction("RunInsertViews"));
    m_capture = reinterpret_cast<CaptureFunction>(m_session.GetBundleFunction("CaptureInsertView"));
    // Optional: a bundle without it shows its view all the same.
    m_readObject = reinterpret_cast<ReadObjectFunction>(m_session.GetBundleFunction("ReadInsertViewObject"));
    m_waitSeconds = reinterpret_cast<WaitSecondsFunction>(m_session.GetBundleFunction("InsertViewWaitSeconds"));
    m_waitingViews =
        reinterpret_cast<WaitingViewsFunction>(m_session.GetBundleFunction("CountInsertViewWaitingGLViews"));
    if (m_run == nullptr || m_capture == nullptr)
    {
        error = "the bundle cannot show an insert's view without a display";
        return false;
    }
    // The insert loads its skin when asked for its view's size: the time counts from here.
    const std::int64_t openedAt = NowNanoseconds();
    const std::uint32_t type = m_session.GetTypeID(m_insert);
    const std::int32_t instance = m_session.GetInstanceID(m_insert);
    Rect rect{0, 0, 0, 0};
    if (m_session.GetHost().Call<UInt32, SInt32, Rect*>(kGetViewRect, type, instance, &rect) != 0)
    {
        error = "the insert answered an error for its view's size";
        return false;
    }
    m_width = rect.right - rect.left;
    m_height = rect.bottom - rect.top;
    if (m_width <= 0 || m_height <= 0)
    {
        // A skin that was refused leaves the insert without a view: why is in its load report.
        error = "the insert has no view";
        const std::string report = ReadReport();
        if (!report.empty())
            error += "; its skin reported:\n  skin: " + report.substr(0, report.find_last_not_of('\n') + 1);
        return false;
    }
    const CarbonWindowBounds bounds{kWindowTop, kWindowLeft, static_cast<SInt16>(kWindowTop + m_height),
                                    static_cast<SInt16>(kWindowLeft + m_width)};
    if (CreateNewWindow(kDocumentWindowClass, 0, &bounds, &m_window) != 0)
    {
        error = "no host window could be made";
        return false;
    }
    // Titled as a host titles a plug-in window: the plug-in, then the insert it sits in.
    const Audio::DSP::IConstFilterProductInfo* product = m_session.GetProductInfo();
    const char* name = product != nullptr ? product->GetName() : nullptr;
    const std::string title =
        std::string(name != nullptr && *name != '\0' ? name : "Plug-in") + " - Insert " + std::to_string(m_insert + 1);
    CFStringRef titleText = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
    SetWindowTitleWithCFString(m_window, titleText);
    CFRelease(titleText);
    ShowWindow(m_window);
    m_port = NewHostWindowPort(m_width, m_height, kWindowLeft, kWindowTop);
    CarbonStandIn::SetWindowPort(m_window, reinterpret_cast<GrafPort*>(m_port));
    if (m_session.GetHost().Call<UInt32, SInt32, OpaqueGrafPtr*>(kSetViewPort, type, instance, m_port) != 0)
    {
        Close();
        error = "the insert refused the host window's port";
        return false;
    }
    // The GUI opens and draws its first frame once its posted work has run.
    m_run();
    m_firstFrameSeconds = static_cast<double>(NowNanoseconds() - openedAt) * 1e-9;
    // Served on as a window is until its 3D views are drawn (the renderer's start is no part of
    // the first frame), for as long as a start may take.
    if (m_waitingViews != nullptr && m_waitingViews(type, instance) > 0)
    {
        constexpr std::int64_t kPatience = std::int64_t{12} * 1000000000;
        while (m_waitingViews(type, instance) > 0 && NowNanoseconds() - openedAt < kPatience)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_run();
        }
        m_viewsDrawnSeconds = static_cast<double>(NowNanoseconds() - openedAt) * 1e-9;
    }
    return true;
}

void CInsertView::Close()
{
    if (m_port != nullptr)
    {
        m_session.GetHost().Call<UInt32, SInt32, OpaqueGrafPtr*>(kSetViewPort, m_session.GetTypeID(m_insert),
                                                                 m_session.GetInstanceID(m_insert), nullptr);
        if (m_run != nullptr)
            m_run();
    }
    if (m_window != nullptr)
    {
        DisposeWindow(m_window);
        m_window = nullptr;
    }
    if (m_port != nullptr)
    {
        DisposeHostWindowPort(m_port);
        m_port = nullptr;
    }
}

bool CInsertView::WasClosed() const
{
    if (m_window == nullptr || m_port == nullptr)
        return false;
    if (!IsValidWindowPtr(m_window) || !CarbonStandIn::IsWindowShown(m_window))
        return true;
    // On a display the plug-in's window over the host window is the one the window manager shows
    // with a close button: closed, it leaves the view without a window.
    int width = 0;
    int height = 0;
    return m_capture(m_session.GetTypeID(m_insert), m_session.GetInstanceID(m_insert), nullptr, nullptr, 0, &width,
                     &height) == kNotOverTheHostWindow;
}

void CInsertView::Run()
{
    if (IsOpen())
        m_run();
}

std::string CInsertView::ReadReport() const
{
    if (m_capture == nullptr)
        return {};
    std::vector<char> text(kReportRoom, '\0');
    int width = 0;
    int height = 0;
    // Without a view the picture is refused, but the report comes all the same.
    m_capture(m_session.GetTypeID(m_insert), m_session.GetInstanceID(m_insert), nullptr, text.data(), kReportRoom,
              &width, &height);
    return text.data();
}

bool CInsertView::Capture(const std::string& pngPath, std::string& report, std::string& error)
{
    if (!IsOpen())
    {
        error = "the view is not open";
        return false;
    }
    std::vector<char> text(kReportRoom, '\0');
    int width = 0;
    int height = 0;
    const int result = m_capture(m_session.GetTypeID(m_insert), m_session.GetInstanceID(m_insert),
                                 pngPath.empty() ? nullptr : pngPath.c_str(), text.data(), kReportRoom, &width,
                                 &height);
    report = text.data();
    m_skinFailed = result == kSkinFailed;
    if (result == -1)
        error = "the insert shows no skin";
    else if (result == kNotOverTheHostWindow)
        error = "the insert's window is not over the host window";
    else if (result == -3)
        error = "cannot write the picture " + pngPath;
    else
    {
        m_width = width;
        m_height = height;
    }
    if (m_skinFailed)
        error = "the skin of the insert's window failed to load (its report says why): the picture shows "
                "what was made of it";
    return result == 0;
}

CInsertView::EObject CInsertView::ReadObject(const std::string& id, std::string& text, double& value) const
{
    text.clear();
    value = 0.0;
    if (!IsOpen() || m_readObject == nullptr)
        return EObject::kNone;
    std::vector<char> room(kTextRoom, '\0');
    const int kind = m_readObject(m_session.GetTypeID(m_insert), m_session.GetInstanceID(m_insert), id.c_str(),
                                  room.data(), kTextRoom, &value);
    if (kind == 1)
    {
        text = room.data();
        return EObject::kString;
    }
    return kind == 2 ? EObject::kParam : EObject::kNone;
}

} // namespace Velto::OfflineHost
