#pragma once

// The graphics tests' goldens live in tests/fixtures/graphics.

#include "support/GoldenImage.h"

namespace GraphicsTest
{
using TessellarTest::CopyPixels;
using TessellarTest::CPixels;
using TessellarTest::WritePng;

inline ::testing::AssertionResult MatchesGolden(const CPixels& actual, const std::string& name, int tolerance)
{
    return TessellarTest::MatchesGolden(actual, "graphics/" + name, tolerance);
}
} // namespace GraphicsTest
