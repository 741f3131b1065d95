#pragma once

// A light widget's enabled state as an enable switch, so that whatever drives a native widget's
// enabled state (a published "enabled" parameter, a use-global link) drives a light widget alike.

#include "core/Enable.h"
#include "gui/LightWidget.h"

namespace Velto::GUI
{

class CLightWidgetEnable final : public Core::IEnable
{
public:
    explicit CLightWidgetEnable(CLightWidget& widget) : m_widget(widget) {}
    bool IsEnabled() const override { return m_widget.IsEnabled(); }
    Core::IEventProvider& GetEventProvider() override { return m_widget.GetEnabledChangedEvent(); }
    void SetEnabled(bool enabled) override { m_widget.SetEnabled(enabled); }

private:
    CLightWidget& m_widget;
};

} // namespace Velto::GUI
