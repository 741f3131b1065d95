#pragma once

// Shared by the fake host libraries: the attached host and the export marker.

#include "platform/protools/FakeFrameworks.h"

#define FAKE_FRAMEWORK_EXPORT extern "C" __attribute__((visibility("default")))

namespace FakeFramework
{

inline const SFakeFrameworkHost*& AttachedHost()
{
    static const SFakeFrameworkHost* host = nullptr;
    return host;
}

inline void LogCall(const char* framework, const char* entry)
{
    if (const SFakeFrameworkHost* host = AttachedHost())
    {
        host->fLogCall(host->fContext, framework, entry);
    }
}

} // namespace FakeFramework

// Defined once per library: its other sources say FAKE_FRAMEWORK_SECONDARY_SOURCE.
#ifndef FAKE_FRAMEWORK_SECONDARY_SOURCE
FAKE_FRAMEWORK_EXPORT void TessellarFakeFrameworkAttach(const SFakeFrameworkHost* host)
{
    FakeFramework::AttachedHost() = host;
}
#endif
