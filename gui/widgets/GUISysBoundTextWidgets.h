#pragma once

// Native single-line text fields and tooltips in front of one model object: the value text of a
// parameter (editable, or shown as a widget's tooltip) and a string (editable, or a tooltip).
// Each holds its data-model control by value as its first base, so the control exists before the
// native base is given it and goes after the native base is gone; every conversion between value
// and text is the control's, and everything the user sees and does is the native base's.
//
// The parameter box sends its text when editing ends (change on type off), so a half-typed
// number never reaches the parameter; the string box sends every keystroke. Owners may change
// either with SetChangeOnType. The model objects are borrowed and must outlive the widgets.
//
// Threads: GUI thread only.

#include "core/RefHolder.h"
#include "gui/Tooltip.h"
#include "gui/mac/TextEditBox.h"
#include "gui/widgets/ParamTextViewer.h"
#include "gui/widgets/StringViewer.h"

namespace Velto::DataModel::GUIWidgets
{

class CGUISysParamTextEditBox : public Core::TRefHolder<Controls::CParamTextControl, 0>,
                                public GUI::Widgets::CTextEditBoxBase
{
public:
    explicit CGUISysParamTextEditBox(ICaptureParam& param);
    Controls::CParamTextControl& GetControl() { return GetHeld(); }
};

class CGUISysStringEditBox : public Core::TRefHolder<Controls::CStringControl, 0>,
                             public GUI::Widgets::CTextEditBoxBase
{
public:
    explicit CGUISysStringEditBox(ICaptureString& string);
    Controls::CStringControl& GetControl() { return GetHeld(); }
};

class CGUISysParamTooltip : public Core::TRefHolder<Controls::CParamTextViewer, 0>,
                            public GUI::Widgets::CTooltipBase
{
public:
    // The balloon flag is taken and, on this platform, changes nothing.
    CGUISysParamTooltip(const IConstCaptureParam& param, bool balloon);
    Controls::CParamTextViewer& GetViewer() { return GetHeld(); }
};

class CGUISysStringTooltip : public Core::TRefHolder<Controls::CStringViewer, 0>,
                             public GUI::Widgets::CTooltipBase
{
public:
    CGUISysStringTooltip(const IConstCaptureString& string, bool balloon);
    Controls::CStringViewer& GetViewer() { return GetHeld(); }
};

} // namespace Velto::DataModel::GUIWidgets
