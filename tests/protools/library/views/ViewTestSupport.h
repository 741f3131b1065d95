/*
 * Builds classic Mac resource data byte by byte and gives tests a surface to draw on and read
 * back. The helpers stack up: 16-bit numbers form rectangles, these form item records and dialogs,
 * and records are joined into an item list. ResourceFile then writes such data to disk and opens
 * it, so code under test can load it by type and id. OffscreenPort makes itself the current port
 * on creation, and its pixels can be read singly or compared with a stored image.
 */
#pragma once

// Shared pieces of the view tests: dialog item records and resource files built in memory, an
// off-screen port, and comparison of a port's pixels with a golden PNG.

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacResources.h"
#include "platform/carbon/MacResourcesTesting.h"
#include "platform/carbon/QuickDraw.h"
#include "support/GoldenImage.h"

namespace ViewTest
{

// High byte first, as resource data is stored: 200 becomes 00 C8 and -1 becomes FF FF. Anything
// beyond 16 bits is dropped.
inline void Put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

inline void PutRect(std::vector<std::uint8_t>& out, Rect r)
{
    Put16(out, r.top);
    Put16(out, r.left);
    Put16(out, r.bottom);
    Put16(out, r.right);
}

// One dialog item record: 4 unused bytes, rectangle, type, data length, data (padded to even).
inline std::vector<std::uint8_t> Item(std::uint8_t type, Rect r, const std::string& data)
{
    std::vector<std::uint8_t> out(4, 0);
    PutRect(out, r);
    out.push_back(type);
    // The length is a single byte, so data must not exceed 255 characters; 256 would be recorded
    // as 0.
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The padding byte is not part of the length: 5 characters are recorded as 5 but take 6 bytes.
    // As the fields before the data take 14 bytes, each record has an even size and the next one
    // starts on an even offset.
    if (data.size() % 2 == 1)
    {
        out.push_back(0);
    }
    return out;
}

// Returned as a string so that it can serve as the data of an Item. The length is kept with it, so
// a zero byte such as the first one of 200 (00 C8) is not lost.
inline std::string ResourceIDData(int id)
{
    return std::string{static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF)};
}

inline std::vector<std::uint8_t> ItemList(const std::vector<std::vector<std::uint8_t>>& items)
{
    std::vector<std::uint8_t> out;
    // The format stores the number of items minus one: a single item gives 0 and an empty list -1,
    // written as FF FF.
    Put16(out, static_cast<int>(items.size()) - 1);
    for (const auto& item : items)
    {
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

inline std::vector<std::uint8_t> DialogResource(Rect window, int itemListID)
{
    std::vector<std::uint8_t> out;
    PutRect(out, window);
    // The rectangle takes 8 bytes; zeros fill up to offset 18, where the item list id belongs. Two
    // id bytes and four more zeros complete the 24.
    out.resize(18, 0);
    Put16(out, itemListID);
    out.resize(24, 0);
    return out;
}

// A resource file written to a temporary folder and made current while the object lives.
class ResourceFile
{
public:
    explicit ResourceFile(const std::vector<CarbonStandIn::TestResource>& resources)
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char folder[] = "/tmp/ptviewsXXXXXX";
        if (mkdtemp(folder) != nullptr)
        {
            m_folder = folder;
            const std::string path = m_folder + "/views.rsrc";
            // A failure at any step leaves m_file at -1 and throws nothing, so a test that depends
            // on the file can ask IsOpen.
            if (CarbonStandIn::WriteResourceFile(path, resources))
            {
                m_file = CarbonStandIn::OpenResourceFileForTesting(path);
            }
        }
    }
    ~ResourceFile()
    {
        if (m_file > 0)
        {
            // The file is closed before its folder is removed, and the folder is removed even if
            // the file could not be opened.
            CloseResFile(m_file);
        }
        UseResFile(0);
        if (!m_folder.empty())
        {
            std::filesystem::remove_all(m_folder);
        }
    }
    // A copy would close the same file and remove the same folder a second time.
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;
    bool IsOpen() const { return m_file > 0; }

private:
    std::string m_folder;
    SInt16 m_file = -1;
};

class OffscreenPort
{
public:
    OffscreenPort(int width, int height, Point screen = {0, 0})
        : m_port(CarbonStandIn::NewOffscreenPort(width, height, screen))
    {
        ::SetPort(m_port);
    }
    // Views that still hold this port must be detached before this runs, which is why the fixtures
    // call SetPort(nullptr) on their top view.
    ~OffscreenPort() { CarbonStandIn::DisposeOffscreenPort(m_port); }
    OffscreenPort(const OffscreenPort&) = delete;
    OffscreenPort& operator=(const OffscreenPort&) = delete;
    GrafPtr Get() const { return m_port; }
    // Lets the object be passed directly where a port is expected, as in top.SetPort(port).
    operator GrafPtr() const { return m_port; }

    // The pixel at surface coordinates as 0xRRGGBB.
    std::uint32_t Pixel(int x, int y) const
    {
        cairo_surface_t* s = CarbonStandIn::PortSurfaceForTesting(m_port);
        // Rows are stepped in bytes by the stride, then indexed as 32-bit pixels with the top byte
        // masked off. There is no range check, so x and y must lie inside the surface.
        const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }

private:
    GrafPtr m_port;
};

inline std::uint32_t RGB(const RGBColor& c)
{
    // Channels have 16 bits and the high byte of each is kept: 0x8888 in all three gives 0x888888,
    // comparable with the result of Pixel.
    return (static_cast<std::uint32_t>(c.red >> 8) << 16) | (static_cast<std::uint32_t>(c.green >> 8) << 8) |
           (c.blue >> 8);
}

// Compares the port with tests/fixtures/protools_views/<name>.png, each channel within the
// tolerance (for antialiased text); see support/GoldenImage.h for updates and failures.
inline ::testing::AssertionResult MatchesGolden(GrafPtr port, const std::string& name, int tolerance)
{
    cairo_surface_t* surface = CarbonStandIn::PortSurfaceForTesting(port);
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing is
    // included.
    cairo_surface_flush(surface);
    // The stride is passed in pixels, not bytes: 400 bytes become 100.
    return TessellarTest::MatchesGolden(
        TessellarTest::CopyPixels(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                                  cairo_image_surface_get_height(surface),
                                  cairo_image_surface_get_stride(surface) / 4),
        "protools_views/" + name, tolerance);
}

} // namespace ViewTest
