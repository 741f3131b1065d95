#pragma once

// What skins see of their layout and of their 3D views: a cell's visibility, size, size limits,
// position and offset; a group's internal alignment, margins, spacing, layout type and reflow; a
// cell's alignment and flexibility in its parent; the visibility of the widget a cell holds; a 3D
// object's visibility and opacity and the 3D objects' own counts and styles; the OpenGL view's
// rotation and translation and the driver strings it read when it made its context. Each is a
// value wrapper published as "<id>.<property>" through the publishing helper.
//
// Enumerations (alignments, layout type, draw style, graph style) are kept within their
// description's range before they reach the owner, which may index a table with them.
//
// The 3D objects belong to the widget library, so their wrappers are templates over the object's
// class, which binds its own members.
//
// Threads: the GUI thread.

#include "core/Geometry.h"
#include "datamodel/wrappers/CaptureValueSubStructWrapper.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"
#include "gui/GroupLayoutCell.h"
#include "gui/LayoutInterfaces.h"
#include "gui/LightWidgetLayoutCell.h"
#include "gui/WidgetLayoutCell.h"
#include "gui/mac/OpenGLWidget.h"

#include <climits>
#include <type_traits>
#include <utility>

namespace Velto::DataModel
{

namespace LayoutDetail
{
template <class Owner, class Value, class Stored = Value, class GetterOwner = Owner>
using TParam = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, Value, Stored,
                                    Core::CEventProvider, GetterOwner>;
// The type a one-argument setter takes (the enumeration itself, or an int).
template <class Setter> struct TSetterArgument;
template <class Owner, class Argument> struct TSetterArgument<void (Owner::*)(Argument)>
{
    using Type = std::remove_cv_t<std::remove_reference_t<Argument>>;
};
template <class Struct>
using TCellStruct = TCaptureValueSubStructWrapper<Layout::ILayoutCell, Objects::IConstParamInfo, Objects::CParamInfo,
                                                  Struct, int, int>;
} // namespace LayoutDetail

// Cells and groups.
using CCellVisibleWrapper = LayoutDetail::TParam<Layout::ILayoutCell, bool>;
using CLightWidgetCellVisibleWrapper = LayoutDetail::TParam<GUI::CLightWidgetLayoutCell, bool>;
using CWidgetCellVisibleWrapper = LayoutDetail::TParam<GUI::CWidgetLayoutCell, bool>;
using CGroupVAlignWrapper = LayoutDetail::TParam<Layout::IGroupLayoutCell, Core::Align::EVAlign>;
using CGroupHAlignWrapper = LayoutDetail::TParam<Layout::IGroupLayoutCell, Core::Align::EHAlign>;
using CGroupMarginWrapper = LayoutDetail::TParam<Layout::IGroupLayoutCell, int>;
using CGroupReflowWrapper = LayoutDetail::TParam<Layout::CGroupLayoutCell, bool>;
using CGroupSpacingWrapper = LayoutDetail::TParam<Layout::CGroupLayoutCell, int>;
using CGroupLayoutTypeWrapper = LayoutDetail::TParam<Layout::CGroupLayoutCell, Layout::ELayoutType>;
using COptionsFlexWrapper = LayoutDetail::TParam<Layout::ILayoutOptions, float>;
using COptionsVAlignWrapper = LayoutDetail::TParam<Layout::ILayoutOptions, Core::Align::EVAlign>;
using COptionsHAlignWrapper = LayoutDetail::TParam<Layout::ILayoutOptions, Core::Align::EHAlign>;
using CCellSizeWrapper = TCaptureValueSubStructWrapper<Layout::ILayoutCell, Objects::IConstParamInfo,
                                                       Objects::CParamInfo, Core::C2DSize, int, int,
                                                       Core::CEventProvider, Graphics::I2DSize>;
using CCellSizeLimitWrapper = LayoutDetail::TCellStruct<Core::C2DSize>;
using CCellOffsetWrapper = LayoutDetail::TCellStruct<Core::C2DVector>;
using CCellPositionWrapper = TConstCaptureValueSubStructWrapper<Layout::ILayoutCell, Objects::IConstParamInfo,
                                                                Objects::CParamInfo, Core::C2DPoint, int>;

// 3D objects of the widget library.
template <class Object3D> using T3DObjectBoolWrapper = LayoutDetail::TParam<Object3D, bool>;
template <class Object3D> using T3DObjectFloatWrapper = LayoutDetail::TParam<Object3D, float>;
template <class Object3D> using T3DObjectIntWrapper = LayoutDetail::TParam<Object3D, int>;
// A style enumeration whose setter takes int.
template <class Object3D, class Style> using T3DObjectStyleWrapper = LayoutDetail::TParam<Object3D, Style, int>;

// The OpenGL view.
using CGLViewFloatWrapper = LayoutDetail::TParam<GUI::OpenGL::COpenGLWidget, float>;
using CGLStringWrapper = TConstCaptureValueWrapper<GUI::OpenGL::COpenGLWidgetBase, Objects::IConstStringInfo,
                                                   Objects::CStringInfo, const char*>;

namespace LayoutRows
{
using Objects::kParamTypeBoolean;
using Objects::kParamTypeInteger;
using Objects::kParamTypeReal;
constexpr double kIntMax = INT_MAX;

inline const SPropertyDescription kDisplay{"display", nullptr, kParamTypeBoolean, 0, 1, "false;true"};
inline const SPropertyDescription kVisible{"visible", nullptr, kParamTypeBoolean, 0, 1, "false;true"};
inline const SPropertyDescription kWidgetVisible{"visible", nullptr, kParamTypeBoolean, 0, 1, "Hide;Show"};
inline const SPropertyDescription kInternalVAlign{"internal_v_align", nullptr, kParamTypeInteger, 0, 2,
                                                  "top;center;bottom"};
inline const SPropertyDescription kInternalHAlign{"internal_h_align", nullptr, kParamTypeInteger, 0, 2,
                                                  "left;center;right"};
inline const SPropertyDescription kLayoutType{"layout_type", nullptr, kParamTypeInteger, 0, 2,
                                              "horizontal;vertical;stack"};
inline const SPropertyDescription kReflow{"reflow", nullptr, kParamTypeBoolean, 0, 1, "Off;On"};
inline const SPropertyDescription kOpacity{"opacity", nullptr, kParamTypeReal, 0, 1};
inline const SPropertyDescription kHAlign{"h_align", "H Align", kParamTypeInteger, 0, 2, "left;center;right"};
inline const SPropertyDescription kVAlign{"v_align", "V Align", kParamTypeInteger, 0, 2, "top;center;bottom"};
inline const SPropertyDescription kFlex{"flex", "Flex", kParamTypeReal, 0, 100, nullptr, 0, "%.0f"};
inline const SPropertyDescription kWidth{"width", "Width", kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kHeight{"height", "Height", kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kMinWidth{"min_width", "Min Width", kParamTypeInteger, -1, kIntMax};
inline const SPropertyDescription kMinHeight{"min_height", "Min Height", kParamTypeInteger, -1, kIntMax};
inline const SPropertyDescription kMaxWidth{"max_width", "Max Width", kParamTypeInteger, -1, kIntMax};
inline const SPropertyDescription kMaxHeight{"max_height", "Max Height", kParamTypeInteger, -1, kIntMax};
inline const SPropertyDescription kHPosition{"h_position", "H Position", kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kVPosition{"v_position", "V Position", kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kHOffset{"h_offset", "Horizontal Offset", kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kVOffset{"v_offset", "Vertical Offset", kParamTypeInteger, 0, kIntMax};
// 3D objects.
inline const SPropertyDescription kPositionsCount{"positions_count", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kDrawStyle{"draw_style", nullptr, kParamTypeInteger, 1, 2, "wireframe;solid", 1};

// Margins and spacing take their range from the element ("min_spacing"/"max_spacing"...), -100..100
// when it gives none.
inline SPropertyDescription MarginRow(const char* property, double min = -100, double max = 100)
{
    return SPropertyDescription{property, nullptr, kParamTypeInteger, min, max, nullptr, 0, "%.0f"};
}

// The OpenGL view's transform, in degrees and scene units.
struct SGLTransformRow
{
    SPropertyDescription description;
    float (GUI::OpenGL::COpenGLWidget::*getter)() const;
    void (GUI::OpenGL::COpenGLWidget::*setter)(float);
    Core::IEventProvider& (GUI::OpenGL::COpenGLWidget::*changed)();
};

inline const SGLTransformRow kGLTransform[] = {
    {{"transform.rx", nullptr, kParamTypeReal, -180, 180}, &GUI::OpenGL::COpenGLWidget::GetRotationX,
     &GUI::OpenGL::COpenGLWidget::SetRotationX, &GUI::OpenGL::COpenGLWidget::GetRotationXEvent},
    {{"transform.ry", nullptr, kParamTypeReal, -180, 180}, &GUI::OpenGL::COpenGLWidget::GetRotationY,
     &GUI::OpenGL::COpenGLWidget::SetRotationY, &GUI::OpenGL::COpenGLWidget::GetRotationYEvent},
    {{"transform.rz", nullptr, kParamTypeReal, -180, 180}, &GUI::OpenGL::COpenGLWidget::GetRotationZ,
     &GUI::OpenGL::COpenGLWidget::SetRotationZ, &GUI::OpenGL::COpenGLWidget::GetRotationZEvent},
    {{"transform.tx", nullptr, kParamTypeReal, -10, 10}, &GUI::OpenGL::COpenGLWidget::GetTranslationX,
     &GUI::OpenGL::COpenGLWidget::SetTranslationX, &GUI::OpenGL::COpenGLWidget::GetTranslationXEvent},
    {{"transform.ty", nullptr, kParamTypeReal, -10, 10}, &GUI::OpenGL::COpenGLWidget::GetTranslationY,
     &GUI::OpenGL::COpenGLWidget::SetTranslationY, &GUI::OpenGL::COpenGLWidget::GetTranslationYEvent},
    {{"transform.tz", nullptr, kParamTypeReal, -20, 0}, &GUI::OpenGL::COpenGLWidget::GetTranslationZ,
     &GUI::OpenGL::COpenGLWidget::SetTranslationZ, &GUI::OpenGL::COpenGLWidget::GetTranslationZEvent},
};

// The scene's scale along each axis; the view has no event of its own for them, so a wrapper
// announces the writes made through it.
struct SGLRatioRow
{
    SPropertyDescription description;
    float (GUI::OpenGL::COpenGLWidget::*getter)() const;
    void (GUI::OpenGL::COpenGLWidget::*setter)(float);
};

inline const SGLRatioRow kGLRatio[] = {
    {{"x_ratio", nullptr, kParamTypeReal, 0, 1}, &GUI::OpenGL::COpenGLWidget::GetScaleX,
     &GUI::OpenGL::COpenGLWidget::SetScaleX},
    {{"y_ratio", nullptr, kParamTypeReal, 0, 1}, &GUI::OpenGL::COpenGLWidget::GetScaleY,
     &GUI::OpenGL::COpenGLWidget::SetScaleY},
    {{"z_ratio", nullptr, kParamTypeReal, 0, 1}, &GUI::OpenGL::COpenGLWidget::GetScaleZ,
     &GUI::OpenGL::COpenGLWidget::SetScaleZ},
};
} // namespace LayoutRows

// The properties of every cell element: ".display", ".internal_v_align", ".internal_h_align",
// ".h_margin" and ".v_margin" (groups only: `group` may be null), and the size, limit, position
// and offset members. Widths and heights are written through the cell's fixed-size setters and
// follow its size event; positions are read-only and follow its position event.
inline int PublishCellProperties(IPropertySink& sink, const char* id, Layout::ILayoutCell& cell,
                                 Layout::IGroupLayoutCell* group, const SPropertyDescription& hMarginRow,
                                 const SPropertyDescription& vMarginRow)
{
    using Layout::IGroupLayoutCell;
    using Layout::ILayoutCell;
    int published = 0;
    published += PublishParam(sink, id, LayoutRows::kDisplay, [&] {
        return new CCellVisibleWrapper(&cell, &ILayoutCell::IsVisible, &ILayoutCell::SetVisible);
    });
    if (group != nullptr)
    {
        published += PublishParam(sink, id, LayoutRows::kInternalVAlign, [&] {
            return new CGroupVAlignWrapper(group, &IGroupLayoutCell::GetInternalVAlign,
                                           &IGroupLayoutCell::SetInternalVAlign);
        });
        published += PublishParam(sink, id, LayoutRows::kInternalHAlign, [&] {
            return new CGroupHAlignWrapper(group, &IGroupLayoutCell::GetInternalHAlign,
                                           &IGroupLayoutCell::SetInternalHAlign);
        });
        published += PublishParam(sink, id, hMarginRow, [&] {
            return new CGroupMarginWrapper(group, &IGroupLayoutCell::GetHMargin, &IGroupLayoutCell::SetHMargin);
        });
        published += PublishParam(sink, id, vMarginRow, [&] {
            return new CGroupMarginWrapper(group, &IGroupLayoutCell::GetVMargin, &IGroupLayoutCell::SetVMargin);
        });
    }
    const struct
    {
        const SPropertyDescription& row;
        void (ILayoutCell::*setter)(const Core::C2DSize&);
        int (Core::C2DSize::*get)() const;
        void (Core::C2DSize::*set)(int);
    } sizes[] = {{LayoutRows::kWidth, &ILayoutCell::SetFixedWidth, &Core::C2DSize::GetWidth, &Core::C2DSize::SetWidth},
                 {LayoutRows::kHeight, &ILayoutCell::SetFixedHeight, &Core::C2DSize::GetHeight,
                  &Core::C2DSize::SetHeight}};
    for (const auto& s : sizes)
        published += PublishParam(sink, id, s.row, [&] {
            return new CCellSizeWrapper(&cell, &Graphics::I2DSize::GetSize, s.setter, s.get, s.set, nullptr, nullptr,
                                        &cell.GetSizeChangedEvent());
        });
    const struct
    {
        const SPropertyDescription& row;
        Core::C2DSize (ILayoutCell::*getter)() const;
        void (ILayoutCell::*setter)(const Core::C2DSize&);
        int (Core::C2DSize::*get)() const;
        void (Core::C2DSize::*set)(int);
    } limits[] = {
        {LayoutRows::kMinWidth, &ILayoutCell::GetMinSize, &ILayoutCell::SetMinSize, &Core::C2DSize::GetWidth,
         &Core::C2DSize::SetWidth},
        {LayoutRows::kMinHeight, &ILayoutCell::GetMinSize, &ILayoutCell::SetMinSize, &Core::C2DSize::GetHeight,
         &Core::C2DSize::SetHeight},
        {LayoutRows::kMaxWidth, &ILayoutCell::GetMaxSize, &ILayoutCell::SetMaxSize, &Core::C2DSize::GetWidth,
         &Core::C2DSize::SetWidth},
        {LayoutRows::kMaxHeight, &ILayoutCell::GetMaxSize, &ILayoutCell::SetMaxSize, &Core::C2DSize::GetHeight,
         &Core::C2DSize::SetHeight}};
    for (const auto& l : limits)
        published += PublishParam(
            sink, id, l.row, [&] { return new CCellSizeLimitWrapper(&cell, l.getter, l.setter, l.get, l.set); });
    published += PublishParam(sink, id, LayoutRows::kHPosition, [&] {
        return new CCellPositionWrapper(&cell, &ILayoutCell::GetPosition, &Core::C2DPoint::GetX,
                                        &cell.GetPositionChangedEvent());
    });
    published += PublishParam(sink, id, LayoutRows::kVPosition, [&] {
        return new CCellPositionWrapper(&cell, &ILayoutCell::GetPosition, &Core::C2DPoint::GetY,
                                        &cell.GetPositionChangedEvent());
    });
    published += PublishParam(sink, id, LayoutRows::kHOffset, [&] {
        return new CCellOffsetWrapper(&cell, &ILayoutCell::GetOffset, &ILayoutCell::SetOffset, &Core::C2DVector::GetX,
                                      &Core::C2DVector::SetX);
    });
    published += PublishParam(sink, id, LayoutRows::kVOffset, [&] {
        return new CCellOffsetWrapper(&cell, &ILayoutCell::GetOffset, &ILayoutCell::SetOffset, &Core::C2DVector::GetY,
                                      &Core::C2DVector::SetY);
    });
    return published;
}

// The properties of the row, column and layer-stack elements: ".reflow", ".spacing" and
// ".layout_type".
inline int PublishGroupProperties(IPropertySink& sink, const char* id, Layout::CGroupLayoutCell& group,
                                  const SPropertyDescription& spacingRow)
{
    using Layout::CGroupLayoutCell;
    int published = 0;
    published += PublishParam(sink, id, LayoutRows::kReflow, [&] {
        return new CGroupReflowWrapper(&group, &CGroupLayoutCell::IsReflow, &CGroupLayoutCell::SetReflow);
    });
    published += PublishParam(sink, id, spacingRow, [&] {
        return new CGroupSpacingWrapper(&group, &CGroupLayoutCell::GetSpacing, &CGroupLayoutCell::SetSpacing);
    });
    published += PublishParam(sink, id, LayoutRows::kLayoutType, [&] {
        return new CGroupLayoutTypeWrapper(&group, &CGroupLayoutCell::GetLayoutType, &CGroupLayoutCell::SetLayoutType);
    });
    return published;
}

// A cell's ".h_align", ".v_align" and ".flex" in its parent.
inline int PublishLayoutOptions(IPropertySink& sink, const char* id, Layout::ILayoutOptions& options)
{
    using Layout::ILayoutOptions;
    int published = 0;
    published += PublishParam(sink, id, LayoutRows::kHAlign, [&] {
        return new COptionsHAlignWrapper(&options, &ILayoutOptions::GetHAlign, &ILayoutOptions::SetHAlign);
    });
    published += PublishParam(sink, id, LayoutRows::kVAlign, [&] {
        return new COptionsVAlignWrapper(&options, &ILayoutOptions::GetVAlign, &ILayoutOptions::SetVAlign);
    });
    published += PublishParam(sink, id, LayoutRows::kFlex, [&] {
        return new COptionsFlexWrapper(&options, &ILayoutOptions::GetFlex, &ILayoutOptions::SetFlex);
    });
    return published;
}

// ".visible" of the widget a cell holds (light or native: the cell classes bind their own pair).
template <class Cell> bool PublishWidgetCellVisible(IPropertySink& sink, const char* id, Cell& cell)
{
    return PublishParam(sink, id, LayoutRows::kWidgetVisible, [&] {
        return new LayoutDetail::TParam<Cell, bool>(&cell, &Cell::IsWidgetVisible, &Cell::SetWidgetVisible);
    });
}

// The "VIEW_3D" element's view: the three axis ratios, the six transform values, whose gestures are
// the view's mouse drags, and the driver's ".vendor", ".renderer" and ".version" (empty until the view has made
// its OpenGL context, and notified when it has).
inline int PublishGLViewProperties(IPropertySink& sink, const char* id, GUI::OpenGL::COpenGLWidget& view)
{
    int published = 0;
    for (const LayoutRows::SGLRatioRow& row : LayoutRows::kGLRatio)
        published += PublishParam(sink, id, row.description,
                                  [&] { return new CGLViewFloatWrapper(&view, row.getter, row.setter); });
    Core::ICapture& mouse = view.GetCapture();
    for (const LayoutRows::SGLTransformRow& row : LayoutRows::kGLTransform)
        published += PublishParam(sink, id, row.description, [&] {
            return new CGLViewFloatWrapper(&view, row.getter, row.setter, nullptr, nullptr, &(view.*row.changed)(),
                                           &mouse.GetCaptureStartedEvent(), &mouse.GetCaptureEndedEvent());
        });
    using GUI::OpenGL::COpenGLWidgetBase;
    const struct
    {
        const char* property;
        const char* (COpenGLWidgetBase::*getter)() const;
    } strings[] = {{"vendor", &COpenGLWidgetBase::GetGLVendor},
                   {"renderer", &COpenGLWidgetBase::GetGLRenderer},
                   {"version", &COpenGLWidgetBase::GetGLVersion}};
    for (const auto& s : strings)
        published += PublishString(sink, id, s.property, false,
                                   [&] { return new CGLStringWrapper(&view, s.getter, &view.GetDriverTextsEvent()); });
    return published;
}

// A 3D object's ".visible" and ".opacity" (`Object3D` offers IsVisible, SetVisible, GetOpacity and
// SetOpacity, as the 3D objects' interface does).
template <class Object3D> int Publish3DObjectProperties(IPropertySink& sink, const char* id, Object3D& object)
{
    int published = 0;
    published += PublishParam(sink, id, LayoutRows::kVisible, [&] {
        return new T3DObjectBoolWrapper<Object3D>(&object, &Object3D::IsVisible, &Object3D::SetVisible);
    });
    published += PublishParam(sink, id, LayoutRows::kOpacity, [&] {
        return new T3DObjectFloatWrapper<Object3D>(&object, &Object3D::GetOpacity, &Object3D::SetOpacity);
    });
    return published;
}

// "XY_CURVES_3D": ".positions_count" of the curves object.
template <class Curves> bool Publish3DCurvesPositionsCount(IPropertySink& sink, const char* id, Curves& curves)
{
    return PublishParam(sink, id, LayoutRows::kPositionsCount, [&] {
        return new T3DObjectIntWrapper<Curves>(&curves, &Curves::GetPositionsCount, &Curves::SetPositionsCount);
    });
}

// "COLOR_SURFACE_3D": ".draw_style" (1 wireframe, 2 solid). The value is kept within that range
// before it becomes the surface's enumeration, whichever of the enumeration or an int its setter
// takes: a surface must never be handed a style it has no drawing for.
template <class Surface> bool Publish3DSurfaceDrawStyle(IPropertySink& sink, const char* id, Surface& surface)
{
    using Style = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<const Surface&>().GetDrawStyle())>>;
    using Stored = typename LayoutDetail::TSetterArgument<decltype(&Surface::SetDrawStyle)>::Type;
    using Wrapper = LayoutDetail::TParam<Surface, Style, Stored>;
    return PublishParam(sink, id, LayoutRows::kDrawStyle, [&] {
        auto* wrapper = new Wrapper(&surface, &Surface::GetDrawStyle, &Surface::SetDrawStyle);
        wrapper->SetClampToRange(true);
        return wrapper;
    });
}

} // namespace Velto::DataModel
