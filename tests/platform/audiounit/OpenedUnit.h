#pragma once

#include "platform/audiounit/AudioUnit.h"
#include "platform/audiounit/FakeUnits.h"

namespace AudioUnitTest
{

// One fake unit found by its description and opened for the length of a test.
struct OpenedUnit
{
    explicit OpenedUnit(const ComponentDescription& d)
    {
        AudioUnitStandIn::RegisterFakeAudioUnits();
        ComponentDescription looking = d;
        unit = OpenComponent(FindNextComponent(nullptr, &looking));
    }
    ~OpenedUnit() { CloseComponent(unit); }
    OpenedUnit(const OpenedUnit&) = delete;
    OpenedUnit& operator=(const OpenedUnit&) = delete;
    AudioUnit unit = nullptr;
};

} // namespace AudioUnitTest
