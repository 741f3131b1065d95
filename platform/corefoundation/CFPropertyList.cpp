/*
 * Reads property lists from streams or data blocks, writes them in the binary format, and checks
 * whether an object graph can be a property list. Both read calls gather the bytes first and hand
 * them to Parse, which picks the binary or XML reader by the leading bytes. Both write calls
 * encode the whole list into memory before anything is passed on. Validation is a separate
 * depth-first walk by Valid, with its state created afresh for each CFPropertyListIsValid call.
 */
#include <cstring>
#include <unordered_map>

#include "platform/corefoundation/CFPropertyListRuntime.h"
#include "platform/corefoundation/PropertyListCoding.h"

namespace
{

// The new string passes to the caller, who may have given no place for it. The public functions
// null that place on entry, so an old pointer never looks like a fresh error.
void SetError(CFStringRef* errorString, const std::string& why)
{
    if (errorString != nullptr)
    {
        *errorString = CFStandIn::MakeString(why.data(), why.size());
    }
}

CFPropertyListRef Parse(const std::uint8_t* bytes, std::size_t length, CFPropertyListFormat* format,
                        std::string& error)
{
    // Only the six letters choose the reader; the two version bytes after them are not compared
    // here. Input shorter than 8 bytes goes to the XML reader, and a list the binary reader
    // refuses is not tried again as XML.
    if (length >= 8 && std::memcmp(bytes, "bplist", 6) == 0)
    {
        CFPropertyListRef list = CFStandIn::ReadBinaryPropertyList(bytes, length, error);
        // The format is set only on success; after a failure the caller's variable keeps its old
        // value.
        if (list != nullptr && format != nullptr)
        {
            *format = kCFPropertyListBinaryFormat_v1_0;
        }
        return list;
    }
    CFPropertyListRef list = CFStandIn::ReadXMLPropertyList(bytes, length, error);
    if (list != nullptr && format != nullptr)
    {
        *format = kCFPropertyListXMLFormat_v1_0;
    }
    return list;
}

// A container shared by several others is checked once: `checked` holds those already found
// valid with the depth they were met at (valid there, valid anywhere shallower), so a list whose
// containers share sub-containers does not cost time exponential in its nesting.
bool Valid(CFTypeRef object, int depth, std::vector<CFTypeRef>& path, std::unordered_map<CFTypeRef, int>& checked)
{
    using CFStandIn::As;
    // Leaves count toward the depth as well, since this test comes before the leaf types are
    // accepted.
    if (object == nullptr || depth > CFStandIn::kMaxPropertyListDepth)
    {
        return false;
    }
    const CFTypeID type = CFGetTypeID(object);
    if (type == CFStringGetTypeID() || type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() ||
        type == CFDataGetTypeID())
    {
        return true;
    }
    // A container found valid at depth 3 is accepted at once at depth 2, but met at depth 5 it is
    // walked again, because its contents now reach two levels deeper.
    if (auto found = checked.find(object); found != checked.end() && found->second >= depth)
    {
        return true;
    }
    // The path holds just the containers still being walked, so meeting one again means a cycle.
    // An array holding the same sub-array twice passes, because the first visit has left the path
    // by then.
    for (CFTypeRef open : path)
    {
        if (open == object)
        {
            return false;
        }
    }
    path.push_back(object);
    bool ok = true;
    if (type == CFArrayGetTypeID())
    {
        const auto* array = As<CFArrayObject>(object);
        // Without a retain callback the values may be plain pointers, which the recursive call
        // would wrongly read as objects. Even an empty array is refused then.
        ok = array->callBacks.retain != nullptr;
        for (std::size_t i = 0; ok && i < array->values.size(); ++i)
        {
            ok = Valid(array->values[i], depth + 1, path, checked);
        }
    }
    else if (type == CFDictionaryGetTypeID())
    {
        const auto* dictionary = As<CFDictionaryObject>(object);
        ok = dictionary->keyCallBacks.retain != nullptr && dictionary->valueCallBacks.retain != nullptr;
        for (std::size_t i = 0; ok && i < dictionary->pairs.size(); ++i)
        {
            // Keys must be strings and are not walked; only values go one level deeper.
            ok = dictionary->pairs[i].first != nullptr &&
                 CFGetTypeID(dictionary->pairs[i].first) == CFStringGetTypeID() &&
                 Valid(dictionary->pairs[i].second, depth + 1, path, checked);
        }
    }
    else
    {
        ok = false;
    }
    path.pop_back();
    if (ok)
    {
        // This can only raise a stored depth, since an equal or greater one returned early above.
        // Failures need no entry: the first one ends the whole walk.
        checked[object] = depth;
    }
    return ok;
}

} // namespace

extern "C"
{

    CFPropertyListRef CFPropertyListCreateFromStream(CFAllocatorRef, CFReadStreamRef stream, CFIndex streamLength,
                                                     CFOptionFlags, CFPropertyListFormat* format,
                                                     CFStringRef* errorString)
    {
        if (errorString != nullptr)
        {
            *errorString = nullptr;
        }
        std::vector<std::uint8_t> bytes;
        // The sign is tested before the cast, which would turn -1 into an enormous limit.
        if (streamLength < 0 ||
            !CFStandIn::ReadStreamRemaining(stream, static_cast<std::size_t>(streamLength),
                                            CFStandIn::kMaxPropertyListBytes, bytes))
        {
            SetError(errorString, "stream not open or too large");
            return nullptr;
        }
        std::string error;
        CFPropertyListRef list = Parse(bytes.data(), bytes.size(), format, error);
        if (list == nullptr)
        {
            SetError(errorString, error);
        }
        return list;
    }

    CFIndex CFPropertyListWriteToStream(CFPropertyListRef propertyList, CFWriteStreamRef stream,
                                        CFPropertyListFormat format, CFStringRef* errorString)
    {
        if (errorString != nullptr)
        {
            *errorString = nullptr;
        }
        if (format != kCFPropertyListBinaryFormat_v1_0)
        {
            SetError(errorString, "only the binary format is written");
            return 0;
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        // Encoding finishes before the stream is touched, so a refused list writes nothing to it.
        if (!CFStandIn::WriteBinaryPropertyList(propertyList, bytes, error))
        {
            SetError(errorString, error);
            return 0;
        }
        const CFIndex written = CFWriteStreamWrite(stream, bytes.data(), static_cast<CFIndex>(bytes.size()));
        // A short write counts as a failure too, so the result is the full size or 0.
        if (written != static_cast<CFIndex>(bytes.size()))
        {
            SetError(errorString, "stream not open");
            return 0;
        }
        return written;
    }

    CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                       CFOptionFlags, CFErrorRef* error)
    {
        if (error != nullptr)
        {
            *error = nullptr;
        }
        std::vector<std::uint8_t> bytes;
        std::string why;
        // The format is tested first, so nothing is encoded for another one. The text in why is
        // dropped; null is the only sign of failure.
        if (format != kCFPropertyListBinaryFormat_v1_0 || !CFStandIn::WriteBinaryPropertyList(propertyList, bytes, why))
        {
            return nullptr;
        }
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }

    CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                                   CFPropertyListFormat* format, CFErrorRef* error)
    {
        if (error != nullptr)
        {
            *error = nullptr;
        }
        if (data == nullptr || data->data.empty())
        {
            return nullptr;
        }
        std::string why;
        return Parse(data->data.data(), data->data.size(), format, why);
    }

    Boolean CFPropertyListIsValid(CFPropertyListRef propertyList, CFPropertyListFormat format)
    {
        if (format != kCFPropertyListBinaryFormat_v1_0 && format != kCFPropertyListXMLFormat_v1_0)
        {
            return false;
        }
        std::vector<CFTypeRef> path;
        std::unordered_map<CFTypeRef, int> checked;
        // The root counts as level 1. Both accepted formats go through the same walk, so the
        // answer does not depend on which was asked for.
        return Valid(propertyList, 1, path, checked);
    }

} // extern "C"
