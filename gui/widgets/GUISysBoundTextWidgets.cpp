/*
 * Builds the held control or viewer from the model object first, then gives the native text box or
 * tooltip base a reference to it through GetHeld().
 */
#include "gui/widgets/GUISysBoundTextWidgets.h"

namespace Velto::DataModel::GUIWidgets
{

CGUISysParamTextEditBox::CGUISysParamTextEditBox(ICaptureParam& param)
    : TRefHolder<Controls::CParamTextControl, 0>(param), CTextEditBoxBase(GetHeld())
{
    SetChangeOnType(false);
}

CGUISysStringEditBox::CGUISysStringEditBox(ICaptureString& string)
    : TRefHolder<Controls::CStringControl, 0>(string), CTextEditBoxBase(GetHeld())
{
    // Typing "abc" into an empty field thus sends "a", "ab" and "abc" in turn.
    SetChangeOnType(true);
}

CGUISysParamTooltip::CGUISysParamTooltip(const IConstCaptureParam& param, bool balloon)
    : TRefHolder<Controls::CParamTextViewer, 0>(param), CTooltipBase(GetHeld(), balloon)
{
}

CGUISysStringTooltip::CGUISysStringTooltip(const IConstCaptureString& string, bool balloon)
    : TRefHolder<Controls::CStringViewer, 0>(string), CTooltipBase(GetHeld(), balloon)
{
}

} // namespace Velto::DataModel::GUIWidgets
