/*
 * Tests the property list reader and writer, and the dictionaries beneath them, through the
 * CoreFoundation C calls. Write turns an object tree into binary bytes and Read turns bytes back
 * into a tree; a refusal shows as an empty or null result, so the tests can chain the two and
 * check the outcome. Input comes from MakeSample, from Build, which lays out raw binary lists
 * including broken ones, from XML text, or from Python's plistlib. CF references returned by the
 * helpers belong to the test, which has to release them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"
#include "support/RunProgram.h"

namespace
{

using Bytes = std::vector<std::uint8_t>;

// The caller owns the returned string and must release it. The text is read as UTF-8, so the
// escapes in the callers are UTF-8 bytes.
CFStringRef Str(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// A dictionary of every kind of value the format carries, 20 entries so that counts take the
// long form.
CFPropertyListRef MakeSample()
{
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The type callbacks make the dictionary retain key and value, so put gives up its own
    // references after the insert. It thereby takes over the value it is handed, which lets the
    // calls below pass a fresh object without keeping a variable for it.
    auto put = [dict](const char* key, CFTypeRef value) {
        CFStringRef k = Str(key);
        CFDictionarySetValue(dict, k, value);
        CFRelease(k);
        CFRelease(value);
    };
    // The values sit at edges of the integer widths: 255 is the largest that fits one unsigned
    // byte, 65536 the first that needs more than two, and the last is the largest signed 64-bit
    // number. -1 checks that the sign survives.
    const std::int64_t ints[] = {0, 255, 65536, -1, 0x7FFFFFFFFFFFFFFF};
    const char* intKeys[] = {"zero", "byte", "wide", "negative", "largest"};
    for (int i = 0; i < 5; ++i)
    {
        put(intKeys[i], CFNumberCreate(nullptr, kCFNumberSInt64Type, &ints[i]));
    }
    const double real = -2.5;
    put("real", CFNumberCreate(nullptr, kCFNumberFloat64Type, &real));
    put("yes", kCFBooleanTrue);
    put("no", kCFBooleanFalse);
    put("ascii", Str("Tessellar"));
    // The escapes are U+00FC, U+00DF and U+1F3B9. The last lies above U+FFFF, so in UTF-16, which
    // binary lists use for text that is not ASCII, it takes the surrogate pair D83C DFB9.
    put("unicode", Str("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9"));
    // The sixteen bytes not listed are zero. A length of 20 is past 14, the highest a marker byte
    // can hold itself, so it is written as a separate integer.
    const std::uint8_t bytes[20] = {0, 1, 2, 0xFF};
    put("data", CFDataCreate(nullptr, bytes, sizeof bytes));
    put("empty data", CFDataCreate(nullptr, nullptr, 0));
    CFStringRef a = Str("a");
    // The same string object stands at both ends, so a writer that stores shared objects once must
    // still give back three elements.
    const void* items[] = {a, kCFBooleanTrue, a};
    put("array", CFArrayCreate(nullptr, items, 3, &kCFTypeArrayCallBacks));
    // The array has retained the string for each place it fills, so this drops just the reference
    // from Str.
    CFRelease(a);
    put("nested", CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks));
    // Fourteen entries are in by now; these six bring the count to 20.
    for (int i = 0; i < 6; ++i)
    {
        const std::string key = "k" + std::to_string(i);
        put(key.c_str(), CFNumberCreate(nullptr, kCFNumberIntType, &i));
    }
    return dict;
}

// Gives the binary form as a vector, or an empty vector if the writer returns null. A real list
// has at least a header and a trailer and is never empty, so callers can take empty as refused.
Bytes Write(CFPropertyListRef list)
{
    CFDataRef data = CFPropertyListCreateData(nullptr, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr);
    if (data == nullptr)
    {
        return {};
    }
    Bytes out(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    return out;
}

// Parses a whole buffer, binary or XML, and returns a list the caller must release, or null on
// refusal. The format and error text are optional outputs; error is left untouched when the parser
// gives no message.
CFPropertyListRef Read(const Bytes& bytes, CFPropertyListFormat* format = nullptr, std::string* error = nullptr)
{
    // The stream borrows the vector's memory: kCFAllocatorNull keeps it from freeing the bytes on
    // release. That is sound because the stream is released before this function returns, while
    // the caller's vector still lives.
    CFReadStreamRef stream = CFReadStreamCreateWithBytesNoCopy(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                                               kCFAllocatorNull);
    CFReadStreamOpen(stream);
    CFStringRef why = nullptr;
    // The first 0 is the length and means read to the end of the stream; the second asks for no
    // mutable containers.
    CFPropertyListRef list = CFPropertyListCreateFromStream(nullptr, stream, 0, 0, format, &why);
    CFRelease(stream);
    if (why != nullptr)
    {
        if (error != nullptr)
        {
            *error = CFStringGetCStringPtr(why, kCFStringEncodingUTF8);
        }
        // The message is handed over with a reference of its own, so it is released here even if
        // the caller did not ask for it.
        CFRelease(why);
    }
    return list;
}

TEST(PropertyListTest, BinaryRoundTripKeepsEveryValue)
{
    CFPropertyListRef sample = MakeSample();
    ASSERT_TRUE(CFPropertyListIsValid(sample, kCFPropertyListBinaryFormat_v1_0));
    const Bytes bytes = Write(sample);
    // A header of 8 bytes and a trailer of 32 make 40, so anything that holds an object is longer.
    // The check must be fatal, because the next line reads the first 8 bytes.
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    CFPropertyListFormat format = 0;
    CFPropertyListRef back = Read(bytes, &format);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(format, kCFPropertyListBinaryFormat_v1_0);
    // CFEqual does not look at the order of dictionary keys; comparing the rewritten bytes below
    // does.
    EXPECT_TRUE(CFEqual(sample, back));
    EXPECT_EQ(Write(back), bytes); // keys keep their order
    CFRelease(back);
    CFRelease(sample);
}

TEST(PropertyListTest, WriterRefusesWhatIsNoPropertyList)
{
    // A container holding itself, through an array.
    CFMutableDictionaryRef loop =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFMutableArrayRef inner = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(inner, loop);
    CFStringRef self = Str("self");
    CFDictionarySetValue(loop, self, inner);
    EXPECT_FALSE(CFPropertyListIsValid(loop, kCFPropertyListBinaryFormat_v1_0));
    EXPECT_TRUE(Write(loop).empty());
    // Dictionary and array retain each other, so without this step neither count could reach zero.
    // After it the array has one reference left; releasing that frees the array, which drops its
    // hold on the dictionary, and the last release frees the dictionary.
    CFDictionaryRemoveValue(loop, self); // breaks the cycle
    CFRelease(self);
    CFRelease(inner);
    CFRelease(loop);
    // A dictionary with a number as key, an array of plain pointers, a URL.
    int one = 1;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberIntType, &one);
    const void* keys[] = {number};
    const void* values[] = {number};
    CFDictionaryRef badKey =
        CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    static int plain;
    const void* pointers[] = {&plain};
    // Null callbacks make the array keep bare addresses without retaining or typing them. The
    // element is an int, not a CF object, so the check must refuse the array without treating the
    // element as one.
    CFArrayRef records = CFArrayCreate(nullptr, pointers, 1, nullptr);
    CFStringRef path = Str("/tmp");
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    for (CFTypeRef bad : {static_cast<CFTypeRef>(badKey), static_cast<CFTypeRef>(records), static_cast<CFTypeRef>(url)})
    {
        EXPECT_FALSE(CFPropertyListIsValid(bad, kCFPropertyListBinaryFormat_v1_0));
        EXPECT_TRUE(Write(bad).empty());
    }
    for (CFTypeRef o : {static_cast<CFTypeRef>(badKey), static_cast<CFTypeRef>(records), static_cast<CFTypeRef>(url),
                        static_cast<CFTypeRef>(path), static_cast<CFTypeRef>(number)})
    {
        CFRelease(o);
    }
}

// A binary list built by hand: objects, then the offset table and the trailer.
Bytes Build(const std::vector<Bytes>& objects, std::uint64_t top = 0, std::uint8_t refSize = 1)
{
    // Objects follow the 8-byte header directly and are found through the table of offsets after
    // them. For the two objects {0xA1, 1} and {0x51, 'x'} the offsets are 8 and 10, the table
    // starts at 12, and the whole list takes 8 + 4 + 2 + 32 = 46 bytes.
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    for (const Bytes& o : objects)
    {
        offsets.push_back(static_cast<std::uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    const std::uint64_t table = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    // The trailer's numbers are big-endian: byte 6 is the size of an offset, byte 7 that of an
    // object reference, and three 64-bit fields from byte 8 hold the object count, the top object
    // and the table's position. Only the lowest byte of each field is set, so these values, like
    // the offsets, are described correctly only below 256.
    Bytes trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = refSize;
    trailer[15] = static_cast<std::uint8_t>(objects.size());
    trailer[23] = static_cast<std::uint8_t>(top);
    trailer[31] = static_cast<std::uint8_t>(table);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

TEST(PropertyListTest, MalformedBinaryInputIsRefused)
{
    // An array with one reference, to the string "x". It must be accepted first, since the damaged
    // copies below prove something only if the undamaged list is readable.
    const Bytes good = Build({{0xA1, 1}, {0x51, 'x'}});
    CFPropertyListRef ok = Read(good);
    ASSERT_NE(ok, nullptr);
    CFRelease(ok);

    Bytes badOffset = good;
    badOffset[badOffset.size() - 32 - 1] = 0xF0; // second object's offset beyond the objects
    Bytes badTable = good;
    badTable.back() = 0xF0; // offset table beyond the end
    // Byte 8 of the trailer is the highest of the count, which becomes 0x7F00000000000002.
    // Multiplying or adding with such a count can overflow, so the reader has to bound it before
    // it computes a table size.
    Bytes hugeCount = good;
    hugeCount[hugeCount.size() - 32 + 8] = 0x7F; // object count
    Bytes badRefSize = good;
    badRefSize[badRefSize.size() - 32 + 7] = 0;
    Bytes nested; // 300 arrays, each holding the next
    std::vector<Bytes> chain;
    for (int i = 0; i < 300; ++i)
    {
        chain.push_back(i + 1 < 300 ? Bytes{0xA1, 0x00, static_cast<std::uint8_t>(i + 1)} : Bytes{0x08});
    }
    // The name goes into the failure message, as the cases share one loop.
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // In a marker byte the high half is the type and the low half the size, with F meaning that an
    // integer object with the real size follows. So 0xAF 0x13 announces an array whose count fills
    // eight bytes, and 0x15 an integer of 2^5 = 32 bytes. In the case 0x4E, 14 data bytes from
    // position 9 would end at 23, inside the 44-byte file but past the table at 11: the limit is
    // the end of the objects. The single UTF-16 unit D800 lacks its second half.
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 8)},
        {"truncated trailer", Bytes(good.begin(), good.end() - 1)},
        {"other magic", [&] { Bytes b = good; b[7] = '1'; return b; }()},
        {"offset out of range", badOffset},
        {"table out of range", badTable},
        {"huge object count", hugeCount},
        {"zero reference size", badRefSize},
        {"reference to itself", Build({{0xA1, 0}})},
        {"cycle through two arrays", Build({{0xA1, 1}, {0xA1, 0}})},
        {"reference out of range", Build({{0xA1, 5}})},
        {"array count beyond the data", Build({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}})},
        {"string longer than the data", Build({{0x5F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}})},
        {"data longer than the data", Build({{0x4E, 1, 2}})},
        {"number as key", Build({{0xD1, 1, 1}, {0x10, 7}})},
        {"lone surrogate", Build({{0x61, 0xD8, 0x00}})},
        {"unsupported date", Build({{0x33, 0, 0, 0, 0, 0, 0, 0, 0}})},
        {"bad integer size", Build({{0x15, 0}})},
        {"too deep", Build([&] {
             std::vector<Bytes> objects;
             for (int i = 0; i < 300; ++i)
             {
                 objects.push_back(i + 1 < 300 ? Bytes{0xA1, static_cast<std::uint8_t>(0), static_cast<std::uint8_t>(i + 1)}
                                               : Bytes{0x08});
             }
             return objects;
         }(), 0, 2)},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that each case has to produce its own message.
        std::string error;
        CFPropertyListRef list = Read(c.bytes, nullptr, &error);
        EXPECT_EQ(list, nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (list != nullptr)
        {
            CFRelease(list);
        }
    }
}

TEST(PropertyListTest, SharedObjectsAreReadAndCheckedOnce)
{
    // Each array refers twice to the next: 2^40 paths, 41 objects.
    std::vector<Bytes> objects;
    // 0xA2 is an array of two references, both naming the object after it; the chain ends in 0x09,
    // true. The reader has to return one shared container per object index, as a copy per
    // reference would double at every level.
    for (int i = 0; i < 40; ++i)
    {
        objects.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
    }
    objects.push_back({0x09});
    CFPropertyListRef list = Read(Build(objects));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(CFPropertyListIsValid(list, kCFPropertyListBinaryFormat_v1_0));
    const Bytes again = Write(list);
    EXPECT_FALSE(again.empty());
    // The input takes 8 + 121 + 41 + 32 = 202 bytes. A limit of 1000 leaves the writer free in its
    // layout but fails if shared containers are written out once per reference.
    EXPECT_LT(again.size(), 1000u);
    CFRelease(list);
}

TEST(PropertyListTest, XMLIsReadWithoutFetchingAnything)
{
    // The DOCTYPE names an external file and declares an entity in brackets; the parser must step
    // over both, and over the comment inside the dictionary. The text also covers a named and a
    // numeric character reference: &#x263A; becomes the bytes E2 98 BA.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd" [ <!ENTITY x "boom"> ]>
<plist version="1.0">
<dict>
  <!-- a comment -->
  <key>CFBundleName</key><string>Fake &amp; Co &#x263A;</string>
  <key>AudioComponents</key>
  <array>
    <dict><key>type</key><string>aufx</string><key>version</key><integer>65536</integer></dict>
  </array>
  <key>ratio</key><real>0.5</real>
  <key>on</key><true/>
  <key>blob</key><data>AAEC/w==</data>
</dict>
</plist>)";
    CFPropertyListFormat format = 0;
    CFPropertyListRef list = Read(Bytes(xml.begin(), xml.end()), &format);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(format, kCFPropertyListXMLFormat_v1_0);
    auto dict = static_cast<CFDictionaryRef>(list);
    CFStringRef key = Str("CFBundleName");
    EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(CFDictionaryGetValue(dict, key)), kCFStringEncodingUTF8),
                 "Fake & Co \xE2\x98\xBA");
    CFRelease(key);
    key = Str("blob");
    // The value is borrowed from the dictionary, so it is not released and is used only while the
    // list lives. AAEC/w== decodes to 00 01 02 FF, hence four bytes with 0xFF last.
    auto blob = static_cast<CFDataRef>(CFDictionaryGetValue(dict, key));
    ASSERT_EQ(CFDataGetLength(blob), 4);
    EXPECT_EQ(CFDataGetBytePtr(blob)[3], 0xFF);
    CFRelease(key);
    CFRelease(list);

    // In turn: a key without a value, an entity that was not declared, an integer with trailing
    // letters, and a string where a key must stand.
    for (const char* bad : {"<plist><dict><key>a</key></dict></plist>", "<plist><string>&x;</string></plist>",
                            "<plist><integer>12z</integer></plist>", "<plist><dict><string>k</string></dict></plist>"})
    {
        const std::string text = bad;
        CFPropertyListRef refused = Read(Bytes(text.begin(), text.end()));
        EXPECT_EQ(refused, nullptr) << bad;
        if (refused != nullptr)
        {
            CFRelease(refused);
        }
    }
}

TEST(PropertyListTest, PythonPlistlibAgreesBothWays)
{
    if (access("/usr/bin/python3", X_OK) != 0)
    {
        GTEST_SKIP() << "no /usr/bin/python3";
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char folderTemplate[] = "/tmp/plistXXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string ours = folder + "/ours.plist";
    const std::string theirs = folder + "/theirs.plist";

    CFPropertyListRef sample = MakeSample();
    const Bytes bytes = Write(sample);
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before Python opens it.
    std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    // plistlib reads ours, checks a few values, and writes the same list back in its own binary form.
    const char* script = R"(import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
assert d['largest'] == 0x7FFFFFFFFFFFFFFF and d['negative'] == -1 and d['real'] == -2.5, d
assert d['unicode'] == 'Gr\u00fc\u00df \U0001F3B9' and d['data'][:4] == b'\x00\x01\x02\xff', d
assert d['array'] == ['a', True, 'a'] and d['nested'] == {} and d['yes'] is True and len(d) == 20, d
plistlib.dump(d, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY, sort_keys=False)
)";
    // A failed assert ends Python with a non-zero status. With sort_keys=False the script writes
    // the keys in the order it read them.
    ASSERT_EQ(Velto::Tests::RunProgram({"/usr/bin/python3", "-c", script, ours, theirs}), 0);

    std::ifstream in(theirs, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const Bytes theirBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFPropertyListRef back = Read(theirBytes);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(CFEqual(sample, back));
    CFRelease(back);
    CFRelease(sample);
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    // rmdir removes empty folders only, so both files have to go first.
    rmdir(folder.c_str());
}

} // namespace

namespace
{

// The keys "k0", "k1", ... with the values 0, 1, ... in a binary list (refSize 4: 2n + 1 objects).
Bytes WideDictionary(int count)
{
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (int i = 0; i < count; ++i)
    {
        // The temporary std::string lives until the end of this statement, so c_str() stays valid
        // while Str reads it.
        CFStringRef key = Str(("k" + std::to_string(i)).c_str());
        CFNumberRef value = CFNumberCreate(nullptr, kCFNumberIntType, &i);
        CFDictionarySetValue(dict, key, value);
        CFRelease(key);
        CFRelease(value);
    }
    Bytes bytes = Write(dict);
    CFRelease(dict);
    return bytes;
}

} // namespace

// A dictionary read or built key by key finds its keys through their hash: a list of 16,384 keys
// reads at once (a linear search per insert took minutes), keeps its order, and finds each key.
TEST(PropertyListTest, WideDictionariesAreReadInLinearTime)
{
    constexpr int kKeys = 16384;
    const Bytes bytes = WideDictionary(kKeys);
    ASSERT_FALSE(bytes.empty());
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < kKeys; ++i)
    {
        xml += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
    }
    xml += "</dict></plist>";
    // Both formats go through the same checks, since each has its own path that fills a
    // dictionary.
    for (const Bytes& input : {bytes, Bytes(xml.begin(), xml.end())})
    {
        CFPropertyListRef list = Read(input);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(CFGetTypeID(list), CFDictionaryGetTypeID());
        const auto dict = static_cast<CFDictionaryRef>(list);
        ASSERT_EQ(CFDictionaryGetCount(dict), kKeys);
        std::vector<const void*> keys(kKeys);
        // Passing null for the values asks for the keys alone. They are borrowed and come in
        // stored order.
        CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
        // The step samples 0, 4099, 8198 and 12297, spread over the table. Finding "k4099" at
        // position 4099 shows that the order was kept, and the lookup after it uses a new string,
        // so it must match by content.
        for (int i = 0; i < kKeys; i += 4099)
        {
            const std::string name = "k" + std::to_string(i);
            EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(keys[static_cast<std::size_t>(i)]),
                                              kCFStringEncodingUTF8),
                         name.c_str());
            CFStringRef key = Str(name.c_str());
            const void* value = CFDictionaryGetValue(dict, key);
            CFRelease(key);
            int number = -1;
            ASSERT_NE(value, nullptr) << name;
            EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberIntType, &number));
            EXPECT_EQ(number, i);
        }
        // A second read shares no containers with the first, so CFEqual has to look up all the
        // keys rather than stop at equal pointers.
        CFPropertyListRef again = Read(input);
        EXPECT_TRUE(CFEqual(list, again));
        CFRelease(again);
        CFRelease(list);
    }
}

// Keys are found by value as CFEqual sees it (an integer and an equal real are one key), the
// first order stays when a value is replaced or another key removed, and dictionaries of plain
// pointers compare keys by address.
TEST(PropertyListTest, DictionaryKeysAreFoundByValue)
{
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const std::int64_t one = 1;
    const double oneReal = 1.0;
    const double zero = 0.0;
    const double minusZero = -0.0;
    const std::uint8_t blob[] = {1, 2, 3};
    CFTypeRef keys[] = {Str("a"), CFNumberCreate(nullptr, kCFNumberSInt64Type, &one),
                        CFDataCreate(nullptr, blob, sizeof blob), kCFBooleanTrue,
                        CFNumberCreate(nullptr, kCFNumberFloat64Type, &zero), Str("b")};
    for (std::size_t i = 0; i < std::size(keys); ++i)
    {
        // Each key is its own value, so the pointer a lookup returns tells which entry was
        // matched.
        CFDictionarySetValue(dict, keys[i], keys[i]);
    }
    // Entry by entry equal to keys, mostly as separate objects. The real 1.0 stands against the
    // integer 1, and -0.0 against 0.0, which are equal although their bits differ, so a hash taken
    // from the raw bits would miss it.
    CFTypeRef equals[] = {Str("a"), CFNumberCreate(nullptr, kCFNumberFloat64Type, &oneReal),
                          CFDataCreate(nullptr, blob, sizeof blob), kCFBooleanTrue,
                          CFNumberCreate(nullptr, kCFNumberFloat64Type, &minusZero), Str("b")};
    for (std::size_t i = 0; i < std::size(keys); ++i)
    {
        EXPECT_EQ(CFDictionaryGetValue(dict, equals[i]), keys[i]) << i;
        // Equal keys must have equal hashes, or a lookup would search in the wrong place.
        EXPECT_EQ(CFHash(equals[i]), CFHash(keys[i])) << i;
    }
    CFDictionarySetValue(dict, equals[1], kCFBooleanFalse); // replaces, in place
    CFDictionaryRemoveValue(dict, equals[0]);
    // Five after one removal means six before it, so true and the number 1 were kept as different
    // keys.
    ASSERT_EQ(CFDictionaryGetCount(dict), 5);
    const void* stored[5] = {};
    const void* values[5] = {};
    CFDictionaryGetKeysAndValues(dict, stored, values);
    // With "a" gone the integer moves up to first place. The stored key is still the original
    // integer object, not the real used to replace its value.
    EXPECT_EQ(stored[0], keys[1]);
    EXPECT_EQ(values[0], kCFBooleanFalse);
    EXPECT_EQ(stored[4], keys[5]);
    EXPECT_EQ(CFDictionaryGetValue(dict, equals[0]), nullptr);
    // Starts at 2 because entry 0 was removed and the value of entry 1 was replaced.
    for (std::size_t i = 2; i < std::size(keys); ++i)
    {
        EXPECT_EQ(CFDictionaryGetValue(dict, equals[i]), keys[i]) << i;
    }
    CFRelease(dict);

    // Null callbacks also mean that nothing is retained, so keys and values must outlive this
    // dictionary; they are released only after it. An equal string at another address is not
    // found.
    CFMutableDictionaryRef plain = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    CFDictionarySetValue(plain, keys[0], keys[1]);
    EXPECT_EQ(CFDictionaryGetValue(plain, keys[0]), keys[1]);
    EXPECT_EQ(CFDictionaryGetValue(plain, equals[0]), nullptr);
    CFRelease(plain);
    for (std::size_t i = 0; i < std::size(keys); ++i)
    {
        CFRelease(keys[i]);
        CFRelease(equals[i]);
    }
}

// Two reads of a list whose containers each refer twice to the next are compared once per pair of
// containers, not once per path (2^30 paths): equal, and unequal by the one leaf that differs.
TEST(PropertyListTest, ComparingSharedObjectsVisitsEachPairOnce)
{
    constexpr int kLevels = 30;
    auto build = [](std::uint8_t leaf) {
        std::vector<Bytes> objects;
        objects.push_back({0x51, 'x'}); // the two keys of every dictionary level
        objects.push_back({0x51, 'y'});
        for (int i = 0; i < kLevels; ++i)
        {
            // The object about to be added gets index size(), so size() + 1 is the one after it.
            // The first level is object 2 and points to 3; the last is 31 and points to the leaf
            // at 32.
            const auto next = static_cast<std::uint8_t>(objects.size() + 1);
            // Arrays [next, next] and dictionaries {x: next, y: next} by turns.
            if (i % 2 == 0)
                objects.push_back({0xA2, next, next});
            else
                objects.push_back({0xD2, 0, 1, next, next});
        }
        objects.push_back({leaf});
        // The top object is 2, as the two key strings come first.
        return Build(objects, 2);
    };
    CFPropertyListRef first = Read(build(0x09));
    CFPropertyListRef second = Read(build(0x09));
    CFPropertyListRef other = Read(build(0x08));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(other, nullptr);
    // Were both reads the same object, CFEqual could answer from the pointers alone.
    ASSERT_NE(first, second);
    EXPECT_TRUE(CFEqual(first, second));
    EXPECT_TRUE(CFEqual(second, first));
    EXPECT_FALSE(CFEqual(first, other));
    EXPECT_FALSE(CFEqual(other, second));
    CFRelease(first);
    CFRelease(second);
    CFRelease(other);
}
