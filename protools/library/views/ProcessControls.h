#pragma once

// What the control views ask of the plug-in instance whose controls they show. The instance of
// the process model implements it; control indices count from 1.

#include <cstddef>
#include <cstdint>

class CPlugInView;

class IProcessControls
{
public:
    virtual ~IProcessControls() = default;

    virtual std::int32_t GetControlNumSteps(std::int32_t index, std::int32_t& count) = 0;
    virtual std::int32_t GetControlValue(std::int32_t index, std::int32_t& value) = 0;
    virtual std::int32_t GetControlDefaultValue(std::int32_t index, std::int32_t& value) = 0;
    // A change made by the views, passed to the host as a user edit.
    virtual std::int32_t RequestControlValue(std::int32_t index, std::int32_t value) = 0;
    virtual std::int32_t GetControlValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                               std::int32_t maxLength) = 0;
    // 0 when the text parsed, else the error code.
    virtual std::int32_t ControlTextToValue(std::int32_t index, std::int32_t& value, const char* text) = 0;
    virtual std::int32_t IsControlCharacterValid(std::int32_t index, char character, bool& valid) = 0;
    virtual void TouchControl(std::int32_t index) = 0;
    virtual void ReleaseControl(std::int32_t index) = 0;
    virtual void ServiceHostEvents() = 0;
};

// Binds control i (from 1) to the process control view of the tree that carries controlIDs[i - 1],
// as the instance does when its view gets a port (with the instance) or loses it (with null).
// 'NONE' binds nothing, and a view of another class under a control's ID is left alone.
void ConnectProcessControlViews(CPlugInView& top, IProcessControls* process, const std::uint32_t* controlIDs,
                                std::size_t count);
