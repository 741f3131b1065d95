#include "protools/adapter/RTASProcessView.h"

#include <memory>

#include "platform/carbon/QuickDraw.h"
#include "protools/adapter/RTASPluginView.h"
#include "protools/library/process/ProcessView.h"

namespace VeltoExt::RTASPlugin
{

namespace
{

class CHostProcessView final : public IProcessView
{
public:
    explicit CHostProcessView(CPlugInView* view) : m_view(view) {}

    void Initialize() override { m_view->Open(); }
    void SetPort(OpaqueGrafPtr* port) override
    {
        // The host's ports are QuickDraw ports; the host interface only names them opaquely.
        m_view->SetPort(reinterpret_cast<GrafPtr>(port));
    }
    void GetRect(Rect* rect) override { m_view->GetRect(*rect); }
    void Draw(Rect* area) override
    {
        Rect rect{};
        m_view->GetRect(rect);
        m_view->Draw(area != nullptr ? *area : rect);
    }
    void MouseDown(EventRecord* event) override
    {
        if (event != nullptr)
        {
            m_view->MouseDown(*event);
        }
    }
    void KeyDown(EventRecord* event, UInt8* handled) override
    {
        bool taken = false;
        if (event != nullptr)
        {
            m_view->KeyDown(*event, taken);
        }
        *handled = taken ? 1 : 0;
    }
    void MoveTo(SInt16 vertical, SInt16 horizontal) override { m_view->MoveTo(horizontal, vertical); }
    void SetActive(bool active) override
    {
        if (active)
        {
            m_view->Activate();
        }
        else
        {
            m_view->Deactivate();
        }
    }
    IProcessControlView* FindSubView(OSType) override { return nullptr; }
    IProcessControlView* GetControlView(SInt32) override { return nullptr; }
    SInt32 GetControlIndexAt(Point) override { return 0; }

    CPlugInView* GetView() const { return m_view.get(); }

private:
    std::unique_ptr<CPlugInView> m_view;
};

} // namespace

CPlugInView* NewRTASPluginView(IRTASPluginGUI* gui)
{
    return new CRTASPluginView(gui);
}

IProcessView* NewProcessViewOf(CPlugInView* view)
{
    return view != nullptr ? new CHostProcessView(view) : nullptr;
}

CPlugInView* GetHostViewOf(IProcessView* view)
{
    auto* host = dynamic_cast<CHostProcessView*>(view);
    return host != nullptr ? host->GetView() : nullptr;
}

} // namespace VeltoExt::RTASPlugin
