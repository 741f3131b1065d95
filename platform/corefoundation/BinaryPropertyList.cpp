/*
 * Turns the bytes of a binary property list into CoreFoundation objects and back. Reading starts
 * at the trailer, which gives the integer sizes and the place of the offset table, then follows
 * object indices down from the top object. Writing goes over the object graph twice: Collect
 * numbers the objects, then Encode emits them in that order, because the width of a reference
 * depends on how many objects there are. Both directions limit the nesting depth, refuse cycles
 * and handle a shared object once. Failure comes back as null or false, with a reason in the error
 * string.
 */
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/PropertyListCoding.h"

namespace
{

using CFStandIn::As;
using CFStandIn::kMaxPropertyListDepth;

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Takes sizes of 0 to 8 bytes; the bytes 01 2C give 300. The caller must have checked that they
// lie inside the buffer.
std::uint64_t ReadBigEndian(const std::uint8_t* p, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        value = (value << 8) | p[i];
    }
    return value;
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Splits the code point into groups of six bits, lowest group last: U+00E9 becomes C3 A9, and
// U+1F600 becomes F0 9F 98 80. Surrogates are not refused here, so the UTF-16 case filters them
// out before calling.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Parses one buffer, which it borrows. Objects are built on demand by ReadObject and ParseAt
// calling each other, and each finished one stays in m_done until the reader ends.
class Reader
{
public:
    Reader(const std::uint8_t* bytes, std::size_t length, std::string& error)
        : m_bytes(bytes), m_length(length), m_error(error)
    {
    }

    ~Reader()
    {
        // Gives up the table's own references. Containers retained their values and Read retained
        // its result, so what the caller received outlives this.
        for (auto& [index, object] : m_done)
        {
            CFRelease(object);
        }
    }

    CFPropertyListRef Read()
    {
        // The length test comes first: with fewer than 40 bytes, the comparison or the trailer
        // pointer below could leave the buffer.
        if (m_length < kHeaderSize + kTrailerSize || std::memcmp(m_bytes, "bplist00", kHeaderSize) != 0)
        {
            return Fail("not a binary property list");
        }
        // Byte 6 holds the width of a table entry and byte 7 that of a reference; three eight-byte
        // numbers follow, for the object count, the top object's index and the table's offset.
        const std::uint8_t* trailer = m_bytes + m_length - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const std::uint64_t count = ReadBigEndian(trailer + 8, 8);
        const std::uint64_t top = ReadBigEndian(trailer + 16, 8);
        const std::uint64_t tableOffset = ReadBigEndian(trailer + 24, 8);
        const std::uint64_t tableLimit = m_length - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        {
            return Fail("bad integer sizes in the trailer");
        }
        // The order matters: tableOffset is known not to exceed tableLimit before the subtraction,
        // and m_offsetSize was found non-zero above. Dividing the room left, instead of
        // multiplying count, cannot overflow.
        if (count == 0 || top >= count || tableOffset < kHeaderSize || tableOffset > tableLimit ||
            count > (tableLimit - tableOffset) / m_offsetSize)
        {
            return Fail("bad object table");
        }
        m_count = count;
        m_table = m_bytes + tableOffset;
        // Objects must end where the offset table begins, so this is the bound for all object
        // reads.
        m_objectsEnd = tableOffset;
        CFTypeRef result = ReadObject(top, 1);
        if (result != nullptr)
        {
            // The reference held by m_done goes away with the reader, so the caller needs one of
            // its own.
            CFRetain(result);
        }
        return result;
    }

private:
    CFTypeRef Fail(const char* why)
    {
        // The first reason wins, so a text the caller left in the string also stays. The null
        // result lets callers fail and return in one statement.
        if (m_error.empty())
        {
            m_error = why;
        }
        return nullptr;
    }

    // The object at an index; the reference belongs to the reader's table (retain to keep).
    CFTypeRef ReadObject(std::uint64_t index, int depth)
    {
        if (index >= m_count)
        {
            return Fail("object reference out of range");
        }
        // Sharing finished objects keeps the work in proportion to the table: thirty nested arrays
        // that each name the next one twice would otherwise mean about a billion reads.
        if (auto found = m_done.find(index); found != m_done.end())
        {
            return found->second;
        }
        if (depth > kMaxPropertyListDepth)
        {
            return Fail("nesting too deep");
        }
        // An index still on the path is being parsed further up, as when array 3 lists object 3.
        // Following it again would recurse until the depth limit.
        if (!m_onPath.emplace(index, true).second)
        {
            return Fail("reference cycle");
        }
        const std::uint64_t offset = ReadBigEndian(m_table + index * m_offsetSize, m_offsetSize);
        CFTypeRef object = nullptr;
        // An object lies between the header and the table, so ParseAt can read its marker byte
        // without a further check.
        if (offset < kHeaderSize || offset >= m_objectsEnd)
        {
            Fail("object offset out of range");
        }
        else
        {
            object = ParseAt(static_cast<std::size_t>(offset), depth);
        }
        // Taken off on failure as well as success; the path holds only the ancestors of the
        // current object, so siblings may name the same index.
        m_onPath.erase(index);
        if (object != nullptr)
        {
            m_done.emplace(index, object);
        }
        return object;
    }

    // The byte count following the marker at `pos` (low nibble, or an integer object after it).
    bool ReadLength(std::size_t& pos, std::uint8_t marker, std::uint64_t& length)
    {
        // Values 0 to 14 are the length itself, while 15 says that an integer object follows: 5F
        // 10 14 is a string of 20. On success `pos` is left at the first content byte.
        length = marker & 0x0F;
        if (length != 0x0F)
        {
            return true;
        }
        if (pos >= m_objectsEnd)
        {
            return false;
        }
        const std::uint8_t intMarker = m_bytes[pos++];
        // Only integers of 1, 2, 4 or 8 bytes may give a length, as ReadBigEndian returns at most
        // 64 bits.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
        {
            return false;
        }
        const std::size_t size = std::size_t{1} << (intMarker & 0x0F);
        // `pos` is at most m_objectsEnd here, so the subtraction cannot wrap.
        if (m_objectsEnd - pos < size)
        {
            return false;
        }
        length = ReadBigEndian(m_bytes + pos, size);
        pos += size;
        return true;
    }

    // True when `count` items of `unit` bytes lie before the table. Division avoids a product that
    // could wrap: 2^63 items of 2 bytes would multiply to 0 and seem to fit.
    bool Fits(std::size_t pos, std::uint64_t count, std::uint64_t unit) const
    {
        return pos <= m_objectsEnd && (unit == 0 || count <= (m_objectsEnd - pos) / unit);
    }

    // The upper four bits of the marker choose the kind, the lower four carry a size or length. A
    // new object's first reference passes to ReadObject, which puts it in m_done; nested values
    // come back through ReadObject one level deeper.
    CFTypeRef ParseAt(std::size_t pos, int depth)
    {
        const std::uint8_t marker = m_bytes[pos++];
        switch (marker >> 4)
        {
        case 0x0:
            if (marker == 0x08)
            {
                return kCFBooleanFalse;
            }
            if (marker == 0x09)
            {
                return kCFBooleanTrue;
            }
            return Fail("unsupported object");
        case 0x1:
        {
            // The size is a power of two: 0 means one byte, 3 means eight and 4 means sixteen.
            const unsigned power = marker & 0x0F;
            if (power > 4)
            {
                return Fail("bad integer");
            }
            const std::size_t size = std::size_t{1} << power;
            if (!Fits(pos, size, 1))
            {
                return Fail("truncated integer");
            }
            if (size == 16)
            {
                // 128-bit integers: kept when they fit in 64 signed bits.
                const std::uint64_t high = ReadBigEndian(m_bytes + pos, 8);
                const std::uint64_t low = ReadBigEndian(m_bytes + pos + 8, 8);
                // The high half must merely repeat the sign of the low half. All ones in both
                // halves is -1, while a zero high half with the top bit of the low half set is
                // 2^63, too large for a signed result.
                const bool fits = (high == 0 && low <= 0x7FFFFFFFFFFFFFFFull) ||
                                  (high == ~std::uint64_t{0} && low > 0x7FFFFFFFFFFFFFFFull);
                if (!fits)
                {
                    return Fail("integer out of range");
                }
                return Keep(new CFNumberObject(static_cast<std::int64_t>(low)));
            }
            // ReadBigEndian fills the upper bits with zeros, so the single byte C8 gives 200,
            // while eight bytes of FF become -1 in the cast.
            const std::uint64_t raw = ReadBigEndian(m_bytes + pos, size);
            // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
            return Keep(new CFNumberObject(static_cast<std::int64_t>(raw)));
        }
        case 0x2:
        {
            if (marker == 0x22 && Fits(pos, 4, 1))
            {
                const std::uint32_t raw = static_cast<std::uint32_t>(ReadBigEndian(m_bytes + pos, 4));
                float value;
                // Copies the bit pattern rather than converting the number: 3F800000 becomes 1.0,
                // not 1065353216.
                std::memcpy(&value, &raw, 4);
                return Keep(new CFNumberObject(static_cast<double>(value)));
            }
            if (marker == 0x23 && Fits(pos, 8, 1))
            {
                const std::uint64_t raw = ReadBigEndian(m_bytes + pos, 8);
                double value;
                std::memcpy(&value, &raw, 8);
                return Keep(new CFNumberObject(value));
            }
            // Reached for other widths and also when the four or eight bytes run past the end of
            // the objects.
            return Fail("bad real");
        }
        case 0x4:
        {
            std::uint64_t length;
            if (!ReadLength(pos, marker, length) || !Fits(pos, length, 1))
            {
                return Fail("bad data length");
            }
            return Keep(new CFDataObject(m_bytes + pos, static_cast<std::size_t>(length)));
        }
        case 0x5:
        {
            std::uint64_t length;
            if (!ReadLength(pos, marker, length) || !Fits(pos, length, 1))
            {
                return Fail("bad string length");
            }
            std::string text;
            text.reserve(static_cast<std::size_t>(length));
            for (std::uint64_t i = 0; i < length; ++i)
            {
                // Each byte is taken as a code point, so one above 7F grows to two bytes and the
                // text stays valid UTF-8. The reserved size is therefore only a minimum.
                AppendUtf8(text, m_bytes[pos + i]);
            }
            return KeepString(text);
        }
        case 0x6:
        {
            std::uint64_t length;
            // The length counts 16-bit units, not bytes: a length of 3 needs 6 bytes.
            if (!ReadLength(pos, marker, length) || !Fits(pos, length, 2))
            {
                return Fail("bad string length");
            }
            std::string text;
            for (std::uint64_t i = 0; i < length; ++i)
            {
                std::uint32_t unit = static_cast<std::uint32_t>(ReadBigEndian(m_bytes + pos + 2 * i, 2));
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length)
                {
                    const std::uint32_t next = static_cast<std::uint32_t>(ReadBigEndian(m_bytes + pos + 2 * (i + 1), 2));
                    if (next >= 0xDC00 && next <= 0xDFFF)
                    {
                        // Joins a high and a low surrogate: D83D and DE00 give 10000 + F400 + 200
                        // = 1F600, all in hexadecimal. The extra step of `i` skips the low half,
                        // which has been used up.
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                        ++i;
                    }
                }
                // A joined pair is at least 0x10000 and passes; what is caught here is a half
                // without its partner.
                if (unit >= 0xD800 && unit <= 0xDFFF)
                {
                    return Fail("bad UTF-16 string");
                }
                AppendUtf8(text, unit);
            }
            return KeepString(text);
        }
        case 0xA:
        {
            std::uint64_t count;
            if (!ReadLength(pos, marker, count) || !Fits(pos, count, m_refSize))
            {
                return Fail("bad array length");
            }
            auto* array = new CFArrayObject(&kCFTypeArrayCallBacks);
            // The count was checked against the bytes left, so a forged count cannot ask for more
            // room than the input could fill.
            array->values.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t i = 0; i < count; ++i)
            {
                CFTypeRef value = ReadObject(ReadBigEndian(m_bytes + pos + i * m_refSize, m_refSize), depth + 1);
                if (value == nullptr)
                {
                    // Drops the half-built array with the references it took. The values read so
                    // far still belong to m_done.
                    array->Release();
                    return nullptr;
                }
                array->Append(value);
            }
            return Keep(array);
        }
        case 0xD:
        {
            std::uint64_t count;
            // Each pair takes two references, one for the key and one for the value.
            if (!ReadLength(pos, marker, count) || !Fits(pos, count, 2ull * m_refSize))
            {
                return Fail("bad dictionary length");
            }
            auto* dictionary = new CFDictionaryObject(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            for (std::uint64_t i = 0; i < count; ++i)
            {
                // All keys come first, then all values. With 3 pairs and one-byte references, the
                // first key is at `pos` and its value at `pos` + 3.
                CFTypeRef key = ReadObject(ReadBigEndian(m_bytes + pos + i * m_refSize, m_refSize), depth + 1);
                if (key != nullptr && As<CFStringObject>(key) == nullptr)
                {
                    key = Fail("dictionary key is not a string");
                }
                // A failed key skips the value, so the single null test below covers a missing
                // key, a key of the wrong type and a failed value.
                CFTypeRef value =
                    key == nullptr
                        ? nullptr
                        : ReadObject(ReadBigEndian(m_bytes + pos + (count + i) * m_refSize, m_refSize), depth + 1);
                if (value == nullptr)
                {
                    dictionary->Release();
                    return nullptr;
                }
                dictionary->Set(key, value);
            }
            return Keep(dictionary);
        }
        default:
            return Fail("unsupported object");
        }
    }

    CFTypeRef KeepString(const std::string& text)
    {
        CFStringRef string = CFStandIn::MakeString(text.data(), text.size());
        return string == nullptr ? Fail("bad string") : string;
    }

    // Changes nothing; it marks where a new object's first reference is handed on to the reader's
    // table.
    static CFTypeRef Keep(CFTypeRef object) { return object; }

    const std::uint8_t* m_bytes;
    std::size_t m_length;
    // Belongs to the caller and must outlive the reader.
    std::string& m_error;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::uint64_t m_count = 0;
    const std::uint8_t* m_table = nullptr;
    // Offset of the table, one past the last byte an object may use.
    std::size_t m_objectsEnd = 0;
    // Finished objects by index, with one reference held for each.
    std::unordered_map<std::uint64_t, CFTypeRef> m_done;
    // Indices being parsed now; only the keys matter, not the flag.
    std::unordered_map<std::uint64_t, bool> m_onPath;
};

// Writes one list. It keeps plain pointers without retaining them, so the list must stay alive and
// unchanged from Collect until the last Encode.
class Writer
{
public:
    explicit Writer(std::string& error) : m_error(error) {}

    bool Write(CFPropertyListRef list, std::vector<std::uint8_t>& out)
    {
        // Must finish before any encoding, since references are indices and their width follows
        // from the total. With 300 objects each reference takes 2 bytes.
        if (Collect(list, 1) < 0)
        {
            return false;
        }
        const std::uint64_t count = m_objects.size();
        m_refSize = SizeFor(count);
        std::vector<std::uint8_t> body;
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        body.insert(body.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        for (std::size_t i = 0; i < m_objects.size(); ++i)
        {
            // Noted before the object is appended, so it points at the marker byte. Offsets count
            // from the header in `body`, not from the start of `out`.
            offsets.push_back(body.size());
            Encode(i, body);
        }
        const std::uint64_t tableOffset = body.size();
        // The table comes after all objects, so a width that holds its offset holds every object
        // offset too.
        const unsigned offsetSize = SizeFor(tableOffset);
        for (std::uint64_t offset : offsets)
        {
            AppendBigEndian(body, offset, offsetSize);
        }
        // The trailer is 32 bytes: 6 of zero, 2 sizes and three numbers of 8 bytes. The top object
        // is 0 because Collect numbers the list before its contents.
        body.insert(body.end(), 6, 0);
        body.push_back(static_cast<std::uint8_t>(offsetSize));
        body.push_back(static_cast<std::uint8_t>(m_refSize));
        AppendBigEndian(body, count, 8);
        AppendBigEndian(body, 0, 8);
        AppendBigEndian(body, tableOffset, 8);
        // Appended only now, so a failed write leaves `out` as it was.
        out.insert(out.end(), body.begin(), body.end());
        return true;
    }

private:
    struct Entry
    {
        CFTypeRef object;
        std::vector<std::uint64_t> refs; // arrays: values; dictionaries: keys then values
    };

    // Returns only 1, 2, 4 or 8, the widths an integer marker can express.
    static unsigned SizeFor(std::uint64_t value)
    {
        if (value <= 0xFF)
        {
            return 1;
        }
        if (value <= 0xFFFF)
        {
            return 2;
        }
        if (value <= 0xFFFFFFFFull)
        {
            return 4;
        }
        return 8;
    }

    long long Fail(const char* why)
    {
        m_error = why;
        return -1;
    }

    // Gives the object (and what it holds) table indices; the index of the object, -1 on failure.
    long long Collect(CFTypeRef object, int depth)
    {
        if (object == nullptr)
        {
            return Fail("null in a property list");
        }
        if (depth > kMaxPropertyListDepth)
        {
            return Fail("nesting too deep");
        }
        // Must come before the lookup in m_indices: an open container already has an index there,
        // and a cycle would pass for harmless sharing.
        for (CFTypeRef open : m_path)
        {
            if (open == object)
            {
                return Fail("a container holds itself");
            }
        }
        // An object met again (not around itself) is written once and referred to twice.
        if (auto seen = m_indices.find(object); seen != m_indices.end())
        {
            return static_cast<long long>(seen->second);
        }
        // The index is taken before the contents are visited, so a container precedes whatever it
        // is the first to reach.
        const std::uint64_t index = m_objects.size();
        m_objects.push_back({object, {}});
        m_indices.emplace(object, index);
        const CFTypeID type = CFGetTypeID(object);
        if (type == CFArrayGetTypeID())
        {
            const auto* array = As<CFArrayObject>(object);
            // Without a retain callback the values may not be CoreFoundation objects at all, and
            // asking for their type would read unrelated memory.
            if (array->callBacks.retain == nullptr)
            {
                return Fail("an array of plain pointers");
            }
            m_path.push_back(object);
            std::vector<std::uint64_t> refs;
            for (const void* value : array->values)
            {
                const long long ref = Collect(value, depth + 1);
                if (ref < 0)
                {
                    return -1;
                }
                refs.push_back(static_cast<std::uint64_t>(ref));
            }
            m_path.pop_back();
            // Stored through the index after the loop, because the recursion adds to m_objects and
            // may move its entries; a reference taken earlier could dangle.
            m_objects[index].refs = std::move(refs);
        }
        else if (type == CFDictionaryGetTypeID())
        {
            const auto* dictionary = As<CFDictionaryObject>(object);
            if (dictionary->keyCallBacks.retain == nullptr || dictionary->valueCallBacks.retain == nullptr)
            {
                return Fail("a dictionary of plain pointers");
            }
            m_path.push_back(object);
            std::vector<std::uint64_t> keys;
            std::vector<std::uint64_t> values;
            for (const auto& [key, value] : dictionary->pairs)
            {
                if (key == nullptr || CFGetTypeID(key) != CFStringGetTypeID())
                {
                    return Fail("dictionary key is not a string");
                }
                const long long keyRef = Collect(key, depth + 1);
                // A failed key skips the value, since a second failure would overwrite the reason.
                const long long valueRef = keyRef < 0 ? -1 : Collect(value, depth + 1);
                if (valueRef < 0)
                {
                    return -1;
                }
                keys.push_back(static_cast<std::uint64_t>(keyRef));
                values.push_back(static_cast<std::uint64_t>(valueRef));
            }
            m_path.pop_back();
            // Two pairs with keys 1 and 3 and values 2 and 4 become 1, 3, 2, 4, the order Reader
            // expects.
            keys.insert(keys.end(), values.begin(), values.end());
            m_objects[index].refs = std::move(keys);
        }
        else if (type != CFStringGetTypeID() && type != CFNumberGetTypeID() && type != CFBooleanGetTypeID() &&
                 type != CFDataGetTypeID())
        {
            return Fail("not a property list type");
        }
        return static_cast<long long>(index);
    }

    // Lengths up to 14 share the marker byte. From 15 on an integer object follows: a 300-byte
    // ASCII string starts with 5F 11 01 2C.
    static void Marker(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint64_t length)
    {
        if (length < 15)
        {
            out.push_back(static_cast<std::uint8_t>(kind | length));
            return;
        }
        out.push_back(static_cast<std::uint8_t>(kind | 0x0F));
        const unsigned size = SizeFor(length);
        out.push_back(static_cast<std::uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        AppendBigEndian(out, length, size);
    }

    // Emits one object without its contents' bytes: containers write only indices, m_refSize bytes
    // each.
    void Encode(std::size_t index, std::vector<std::uint8_t>& out) const
    {
        const Entry& entry = m_objects[index];
        const CFTypeRef object = entry.object;
        const CFTypeID type = CFGetTypeID(object);
        if (type == CFBooleanGetTypeID())
        {
            out.push_back(As<CFBooleanObject>(object)->value ? 0x09 : 0x08);
        }
        else if (type == CFNumberGetTypeID())
        {
            const auto* number = As<CFNumberObject>(object);
            if (number->isFloat)
            {
                std::uint64_t raw;
                std::memcpy(&raw, &number->real, 8);
                out.push_back(0x23);
                AppendBigEndian(out, raw, 8);
            }
            else if (number->integer < 0)
            {
                // Negative numbers take the full eight bytes, because shorter integers are read as
                // unsigned: FF alone would come back as 255.
                out.push_back(0x13);
                AppendBigEndian(out, static_cast<std::uint64_t>(number->integer), 8);
            }
            else
            {
                const std::uint64_t v = static_cast<std::uint64_t>(number->integer);
                const unsigned size = SizeFor(v);
                out.push_back(static_cast<std::uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
                AppendBigEndian(out, v, size);
            }
        }
        else if (type == CFDataGetTypeID())
        {
            const auto& data = As<CFDataObject>(object)->data;
            Marker(out, 0x40, data.size());
            out.insert(out.end(), data.begin(), data.end());
        }
        else if (type == CFStringGetTypeID())
        {
            EncodeString(As<CFStringObject>(object)->utf8, out);
        }
        else if (type == CFArrayGetTypeID())
        {
            Marker(out, 0xA0, entry.refs.size());
            for (std::uint64_t ref : entry.refs)
            {
                AppendBigEndian(out, ref, m_refSize);
            }
        }
        else
        {
            // The list holds keys and values, so the number of pairs is half its size.
            Marker(out, 0xD0, entry.refs.size() / 2);
            for (std::uint64_t ref : entry.refs)
            {
                AppendBigEndian(out, ref, m_refSize);
            }
        }
    }

    static void EncodeString(const std::string& utf8, std::vector<std::uint8_t>& out)
    {
        bool ascii = true;
        for (unsigned char c : utf8)
        {
            ascii = ascii && c < 0x80;
        }
        if (ascii)
        {
            Marker(out, 0x50, utf8.size());
            out.insert(out.end(), utf8.begin(), utf8.end());
            return;
        }
        // The text was checked as UTF-8 when the string was made.
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i < utf8.size();)
        {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            // The lead byte tells how many bytes follow, and the mask on the next line strips its
            // length bits. F0 9F 98 80 has three more and gives 1F600.
            const std::size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
            for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
            {
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            }
            i += extra + 1;
            if (cp >= 0x10000)
            {
                // Splits into two surrogates of ten bits each: 1F600 leaves F600, which gives D83D
                // and DE00.
                cp -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
            }
            else
            {
                units.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        // The length is in units, so one character outside the basic plane counts as 2.
        Marker(out, 0x60, units.size());
        for (std::uint16_t unit : units)
        {
            AppendBigEndian(out, unit, 2);
        }
    }

    std::string& m_error;
    std::vector<Entry> m_objects;
    std::vector<CFTypeRef> m_path;
    // Keyed by address: two equal strings that are separate objects get an entry each.
    std::unordered_map<CFTypeRef, std::uint64_t> m_indices;
    unsigned m_refSize = 1;
};

} // namespace

namespace CFStandIn
{

// The caller owns one reference to the result.
CFPropertyListRef ReadBinaryPropertyList(const std::uint8_t* bytes, std::size_t length, std::string& error)
{
    if (bytes == nullptr || length > kMaxPropertyListBytes)
    {
        error = "no data or too large";
        return nullptr;
    }
    Reader reader(bytes, length, error);
    return reader.Read();
}

// On success the bytes are added after whatever `out` already holds.
bool WriteBinaryPropertyList(CFPropertyListRef list, std::vector<std::uint8_t>& out, std::string& error)
{
    Writer writer(error);
    return writer.Write(list, out);
}

} // namespace CFStandIn
