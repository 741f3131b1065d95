#pragma once

// Native controls bound to a parameter's normalised position (0..1), never to its value, so the
// control's configuration (range, reverse, positions count) decides what on, off or each item
// means. The check box is on above position 0.5; a click is one gesture that writes the position
// it started from, then 0 or 1. The drop-down list with automatic items shows one item per
// position, rebuilt whenever the position mapping or the value texts change; a list without them
// is filled by its owner. GUI thread only.

#include "core/Command.h"
#include "gui/mac/Button.h"
#include "gui/mac/DropDownListWidget.h"
#include "gui/widgets/ParamControl.h"
#include "gui/widgets/ParamTextViewer.h"

#include <memory>

namespace Velto::DataModel::GUIWidgets
{

class CGUISysParamCheckBox : public GUI::Widgets::CCheckBoxBase
{
public:
    // The parameter is borrowed.
    explicit CGUISysParamCheckBox(ICaptureParam& param);
    ~CGUISysParamCheckBox() override;

    // Follows the position, then asks for a redraw.
    void Invalidate() override;
    GUI::IButtonEventsHandler& GetEventsHandler() override { return m_handler; }
    Controls::CParamControl& GetControl() { return m_control; }

protected:
    bool CreateNative(GUI::IWidget& parent) override;

private:
    class CEventsHandler final : public GUI::IButtonEventsHandler
    {
    public:
        explicit CEventsHandler(CGUISysParamCheckBox& owner) : m_owner(owner) {}
        void OnClicked() override;

    private:
        CGUISysParamCheckBox& m_owner;
    };

    Controls::CParamControl m_control;
    Core::TCommand<CGUISysParamCheckBox> m_invalidate{this, &CGUISysParamCheckBox::Invalidate};
    CEventsHandler m_handler{*this};
};

class CGUISysParamDropDownList : public GUI::Widgets::CDropDownListWidgetBase
{
public:
    // The parameter is borrowed.
    CGUISysParamDropDownList(ICaptureParam& param, bool automaticItems);
    ~CGUISysParamDropDownList() override;

    // Selects the item of the current position among the items in the list, then redraws.
    void Invalidate() override;
    IDropDownListEventsHandler& GetEventsHandler() override { return m_handler; }
    // One item per position, with the value texts of the viewer; nothing for a continuous
    // parameter, a list without automatic items or one without its native control. A range of
    // more positions than a menu can show (a skin's integer parameter over millions of values)
    // gets kMaxAutomaticItems items, evenly spaced over it, as every item stands for a position.
    void RebuildItems();
    static constexpr int kMaxAutomaticItems = 1024;
    Controls::CParamControl& GetControl() { return m_control; }
    Controls::CParamTextViewer& GetTextViewer() { return m_textViewer; }

protected:
    bool CreateNative(GUI::IWidget& parent) override;

private:
    class CEventsHandler final : public IDropDownListEventsHandler
    {
    public:
        explicit CEventsHandler(CGUISysParamDropDownList& owner) : m_owner(owner) {}
        void OnSelectionStart() override;
        void OnItemSelected(int index) override;
        void OnSelectionEnd() override;
        bool enabled = true;

    private:
        CGUISysParamDropDownList& m_owner;
    };

    Controls::CParamControl m_control;
    Controls::CParamTextViewer m_textViewer;
    Core::TCommand<CGUISysParamDropDownList> m_rebuild{this, &CGUISysParamDropDownList::RebuildItems};
    CEventsHandler m_handler{*this};
    bool m_automaticItems;
    Core::TCommand<CGUISysParamDropDownList> m_invalidate{this, &CGUISysParamDropDownList::Invalidate};
};

} // namespace Velto::DataModel::GUIWidgets
