#pragma once

// One program of a hosted VST 3 plug-in's program list as a preset. Loading it moves the
// program-change parameter to the program's normalized value: on the controller, and through the
// component handler, which queues the value for the component and notifies the framework.
//
// Threads: the control thread.

#include "core/CharString.h"
#include "platform/vst3/IEditController.h"
#include "serialization/Preset.h"

namespace Velto::Audio::VST3Host
{

class CVST3Preset : public virtual Plugin::IPreset
{
public:
    // Empty: no parameter, loading does nothing.
    CVST3Preset() = default;
    CVST3Preset(const char* name, Steinberg::int32 paramId, double value,
                Steinberg::Vst::IEditController* controller, Steinberg::Vst::IComponentHandler* handler)
        : m_paramId(paramId), m_value(value), m_controller(controller), m_handler(handler), m_name(name)
    {
    }
    CVST3Preset(const CVST3Preset& other)
        : IPreset(), m_paramId(other.m_paramId), m_value(other.m_value), m_controller(other.m_controller),
          m_handler(other.m_handler), m_name(other.m_name)
    {
    }
    CVST3Preset& operator=(const CVST3Preset& other)
    {
        m_paramId = other.m_paramId;
        m_value = other.m_value;
        m_controller = other.m_controller;
        m_handler = other.m_handler;
        m_name = other.m_name;
        return *this;
    }
    ~CVST3Preset() override = default;

    const char* GetName() const override { return m_name.GetString(); }
    // True when the value went to the controller or the handler.
    bool Load() override;

    Steinberg::int32 GetParamId() const { return m_paramId; }
    double GetValue() const { return m_value; }

private:
    Steinberg::int32 m_paramId = -1;
    double m_value = 0.0;
    Steinberg::Vst::IEditController* m_controller = nullptr; // borrowed from the adapter
    Steinberg::Vst::IComponentHandler* m_handler = nullptr;  // borrowed from the adapter
    Core::CCharString m_name;
};

} // namespace Velto::Audio::VST3Host
