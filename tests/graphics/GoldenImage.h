#pragma once

// Pixel checks against small golden PNGs in tests/fixtures/graphics. A failing comparison writes
// the actual picture as <name>-actual.png into the test's build folder. With
// TESSELLAR_UPDATE_GOLDENS=1 in the environment a missing golden is written instead (look at it
// before committing it).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace GraphicsTest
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

// Compares with the golden; `tolerance` is the largest difference allowed in any channel.
::testing::AssertionResult MatchesGolden(const CPixels& actual, const std::string& name, int tolerance);

} // namespace GraphicsTest
