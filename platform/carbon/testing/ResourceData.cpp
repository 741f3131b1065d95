/*
 * Builds test fixtures as raw bytes: a whole resource file, and the contents of string list,
 * version and picture resources. The Make functions return byte vectors that can serve as the data
 * of a TestResource, which WriteResourceFile lays out as header, data and map before writing it to
 * disk. PNG bytes come from MakeCheckerPNG and can be wrapped by MakePictureResource. Multi-byte
 * numbers are written most significant byte first, whatever the machine's own order.
 */
#include "platform/carbon/CarbonTesting.h"
#include "platform/carbon/MacResourcesTesting.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace
{

// Appends the low `size` bytes of v, highest first: PutBig(b, 0x1234, 2) adds 0x12, then 0x34.
// Bits above that size are dropped silently.
void PutBig(std::vector<std::uint8_t>& b, std::uint32_t v, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;)
    {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Cairo may hand over the PNG in several pieces, so each call adds to the end of the vector passed
// as closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

namespace CarbonStandIn
{

bool WriteResourceFile(const std::string& path, const std::vector<TestResource>& resources)
{
    // Types in order of first appearance, each with its references.
    std::vector<ResType> types;
    for (const TestResource& r : resources)
    {
        if (std::find(types.begin(), types.end(), r.type) == types.end())
        {
            types.push_back(r.type);
        }
    }
    std::vector<std::uint8_t> data;
    // dataOffsets and nameOffsets run parallel to `resources`; the reference lists below look them
    // up by the same index.
    std::vector<std::uint32_t> dataOffsets;
    std::vector<std::uint8_t> names;
    std::vector<std::uint32_t> nameOffsets;
    for (const TestResource& r : resources)
    {
        // Counted from the start of the data area, and taken before the block's four-byte length,
        // so the offset points at that length.
        dataOffsets.push_back(static_cast<std::uint32_t>(data.size()));
        PutBig(data, static_cast<std::uint32_t>(r.data.size()), 4);
        data.insert(data.end(), r.data.begin(), r.data.end());
        if (r.name.empty())
        {
            // 0xFFFF marks a resource without a name; it still takes a slot, which keeps the
            // indexes aligned.
            nameOffsets.push_back(0xFFFF);
            continue;
        }
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        // The length has to fit the single byte in front of the text, so longer names are cut to
        // 255 bytes.
        const std::size_t length = std::min<std::size_t>(r.name.size(), 255);
        names.push_back(static_cast<std::uint8_t>(length));
        names.insert(names.end(), r.name.begin(), r.name.begin() + static_cast<std::ptrdiff_t>(length));
    }
    const std::uint32_t dataOffset = 256;
    const std::uint32_t mapOffset = dataOffset + static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> typeList;
    std::vector<std::uint8_t> refLists;
    // Reference lists are located from the start of the type list, count field included. With two
    // types that list takes 2 + 8 * 2 = 18 bytes, so the first reference list is at 18; a type
    // with three resources puts the next at 18 + 3 * 12 = 54.
    const std::size_t typeListSize = 2 + 8 * types.size();
    // Counts are stored less one. With no resources at all this wraps to 0xFFFF.
    PutBig(typeList, static_cast<std::uint32_t>(types.size() - 1) & 0xFFFF, 2);
    for (ResType type : types)
    {
        std::uint32_t count = 0;
        const std::size_t refListOffset = typeListSize + refLists.size();
        for (std::size_t i = 0; i < resources.size(); ++i)
        {
            if (resources[i].type != type)
            {
                continue;
            }
            ++count;
            PutBig(refLists, static_cast<std::uint16_t>(resources[i].id), 2);
            PutBig(refLists, nameOffsets[i], 2);
            // Offsets have 24 bits; the top byte of this field holds the attributes, left at zero.
            PutBig(refLists, dataOffsets[i] & 0xFFFFFF, 4);
            PutBig(refLists, 0, 4);
        }
        PutBig(typeList, type, 4);
        // Cannot wrap: a type is listed only because some resource has it, so count is at least 1.
        PutBig(typeList, count - 1, 2);
        PutBig(typeList, static_cast<std::uint32_t>(refListOffset), 2);
    }
    // Map: header copy (16), next map (4), file ref (2), attributes (2), type list offset (2),
    // name list offset (2), then the type list, the reference lists and the names.
    std::vector<std::uint8_t> map(28, 0);
    // The type list follows the 28-byte map header directly; the high byte of its offset stays
    // zero.
    map[25] = 28;
    map.insert(map.end(), typeList.begin(), typeList.end());
    map.insert(map.end(), refLists.begin(), refLists.end());
    // Must come before the names are appended: the map's size at this point is the offset of the
    // name list.
    map[26] = static_cast<std::uint8_t>(map.size() >> 8);
    map[27] = static_cast<std::uint8_t>(map.size());
    map.insert(map.end(), names.begin(), names.end());
    std::vector<std::uint8_t> file;
    PutBig(file, dataOffset, 4);
    PutBig(file, mapOffset, 4);
    PutBig(file, static_cast<std::uint32_t>(data.size()), 4);
    PutBig(file, static_cast<std::uint32_t>(map.size()), 4);
    // Pads the 16 header bytes with zeros up to 256, where dataOffset says the data begins.
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), map.begin(), map.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open leaves the stream in an error state, so it is reported here as well.
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> MakeStringList(const std::vector<std::string>& strings)
{
    std::vector<std::uint8_t> out;
    PutBig(out, static_cast<std::uint32_t>(strings.size()), 2);
    for (const std::string& s : strings)
    {
        const std::size_t length = std::min<std::size_t>(s.size(), 255);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return out;
}

std::vector<std::uint8_t> MakeVersion(std::uint8_t major, std::uint8_t minorAndBug, std::uint8_t stage,
                                      std::uint8_t preRelease, std::uint16_t region,
                                      const std::string& shortVersion, const std::string& longVersion)
{
    std::vector<std::uint8_t> out = {major, minorAndBug, stage, preRelease};
    PutBig(out, region, 2);
    for (const std::string* s : {&shortVersion, &longVersion})
    {
        const std::size_t length = std::min<std::size_t>(s->size(), 255);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), s->begin(), s->begin() + static_cast<std::ptrdiff_t>(length));
    }
    return out;
}

std::vector<std::uint8_t> MakePictureResource(const std::vector<std::uint8_t>& png, Rect frame)
{
    std::vector<std::uint8_t> data;
    // Ten bytes come before the PNG: this size and four two-byte coordinates. A 100-byte PNG gives
    // 110. The field stops at 0xFFFF, yet a larger PNG is still appended whole.
    const std::size_t size = std::min<std::size_t>(png.size() + 10, 0xFFFF);
    data.push_back(static_cast<std::uint8_t>(size >> 8));
    data.push_back(static_cast<std::uint8_t>(size));
    for (SInt16 v : {frame.top, frame.left, frame.bottom, frame.right})
    {
        // Made unsigned before the shift so that negative coordinates keep their bit pattern: -2
        // becomes 0xFF, 0xFE.
        data.push_back(static_cast<std::uint8_t>(static_cast<UInt16>(v) >> 8));
        data.push_back(static_cast<std::uint8_t>(v));
    }
    data.insert(data.end(), png.begin(), png.end());
    return data;
}

std::vector<std::uint8_t> MakeCheckerPNG(int width, int height, RGBColor a, RGBColor b)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Colour `a` falls where x + y is even, so the top left pixel is `a` and its
            // neighbours are `b`.
            const RGBColor& c = ((x + y) & 1) == 0 ? a : b;
            cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes;
    cairo_surface_write_to_png_stream(s, AppendBytes, &bytes);
    cairo_surface_destroy(s);
    return bytes;
}

std::vector<std::uint8_t> MakeSolidPNG(int width, int height, RGBColor color)
{
    // With both colours equal, the checker pattern comes out as one flat area.
    return MakeCheckerPNG(width, height, color, color);
}

} // namespace CarbonStandIn
