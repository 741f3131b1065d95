// The view classes that layout descriptions can name, entered into the keyword table before the
// keywords.

#include "protools/library/views/ControlView.h"
#include "protools/library/views/DialControlEditor.h"
#include "protools/library/views/ItemListView.h"
#include "protools/library/views/LayoutReader.h"
#include "protools/library/views/MacControlViews.h"
#include "protools/library/views/PictureView.h"
#include "protools/library/views/SliderControlEditor.h"
#include "protools/library/views/StaticTextView.h"
#include "protools/library/views/TextControlEditor.h"
#include "protools/library/views/TextPopupControlEditor.h"
#include "protools/library/views/ViewPopupControlEditor.h"

namespace
{

// Gives each view class a plain function of one common signature, which the table can store as a
// pointer. T must derive from CCustomView and have a default constructor; the caller receives a
// newly allocated object.
template <typename T> CCustomView* Create()
{
    return new T;
}

} // namespace

// The strings are the names that layouts write, so renaming one breaks the layouts that use it,
// while a C++ class can be renamed freely. Call this before reading a layout that names these
// classes.
void RegisterStandardViewClasses()
{
    // The name need not follow the class: a background is just a plain CCustomView.
    RegisterViewClass("Background", Create<CCustomView>);
    RegisterViewClass("ItemList", Create<CItemListView>);
    RegisterViewClass("ProcessControl", Create<CProcessControlView>);
    RegisterViewClass("ScrollControl", Create<CScrollControlView>);
    RegisterViewClass("Slider", Create<CSliderControlEditor>);
    RegisterViewClass("Dial", Create<CDialControlEditor>);
    RegisterViewClass("TextEditor", Create<CTextControlEditor>);
    RegisterViewClass("RadioGroup", Create<CRadioGroupControlEditor>);
    RegisterViewClass("TextPopup", Create<CTextPopupControlEditor>);
    RegisterViewClass("Button", Create<CButtonView>);
    RegisterViewClass("CheckBox", Create<CCheckBoxView>);
    RegisterViewClass("RadioButton", Create<CRadioButtonView>);
    RegisterViewClass("StaticText", Create<CStaticTextView>);
    RegisterViewClass("Picture", Create<CPictureView>);
    RegisterViewClass("ViewPopup", Create<CViewPopupControlEditor>);
}
