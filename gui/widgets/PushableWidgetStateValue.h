#pragma once

// The value of a pushable widget's state, by which the images of buttons, switches, knobs and
// sliders are indexed.

namespace Velto::DataModel::GUIWidgets::PushableWidget
{

enum EStateValue
{
    kDisabled = 0,
    kNormal = 1,
    kFocused = 2,
    kHovered = 3,
    kPushed = 4,
};

inline constexpr int kStateValuesCount = 5;

} // namespace Velto::DataModel::GUIWidgets::PushableWidget
