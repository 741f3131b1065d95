#pragma once

#include "core/Command.h"

namespace TessellarTest
{
// Counts its runs: a listener of an event provider, a timer or a queued command.
class CCounter : public Velto::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};
} // namespace TessellarTest
