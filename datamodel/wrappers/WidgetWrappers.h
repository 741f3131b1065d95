#pragma once

// What skins see of the widgets and windows that skin elements build: every widget's focus,
// opacity and mouse-over state; a window's focus, opacity, title and position; a window
// controller's visibility and modality; the skin widget's opacity and loaded state; the display
// settings of the data-model viewers and the position of parameter controls. Each is a value
// wrapper published as "<id>.<property>" through the publishing helper, only for names the skin
// refers to.
//
// The native widget and window interfaces are bound here directly. The window controller, the
// skin widget, the viewers and the controls belong to the skin elements and the widget library,
// so their wrappers are templates over the owner class; the templates name the members those
// classes have (a viewer configuration's zoomed positions count, a control's mirror capture), so
// the library's own viewers, configurations and controls plug in as they are.
//
// Windows: writing ".visible" or ".modal" never runs a modal loop inside the write: the window
// queues its modal run (IWindow::SetModal) for the message loop, so a skin that tears itself
// down from within that run does not return into the write's freed objects.
//
// Threads: the GUI thread.

#include "core/Geometry.h"
#include "datamodel/wrappers/CaptureValueSubStructWrapper.h"
#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"
#include "gui/WidgetInterfaces.h"

#include <climits>
#include <string>

namespace Velto::DataModel
{

using CObjectBoolWrapper =
    TCaptureValueWrapper<GUI::IObject, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
using CObjectFloatWrapper =
    TCaptureValueWrapper<GUI::IObject, Objects::IConstParamInfo, Objects::CParamInfo, float, float>;
using CMouseOverWrapper =
    TConstCaptureValueWrapper<GUI::IWidgetBase, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
using CObjectPositionWrapper = TCaptureValueSubStructWrapper<GUI::IObject, Objects::IConstParamInfo,
                                                             Objects::CParamInfo, Core::C2DPoint, int, int>;

// A window's title. The window answers its title from a non-const operation (it may read it back
// from the native window), so this instance reads through that one instead of a const getter.
class CWindowTitleWrapper
    : public TCaptureValueWrapper<GUI::IWindow, Objects::IConstStringInfo, Objects::CStringInfo, const char*,
                                  const char*>
{
    using Base = TCaptureValueWrapper<GUI::IWindow, Objects::IConstStringInfo, Objects::CStringInfo, const char*,
                                      const char*>;

public:
    explicit CWindowTitleWrapper(GUI::IWindow* window)
        : Base(window, nullptr, &GUI::IWindow::SetTitle)
    {
    }

    VELTO_WRAPPER_NO_VPTR_CHECK const char* GetValue() const override
    {
        if (m_owner == nullptr)
            return m_info.GetDefaultValue();
        return m_owner->GetTitle();
    }
};

// Owners of the skin elements and the widget library, bound by their own classes.
template <class Controller>
using TWindowControllerWrapper =
    TCaptureValueWrapper<Controller, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
template <class SkinWidget>
using TSkinWidgetOpacityWrapper =
    TCaptureValueWrapper<SkinWidget, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;
template <class SkinWidget>
using TSkinWidgetLoadedWrapper =
    TConstCaptureValueWrapper<SkinWidget, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
template <class Viewer>
using TCurveViewerOrientationWrapper =
    TCaptureValueWrapper<Viewer, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
template <class Config>
using TViewerConfigDoubleWrapper =
    TCaptureValueWrapper<Config, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;
template <class Config>
using TViewerConfigIntWrapper = TCaptureValueWrapper<Config, Objects::IConstParamInfo, Objects::CParamInfo, int, int>;
template <class Viewer>
using TParamViewerPositionWrapper =
    TConstCaptureValueWrapper<Viewer, Objects::IConstParamInfo, Objects::CParamInfo, double>;
template <class Control>
using TParamControlValueWrapper =
    TCaptureValueWrapper<Control, Objects::IConstParamInfo, Objects::CParamInfo, double, double>;

namespace WidgetRows
{
using Objects::kParamTypeBoolean;
using Objects::kParamTypeInteger;
using Objects::kParamTypeReal;
constexpr double kIntMax = INT_MAX;

inline const SPropertyDescription kFocus{"focus", nullptr, kParamTypeBoolean, 0, 1, nullptr, 0, nullptr, true, 0};
inline const SPropertyDescription kOpacity{"opacity", nullptr, kParamTypeReal, 0, 1};
inline const SPropertyDescription kMouseOver{"mouse_over", nullptr, kParamTypeBoolean, 0, 1, nullptr, 0, nullptr,
                                             true, 0};
inline const SPropertyDescription kHPosition{"h_position", "H Position", kParamTypeInteger, 0, kIntMax, nullptr, 0,
                                             "%.0f"};
inline const SPropertyDescription kVPosition{"v_position", "V Position", kParamTypeInteger, 0, kIntMax, nullptr, 0,
                                             "%.0f"};
inline const SPropertyDescription kVisible{"visible", nullptr, kParamTypeBoolean, 0, 1};
inline const SPropertyDescription kModal{"modal", nullptr, kParamTypeBoolean, 0, 1};
// The skin's root element; the default is the opacity its attribute set.
inline const SPropertyDescription kWindowOpacity{"opacity", "Window Opacity", kParamTypeReal, 0, 1, nullptr, 0,
                                                 "%.2f"};
inline const SPropertyDescription kLoaded{"loaded", "Loaded", kParamTypeBoolean, 0, 1, "Not loaded;Loaded", 0,
                                          nullptr, true, 0};
inline const SPropertyDescription kWindowLoaded{"loaded", "Window Loaded", kParamTypeBoolean, 0, 1,
                                                "Not loaded;Loaded", 0, nullptr, true, 0};
// Curve viewers; a curve's own prefix ("x_curve.") goes before the property in the id part.
inline const SPropertyDescription kOrientation{"orientation", nullptr, kParamTypeBoolean, 0, 1,
                                               "horizontal;vertical"};
// A viewer configuration's positions count is a count, not a 0..1 value: a maximum of 1 would
// have every link and control treat any real count as out of range.
inline const SPropertyDescription kPositionsCount{"positions_count", nullptr, kParamTypeInteger, 0, kIntMax};
// The maximum comes from the element's "max_zoom" attribute (10 when absent): see ZoomRow.
inline const SPropertyDescription kOffset{"offset", nullptr, kParamTypeReal, 0, 1};
// A meter's shown position.
inline const SPropertyDescription kViewerValue{"value", nullptr, kParamTypeReal, 0, 1};
// A control's position is continuous: published as an integer 0..1, a knob bound to it through a
// link would snap to its two ends.
inline const SPropertyDescription kControlValue{"value", nullptr, kParamTypeReal, 0, 1};

inline SPropertyDescription ZoomRow(double maxZoom)
{
    return SPropertyDescription{"zoom", nullptr, kParamTypeReal, 1, maxZoom};
}
} // namespace WidgetRows

namespace WidgetDetail
{
// ".focus" and ".opacity", which widgets and windows share; each follows the object's own event.
inline int PublishFocusAndOpacity(IPropertySink& sink, const char* id, GUI::IObject& object)
{
    int published = 0;
    published += PublishParam(sink, id, WidgetRows::kFocus, [&] {
        return new CObjectBoolWrapper(&object, &GUI::IObject::HasFocus, &GUI::IObject::SetFocus, nullptr, nullptr,
                                      &object.GetFocusChangedEvent());
    });
    published += PublishParam(sink, id, WidgetRows::kOpacity, [&] {
        return new CObjectFloatWrapper(&object, &GUI::IObject::GetOpacity, &GUI::IObject::SetOpacity, nullptr, nullptr,
                                       &object.GetOpacityChangedEvent());
    });
    return published;
}
} // namespace WidgetDetail

// The three properties of every widget element: ".focus", ".opacity" (the widget keeps it within
// 0..1) and ".mouse_over" (read-only). Returns how many were published.
inline int PublishWidgetProperties(IPropertySink& sink, const char* id, GUI::IWidgetBase& widget)
{
    int published = WidgetDetail::PublishFocusAndOpacity(sink, id, widget);
    published += PublishParam(sink, id, WidgetRows::kMouseOver, [&] {
        return new CMouseOverWrapper(&widget, &GUI::IWidgetBase::IsMouseOver, &widget.GetMouseOverChangedEvent());
    });
    return published;
}

// A window element's own properties: ".focus", ".opacity", ".title" (default: the current title),
// ".h_position" and ".v_position" (defaults: where the window is now). Visibility and modality
// belong to its controller: PublishWindowControllerProperties.
inline int PublishWindowProperties(IPropertySink& sink, const char* id, GUI::IWindow& window)
{
    GUI::IObject* object = &window;
    int published = WidgetDetail::PublishFocusAndOpacity(sink, id, window);
    published += PublishString(sink, id, "title", true, [&] { return new CWindowTitleWrapper(&window); });
    published += PublishParam(sink, id, WidgetRows::kHPosition, [&] {
        return new CObjectPositionWrapper(object, &GUI::IObject::GetPosition, &GUI::IObject::SetPosition,
                                          &Core::C2DPoint::GetX, &Core::C2DPoint::SetX);
    });
    published += PublishParam(sink, id, WidgetRows::kVPosition, [&] {
        return new CObjectPositionWrapper(object, &GUI::IObject::GetPosition, &GUI::IObject::SetPosition,
                                          &Core::C2DPoint::GetY, &Core::C2DPoint::SetY);
    });
    return published;
}

// ".visible" and ".modal" of a window element, over its controller: `Controller` offers IsVisible,
// SetVisible, IsModal and SetModal (bool). `visibleChanged` is the window's visibility event, or
// null while the controller has no window yet (the wrapper then announces its own writes).
template <class Controller>
int PublishWindowControllerProperties(IPropertySink& sink, const char* id, Controller& controller,
                                      Core::IEventProvider* visibleChanged)
{
    using Wrapper = TWindowControllerWrapper<Controller>;
    int published = 0;
    published += PublishParam(sink, id, WidgetRows::kVisible, [&] {
        return new Wrapper(&controller, &Controller::IsVisible, &Controller::SetVisible, nullptr, nullptr,
                           visibleChanged);
    });
    published += PublishParam(sink, id, WidgetRows::kModal, [&] {
        return new Wrapper(&controller, &Controller::IsModal, &Controller::SetModal);
    });
    return published;
}

namespace WidgetDetail
{
// The row with its property behind an element prefix ("x_", "x_curve."); `storage` keeps the text.
inline SPropertyDescription Prefixed(const SPropertyDescription& row, const char* prefix, std::string& storage)
{
    storage = std::string(prefix != nullptr ? prefix : "") + row.property;
    SPropertyDescription prefixed = row;
    prefixed.property = storage.c_str();
    return prefixed;
}
} // namespace WidgetDetail

// The skin's root element: "window.opacity" (default: the opacity its attribute set) and
// "window.loaded". `SkinWidget` offers GetSkinOpacity, SetSkinOpacity (double), IsLoaded and
// GetLoadedEvent, as the skin widget does.
template <class SkinWidget> int PublishSkinWidgetProperties(IPropertySink& sink, SkinWidget& widget)
{
    int published = 0;
    published += PublishParam(sink, "window", WidgetRows::kWindowOpacity, [&] {
        return new TSkinWidgetOpacityWrapper<SkinWidget>(&widget, &SkinWidget::GetSkinOpacity,
                                                         &SkinWidget::SetSkinOpacity);
    });
    published += PublishParam(sink, "window", WidgetRows::kWindowLoaded, [&] {
        return new TSkinWidgetLoadedWrapper<SkinWidget>(&widget, &SkinWidget::IsLoaded, &widget.GetLoadedEvent());
    });
    return published;
}

// A viewer configuration of one axis, behind the element's prefix for that axis ("", "x_",
// "x_zoom_", a curve's "x_curve.x_"...): ".positions_count" (a count: 0..2147483647, default the
// count the configuration quantises with, after its positions zoom), ".zoom" (1..maxZoom) and
// ".offset" (0..1). `Config` offers the getters, setters and change events of a parameter viewer
// configuration (Controls::IParamViewerConfig).
template <class Config>
int PublishViewerConfigProperties(IPropertySink& sink, const char* id, const char* prefix, Config& config,
                                  double maxZoom)
{
    std::string storage;
    int published = 0;
    SPropertyDescription count = WidgetDetail::Prefixed(WidgetRows::kPositionsCount, prefix, storage);
    count.fixedDefault = true;
    count.defaultValue = config.GetZoomedPositionsCount();
    published += PublishParam(sink, id, count, [&] {
        return new TViewerConfigIntWrapper<Config>(&config, &Config::GetPositionsCount, &Config::SetPositionsCount);
    });
    published += PublishParam(sink, id, WidgetDetail::Prefixed(WidgetRows::ZoomRow(maxZoom), prefix, storage), [&] {
        return new TViewerConfigDoubleWrapper<Config>(&config, &Config::GetZoom, &Config::SetZoom, nullptr, nullptr,
                                                      &config.GetZoomChangedEvent());
    });
    published += PublishParam(sink, id, WidgetDetail::Prefixed(WidgetRows::kOffset, prefix, storage), [&] {
        return new TViewerConfigDoubleWrapper<Config>(&config, &Config::GetOffset, &Config::SetOffset, nullptr,
                                                      nullptr, &config.GetOffsetChangedEvent());
    });
    return published;
}

// A curve viewer's ".orientation" (behind a curve's prefix on XY graphs).
template <class Viewer>
bool PublishCurveViewerOrientation(IPropertySink& sink, const char* id, const char* prefix, Viewer& viewer)
{
    std::string storage;
    return PublishParam(sink, id, WidgetDetail::Prefixed(WidgetRows::kOrientation, prefix, storage), [&] {
        return new TCurveViewerOrientationWrapper<Viewer>(&viewer, &Viewer::IsVertical, &Viewer::SetVertical);
    });
}

// A meter's ".value": the shown position, read-only, with the viewer's gestures.
template <class Viewer> bool PublishParamViewerValue(IPropertySink& sink, const char* id, Viewer& viewer)
{
    return PublishParam(sink, id, WidgetRows::kViewerValue, [&] {
        auto& capture = viewer.GetCapture();
        return new TParamViewerPositionWrapper<Viewer>(&viewer, &Viewer::GetPosition,
                                                       &viewer.GetPositionChangedEvent(),
                                                       &capture.GetCaptureStartedEvent(),
                                                       &capture.GetCaptureEndedEvent());
    });
}

// A control's ".value" (behind its prefix): its position 0..1 as a real value. A gesture on the
// value is the control's mirror capture (StartMirrorCapture / StopMirrorCapture), whose events the
// wrapper relays: a link or a script moving the published position shows as a gesture of the
// control, as one made by another party on the parameter does.
template <class Control>
bool PublishParamControlValue(IPropertySink& sink, const char* id, const char* prefix, Control& control)
{
    std::string storage;
    return PublishParam(sink, id, WidgetDetail::Prefixed(WidgetRows::kControlValue, prefix, storage), [&] {
        auto& capture = control.GetCapture();
        return new TParamControlValueWrapper<Control>(
            &control, &Control::GetPosition, &Control::SetPosition, &Control::StartMirrorCapture,
            &Control::StopMirrorCapture, &control.GetPositionChangedEvent(), &capture.GetCaptureStartedEvent(),
            &capture.GetCaptureEndedEvent());
    });
}

} // namespace Velto::DataModel
