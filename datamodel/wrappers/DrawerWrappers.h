#pragma once

// What skins see of the widget library's drawers, buttons and skin widgets: a graph's anti-alias
// flag, positions count and style, a drawer's extra pixels (read-only) and paused state, a
// scratch pad's pixel ranges, a button's loop flag, a pushable widget's pushed state, a skin
// widget's loaded state and a sub-skin's source file and markup. The owners belong to the widget
// library and the skin elements, which bind their own member functions; this header gives the
// wrapper types and the rows that describe each published property.
//
// A graph style is kept within its description's range before it reaches the drawer.
//
// Threads: the GUI thread.

#include "datamodel/wrappers/CaptureValueWrapper.h"
#include "datamodel/wrappers/PropertyPublisher.h"

#include <climits>

namespace Velto::DataModel
{

template <class Owner>
using TDrawerBoolWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, bool, bool>;
template <class Owner>
using TDrawerIntWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, int, int>;
// A style enumeration whose setter takes int.
template <class Owner, class Style>
using TDrawerStyleWrapper = TCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, Style, int>;
template <class Owner>
using TExtraPixelsWrapper = TConstCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, double>;
template <class Owner>
using TLoadedWrapper = TConstCaptureValueWrapper<Owner, Objects::IConstParamInfo, Objects::CParamInfo, bool>;
template <class Owner>
using TSubSkinSourceWrapper = TCaptureValueWrapper<Owner, Objects::IConstStringInfo, Objects::CStringInfo,
                                                   const char*, const char*>;

namespace DrawerRows
{
using Objects::kParamTypeBoolean;
using Objects::kParamTypeInteger;
constexpr double kIntMax = INT_MAX;

inline const SPropertyDescription kAntiAlias{"anti_alias", nullptr, kParamTypeBoolean, 0, 1, "Off;On"};
inline const SPropertyDescription kXExtraPixels{"x_extra_pixels", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kYExtraPixels{"y_extra_pixels", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kPositionsCount{"positions_count", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kGraphStyle{"graph_style", nullptr, kParamTypeInteger, 0, 1, "Dots;Curve"};
inline const SPropertyDescription kPaused{"paused", nullptr, kParamTypeBoolean, 0, 1, "running;paused"};
inline const SPropertyDescription kXPixelRange{"x_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kYPixelRange{"y_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kZPixelRange{"z_pixel_range", nullptr, kParamTypeInteger, 0, kIntMax};
inline const SPropertyDescription kLoop{"loop", "Loop", kParamTypeBoolean, 0, 1, "false;true"};
inline const SPropertyDescription kPushed{"pushed", "Pushed", kParamTypeBoolean, 0, 1, "up;down"};
} // namespace DrawerRows

} // namespace Velto::DataModel
