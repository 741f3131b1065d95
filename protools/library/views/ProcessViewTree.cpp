/*
 * Lets a process drive a tree of plug-in views through the process view interface. Calls for the
 * whole window go to the top view, while a control view is wrapped in a handle on first request,
 * and that handle binds, highlights and identifies it. Binding stores the process in an adapter
 * that the handles of the tree share, then connects the view to this adapter. From then on the
 * view's reads and the user's edits run through the adapter to the process.
 */
#include "protools/library/views/ProcessViewTree.h"

#include <map>
#include <memory>

#include "protools/library/process/Process.h"
#include "protools/library/process/ProcessView.h"
#include "protools/library/views/ControlView.h"
#include "protools/library/views/ProcessControls.h"

namespace
{

// The process as its control views see it; the user's edits go to the host as the process's own.
class CProcessControlsOf final : public IProcessControls
{
public:
    // The methods below use the pointer without a null check, so a process has to be set before a
    // view asks for anything. One adapter serves the whole tree, so a new process here applies to
    // the views already connected as well.
    void SetProcess(CProcess* process) { m_process = process; }

    std::int32_t GetControlNumSteps(std::int32_t index, std::int32_t& count) override
    {
        return m_process->GetControlNumSteps(index, &count);
    }
    std::int32_t GetControlValue(std::int32_t index, std::int32_t& value) override
    {
        return m_process->GetControlValue(index, &value);
    }
    std::int32_t GetControlDefaultValue(std::int32_t index, std::int32_t& value) override
    {
        return m_process->GetControlDefaultValue(index, &value);
    }
    std::int32_t RequestControlValue(std::int32_t index, std::int32_t value) override
    {
        return m_process->SetControlValueFromUser(index, value);
    }
    std::int32_t GetControlValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                       std::int32_t maxLength) override
    {
        return m_process->GetControlValueText(index, value, text, maxLength);
    }
    std::int32_t ControlTextToValue(std::int32_t index, std::int32_t& value, const char* text) override
    {
        return m_process->ControlTextToValue(index, &value, text);
    }
    std::int32_t IsControlCharacterValid(std::int32_t index, char character, bool& valid) override
    {
        // Starts at 0, so a call that fails without writing the byte reports the character as not
        // valid.
        UInt8 answer = 0;
        const std::int32_t result =
            m_process->IsValidControlCharacter(index, static_cast<UInt8>(character), &answer);
        valid = answer != 0;
        return result;
    }
    void TouchControl(std::int32_t index) override { m_process->TouchControl(index); }
    void ReleaseControl(std::int32_t index) override { m_process->ReleaseControl(index); }
    void ServiceHostEvents() override { m_process->ProcessHostTokens(); }

private:
    CProcess* m_process = nullptr;
};

// One control view of the tree as the process binds and highlights it.
class CControlViewHandle final : public IProcessControlView
{
public:
    CControlViewHandle(CControlView& view, CProcessControlsOf& controls) : m_view(view), m_controls(controls) {}

    void Bind(CProcess* process, SInt32 controlIndex, bool redraw) override
    {
        // Only a process control view reads its value from a process; others keep their own.
        auto* bound = dynamic_cast<CProcessControlView*>(&m_view);
        if (bound == nullptr)
        {
            return;
        }
        if (process != nullptr)
        {
            // Set before Connect, which hands the adapter to the view. With a null process the
            // adapter keeps its last one and the view gets a null connection instead.
            m_controls.SetProcess(process);
        }
        bound->Connect(process != nullptr ? &m_controls : nullptr, controlIndex, redraw);
    }
    void RedrawEditors() override { m_view.RedrawEditors(); }
    bool IsProcessControlView() const override { return m_view.IsProcessControl(); }
    SInt32 GetBoundIndex() const override
    {
        const auto* bound = dynamic_cast<const CProcessControlView*>(&m_view);
        // Control indices start at 1, so 0 can stand for a view that is not a process control
        // view.
        return bound != nullptr ? bound->GetIndex() : 0;
    }
    OSType GetID() const override { return m_view.GetID(); }
    UInt8 GetHighlight() const override { return m_view.IsHighlighted() ? 1 : 0; }
    void SetHighlight(UInt8 on) override { m_view.SetHighlighted(on != 0); }
    // The returned text points into this handle, so the next call on the same handle overwrites
    // it.
    void GetHighlightDetails(SInt16* a, SInt16* b, const char** text) const override
    {
        SInt16 color = 0;
        SInt16 aux = 0;
        m_view.GetHighlightInfo(color, aux, m_text);
        *a = color;
        *b = aux;
        *text = m_text;
    }
    void SetHighlightDetails(SInt16 a, SInt16 b, const char* text) override { m_view.SetHighlightInfo(a, b, text); }

private:
    CControlView& m_view;
    CProcessControlsOf& m_controls;
    // The highlight text as last read (the view's text is at most 255 characters).
    mutable char m_text[256] = {};
};

class CProcessViewTree final : public IProcessView
{
public:
    // Takes ownership of the top view, which must not be null because the calls below use it
    // unchecked; NewProcessViewTree filters null out.
    explicit CProcessViewTree(CPlugInView* top) : m_top(top) {}

    void Initialize() override { m_top->Open(); }
    void SetPort(OpaqueGrafPtr* port) override
    {
        // The host's ports are QuickDraw ports; the host interface only names them opaquely.
        m_top->SetPort(reinterpret_cast<GrafPtr>(port));
    }
    void GetRect(Rect* rect) override { m_top->GetRect(*rect); }
    void Draw(Rect* area) override { m_top->Redraw(area); }
    void MouseDown(EventRecord* event) override
    {
        if (event != nullptr)
        {
            m_top->MouseDown(*event);
        }
    }
    // The answer is written even for a null event, which counts as not handled.
    void KeyDown(EventRecord* event, UInt8* handled) override
    {
        bool taken = false;
        if (event != nullptr)
        {
            m_top->KeyDown(*event, taken);
        }
        *handled = taken ? 1 : 0;
    }
    // The process passes vertical first and the views take horizontal first, so the two are
    // swapped.
    void MoveTo(SInt16 vertical, SInt16 horizontal) override { m_top->MoveTo(horizontal, vertical); }
    void SetActive(bool active) override
    {
        if (active)
        {
            m_top->Activate();
        }
        else
        {
            m_top->Deactivate();
        }
    }
    IProcessControlView* FindSubView(OSType id) override
    {
        return id == CProcess::kNoID ? nullptr : HandleOf(m_top->FindSubView(id));
    }
    // The index counts from 0 over the control views directly under the top view; other views are
    // skipped and deeper ones are not searched. With a control, a picture and a control as
    // children, index 1 gives the third child. An index out of range gives null.
    IProcessControlView* GetControlView(SInt32 index) override
    {
        SInt32 k = 0;
        for (CPlugInView* view = m_top->GetFirstSubView(); view != nullptr; view = view->GetNextSibling())
        {
            if (IProcessControlView* handle = HandleOf(view))
            {
                if (k++ == index)
                {
                    return handle;
                }
            }
        }
        return nullptr;
    }
    SInt32 GetControlIndexAt(Point where) override
    {
        CPlugInView* view = m_top->FindViewAt(where);
        // A disabled view passes the hit up to its parent. A slider disables its knob, for
        // instance, so a hit on the knob resolves to the slider. If no enabled view is found, the
        // index stays 0, which is no control.
        while (view != nullptr && !view->IsEnabled())
        {
            view = view->GetParent();
        }
        SInt32 index = 0;
        if (view != nullptr)
        {
            view->GetControlIndex(index);
        }
        return index;
    }

    CPlugInView* GetTop() const { return m_top.get(); }

private:
    // The handle of a control view (made on first use, kept while the tree lives); null for other
    // views.
    IProcessControlView* HandleOf(CPlugInView* view)
    {
        auto* control = dynamic_cast<CControlView*>(view);
        if (control == nullptr)
        {
            return nullptr;
        }
        // The map adds an empty entry for a control seen for the first time, and it is filled just
        // below. Later calls return the same handle.
        std::unique_ptr<CControlViewHandle>& handle = m_handles[control];
        if (!handle)
        {
            handle = std::make_unique<CControlViewHandle>(*control, m_controls);
        }
        return handle.get();
    }

    // Declared first, so gone last: the connected control views point at it until they go.
    CProcessControlsOf m_controls;
    std::unique_ptr<CPlugInView> m_top;
    // Declared after m_top, so the handles go before the views they refer to.
    std::map<CControlView*, std::unique_ptr<CControlViewHandle>> m_handles;
};

} // namespace

IProcessView* NewProcessViewTree(CPlugInView* top)
{
    return top != nullptr ? new CProcessViewTree(top) : nullptr;
}

CPlugInView* GetTopViewOf(IProcessView* view)
{
    auto* tree = dynamic_cast<CProcessViewTree*>(view);
    return tree != nullptr ? tree->GetTop() : nullptr;
}
