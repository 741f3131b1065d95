#pragma once

// The host control of one framework parameter: everything the host asks of it (ID, default, steps,
// name and value text at a given length, typed text) is answered from the parameter's adapter,
// whose description and host mapping settings define the conversions. The control's ID is its
// host control index; output controls carry "OUT:" in front of their longer names.
//
// Threads: the host's main thread.

#include "protools/library/process/PluginControl.h"

namespace VeltoExt::RTASPlugin
{

class CRTASParamAdapter;

class CRTASPluginControl : public CPluginControl
{
public:
    // adapter: borrowed, outlives the control. The stored control value starts at the default.
    CRTASPluginControl(CRTASParamAdapter& adapter, bool output);

    OSType GetID() override;
    SInt32 GetDefaultValue() override;
    // The default follows the parameter's description; the host cannot move it.
    void SetDefaultValue(SInt32) override {}
    // By the parameter's type: 0 and 3 give 2, 1 the integer part of |max - min| + 1, others 1024.
    SInt32 GetNumSteps() override;
    // Throws CDAEError -7401 for a text that reads as no value.
    SInt32 TextToValue(const char* text) override;
    bool IsValidCharacter(char) override { return true; }
    void GetName(char* out, SInt32 maxLength, OSType controllerCode) override;
    SInt32 GetExtraValue() override { return 0; }
    SInt32 GetType() override { return 0; }
    // 1 for a continuous parameter (type 2 or unknown), 0 for the stepped types 0, 1 and 3.
    SInt32 GetOrientation() override;
    void GetValueString(char* out, SInt32 maxLength, SInt32 value) override;
    SInt32 GetFlag() override { return 1; }

    // The stored control value from a value in parameter units.
    void SetFromParameterValue(double value);
    bool IsOutput() const { return m_output; }

private:
    CRTASParamAdapter& m_adapter;
    bool m_output;
};

} // namespace VeltoExt::RTASPlugin
