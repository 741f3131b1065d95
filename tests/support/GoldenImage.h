#pragma once

// Pixel checks against small golden PNGs under tests/fixtures, named by their path there without
// ".png" ("graphics/text-fit"). A failing comparison writes the actual picture as
// <name>-actual.png into the test's working folder (its build folder). With
// TESSELLAR_UPDATE_GOLDENS=1 in the environment a missing golden is written instead (look at it
// before committing it).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace TessellarTest
{

struct CPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // premultiplied 0xAARRGGBB, rows top to bottom
};

// A copy of 32-bit pixels with the given stride in words.
CPixels CopyPixels(const void* data, int width, int height, int wordsPerRow);

// Writes the pixels as a PNG; false on failure.
bool WritePng(const CPixels& pixels, const std::string& path);

// Compares with the golden; `tolerance` is the largest difference allowed in any channel, alpha
// included.
::testing::AssertionResult MatchesGolden(const CPixels& actual, const std::string& name, int tolerance);

} // namespace TessellarTest
