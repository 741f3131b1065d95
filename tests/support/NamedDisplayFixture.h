#pragma once

// A gtest fixture with an Xvfb display of its own (with the X11 bridge on it), named in DISPLAY for
// the connections a hosted plug-in opens itself; DISPLAY comes back after the test. Skipped where
// the display cannot start.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/XvfbDisplay.h"

namespace TessellarTest
{

class CNamedDisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = m_display.Start("800x600x24");
        if (!why.empty())
            GTEST_SKIP() << why;
        m_displayVariable.emplace("DISPLAY", m_display.GetName());
    }
    void TearDown() override
    {
        m_displayVariable.reset();
        m_display.Stop();
    }

    CXvfbDisplay m_display;
    std::optional<CScopedEnvironment> m_displayVariable;
};

} // namespace TessellarTest
