/*
 * Lists the installed Audio Units a bundle declares and opens a unit by its identifier. Listing
 * reads the info dictionary first and turns to component resources when that yields no entry; both
 * ways end in AddInstalledUnit, which drops what the component registry does not find. Opening
 * walks the registry's matches until one has exactly the codes asked for, then wraps the opened
 * instance in a CAUPluginAdapter. Listed entries carry the registry's own codes where it can
 * describe the component, so that this exact match finds them again.
 */
#include "audio/auhost/AUPluginLoader.h"

#include "audio/auhost/AUPluginAdapter.h"
#include "audio/auhost/CFStringToCharString.h"
#include "core/Path.h"
#include "platform/audiounit/Components.h"
#include "platform/carbon/MacResources.h"
#include "platform/corefoundation/CFBundleInfo.h"

#include <cstring>
#include <new>

namespace Velto::Audio::AUHost
{

namespace
{

constexpr ResType kComponentResourceType = 0x74686E67; // 'thng'
// What of a component resource is read: type, subtype and manufacturer.
constexpr Size kComponentResourceHead = 12;

// Compares with ASCII characters alone, so the bytes of a multibyte UTF-8 character do not count
// as blank.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A key of a dictionary of the platform, made and released around one lookup.
CFTypeRef GetValue(CFDictionaryRef dictionary, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    if (name == nullptr)
        return nullptr;
    // The value is borrowed: it stays valid while the dictionary holds it, and the caller must not
    // release it.
    const CFTypeRef value = CFDictionaryGetValue(dictionary, name);
    CFRelease(name);
    return value;
}

CFTypeRef GetInfoValue(CFBundleRef bundle, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    if (name == nullptr)
        return nullptr;
    // Borrowed from the bundle, which therefore has to stay alive while the value is in use.
    const CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, name);
    CFRelease(name);
    return value;
}

// A property list value can have various types; the check has to come before a cast to
// CFStringRef.
bool IsString(CFTypeRef value)
{
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID();
}

std::uint32_t CodeOf(CFDictionaryRef dictionary, const char* key)
{
    const CFTypeRef value = GetValue(dictionary, key);
    Core::CCharString text;
    // A missing key, or a value that is not text, becomes 0, which the registry search treats as
    // "any".
    if (!IsString(value) || !CFStringToCharString(static_cast<CFStringRef>(value), text))
        return 0;
    return FourCharCodeFromText(text.GetString());
}

// The component's name text and description; false when the registry cannot tell them.
bool GetComponentText(Component component, ComponentDescription& description, Core::CCharString& text)
{
    // Emptied first, so that a name from the previous component does not linger when OpenAudioUnit
    // calls this in a loop.
    text = Core::CCharString();
    // The size is just a start: GetComponentInfo resizes the handles to fit what it stores.
    Handle name = NewHandle(4);
    Handle info = NewHandle(4);
    bool ok = false;
    if (name != nullptr && info != nullptr &&
        GetComponentInfo(component, &description, name, info, nullptr) == noErr)
    {
        // Set before the name is looked at: a component without a name still has a valid
        // description.
        ok = true;
        const Size size = GetHandleSize(name);
        if (size > 0 && *name != nullptr)
        {
            // In a 6-byte block a length byte of 5 gives 5 characters, and a length byte of 200
            // gives 5 as well.
            const auto* bytes = reinterpret_cast<const unsigned char*>(*name);
            // A length byte, then the text; never past the block.
            const Size length = std::min<Size>(bytes[0], size - 1);
            text = Core::CCharString(
                std::string(reinterpret_cast<const char*>(bytes + 1), static_cast<std::size_t>(length))
                    .c_str());
        }
    }
    DisposeHandle(name);
    DisposeHandle(info);
    return ok;
}

// A listing entry for the installed component that matches the declared identifier, if any.
void AddInstalledUnit(AUComponentList& list, const CAUIdentifier& declared,
                      const Core::CCharString& bundleName)
{
    // Type 0 is turned away here, so just the subtype and the manufacturer can act as wildcards
    // below.
    if (!IsHostableAudioUnitType(declared.type))
        return;
    // The last two fields are flags and their mask; a mask of 0 leaves the flags out of the
    // comparison.
    ComponentDescription looking{declared.type, declared.subType, declared.manufacturer, 0, 0};
    Component component = FindNextComponent(nullptr, &looking);
    if (component == nullptr)
        return;
    AUComponentListEntry entry;
    entry.id = declared;
    ComponentDescription found{};
    Core::CCharString text;
    if (GetComponentText(component, found, text))
    {
        // The installed component's own codes: a declaration that left a code out still opens.
        entry.id = CAUIdentifier{found.componentType, found.componentSubType, found.componentManufacturer};
        Core::CCharString manufacturer;
        SplitComponentName(text.GetString(), true, entry.name, manufacturer);
        // A name such as "Maker: " has nothing after the colon, so the bundle's name is shown
        // instead.
        if (entry.name.IsEmpty())
            entry.name = bundleName;
    }
    const int count = list.GetCount();
    list.SetSize(count + 1, false);
    list[count] = entry;
}

void ListDeclaredUnits(CFBundleRef bundle, AUComponentList& list, const Core::CCharString& bundleName)
{
    const CFTypeRef components = GetInfoValue(bundle, "AudioComponents");
    if (components == nullptr || CFGetTypeID(components) != CFArrayGetTypeID())
        return;
    const auto array = static_cast<CFArrayRef>(components);
    const CFIndex count = CFArrayGetCount(array);
    for (CFIndex i = 0; i < count; ++i)
    {
        const CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        // An entry of the wrong type is passed over, and those after it are still listed.
        if (item == nullptr || CFGetTypeID(item) != CFDictionaryGetTypeID())
            continue;
        const auto dictionary = static_cast<CFDictionaryRef>(item);
        const CAUIdentifier declared{CodeOf(dictionary, "type"), CodeOf(dictionary, "subtype"),
                                     CodeOf(dictionary, "manufacturer")};
        AddInstalledUnit(list, declared, bundleName);
    }
}

// Built by shifts, so the result does not depend on the machine's byte order: 61 75 6D 75 gives
// 0x61756D75, the code FourCharCodeFromText makes of "aumu".
std::uint32_t BigEndianWord(const unsigned char* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void ListResourceUnits(CFBundleRef bundle, AUComponentList& list, const Core::CCharString& bundleName)
{
    // The current resource file is shared state of the Resource Manager, so it is remembered here
    // and put back at the end.
    const ResFileRefNum previous = CurResFile();
    const ResFileRefNum map = CFBundleOpenBundleResourceMap(bundle);
    if (map == -1)
        return;
    // The Count1 and Get1 calls look in the current file alone, so the bundle's map has to be made
    // current first.
    UseResFile(map);
    const SInt16 count = Count1Resources(kComponentResourceType);
    // Resource indexes start at 1. The i > 0 test ends the loop when the counter wraps: with a
    // count of 32767, the step after the last index gives -32768, which is still below the count.
    for (SInt16 i = 1; i <= count && i > 0; ++i)
    {
        Handle resource = Get1IndResource(kComponentResourceType, i);
        if (resource == nullptr)
            continue;
        // Locked so that the block cannot move while `bytes` points into it.
        HLock(resource);
        // Resources are stored big-endian, whatever the machine.
        if (GetHandleSize(resource) >= kComponentResourceHead && *resource != nullptr)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*>(*resource);
            AddInstalledUnit(
                list, CAUIdentifier{BigEndianWord(bytes), BigEndianWord(bytes + 4), BigEndianWord(bytes + 8)},
                bundleName);
        }
        HUnlock(resource);
        ReleaseResource(resource);
    }
    CFBundleCloseBundleResourceMap(bundle, map);
    UseResFile(previous);
}

} // namespace

const char* GetDefaultAUPluginsFolder()
{
    return "/Library/Audio/Plug-ins/Components";
}

// AddInstalledUnit consults this before it lists a unit; OpenAudioUnit does not, and goes by the
// identifier alone.
bool IsHostableAudioUnitType(std::uint32_t type)
{
    switch (type)
    {
    case kAudioUnitType_Effect:
    case kAudioUnitType_MusicEffect:
    case kAudioUnitType_MIDIProcessor:
    case kAudioUnitType_MusicDevice:
    case kAudioUnitType_Generator:
    case kAudioUnitType_Panner:
        return true;
    default:
        return false;
    }
}

void SplitComponentName(const char* text, bool forListing, Core::CCharString& name,
                        Core::CCharString& manufacturer)
{
    // Both results are overwritten before the text is scanned, so `text` must not point into
    // either of them.
    name = Core::CCharString(text);
    manufacturer = Core::CCharString();
    if (text == nullptr)
        return;
    const char* colon = std::strchr(text, ':');
    // A text of ":Synth" is listed as "Synth", but when opening it stays whole as the name.
    if (colon == nullptr || (!forListing && colon == text))
        return;
    // The first colon decides: "Maker : Synth: Two" gives the manufacturer "Maker" and the name
    // "Synth: Two".
    const char* rest = colon + 1;
    while (*rest != '\0' && IsBlank(*rest))
        ++rest;
    name = Core::CCharString(rest);
    const char* end = colon;
    // Steps back over blanks before the colon, and stops at the start of the text when there is
    // nothing else.
    while (end > text && IsBlank(end[-1]))
        --end;
    manufacturer = Core::CCharString(std::string(text, static_cast<std::size_t>(end - text)).c_str());
}

AUComponentList ListAudioUnitsInBundle(const char* path)
{
    AUComponentList list;
    if (path == nullptr || path[0] == '\0')
        return list;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                           reinterpret_cast<const std::uint8_t*>(path),
                                                           static_cast<CFIndex>(std::strlen(path)), false);
    if (url == nullptr)
        return list;
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr)
        return list;

    Core::CCharString bundleName;
    const CFTypeRef declaredName = GetInfoValue(bundle, "CFBundleName");
    if (IsString(declaredName))
        CFStringToCharString(static_cast<CFStringRef>(declaredName), bundleName);
    // Without a usable CFBundleName the file name serves, so "/x/Synth.component" gives "Synth".
    if (bundleName.IsEmpty())
    {
        // The returned array belongs to the caller and is freed once it has been copied.
        char* fileName = System::CPath(path).GetFileNameWithoutExtension();
        bundleName = Core::CCharString(fileName);
        delete[] fileName;
    }

    ListDeclaredUnits(bundle, list, bundleName);
    // Units that are declared but not installed leave the list empty too, so the resources are
    // then tried. Reading both regardless could list a unit twice.
    if (list.GetCount() == 0)
        ListResourceUnits(bundle, list, bundleName);
    // Released last, since the values looked up above are borrowed from the bundle.
    CFRelease(bundle);
    return list;
}

Plugin::IAudioPlugin* OpenAudioUnit(const CAUIdentifier& id)
{
    // Three zero codes would match anything, and the search below would step through the registry
    // for nothing.
    if (id.IsNull())
        return nullptr;
    // A 0 code is a wildcard to the registry; a stored identifier must match exactly.
    ComponentDescription looking{id.type, id.subType, id.manufacturer, 0, 0};
    Component component = FindNextComponent(nullptr, &looking);
    ComponentDescription found{};
    Core::CCharString text;
    bool described = false;
    // Ends with the exact match, or with null after the last candidate. If the stored manufacturer
    // is 0, the registry offers units of any manufacturer, and the comparison passes over those
    // whose own code is not 0.
    while (component != nullptr)
    {
        described = GetComponentText(component, found, text);
        if (described &&
            CAUIdentifier{found.componentType, found.componentSubType, found.componentManufacturer} == id)
            break;
        component = FindNextComponent(component, &looking);
    }
    if (component == nullptr)
        return nullptr;

    Core::CCharString name;
    Core::CCharString manufacturer;
    // The loop stops right after reading the matching component, so `text` still holds that
    // component's name.
    SplitComponentName(text.GetString(), false, name, manufacturer);
    ComponentInstance instance = OpenComponent(component);
    if (instance == nullptr)
        return nullptr;
    auto* adapter =
        new (std::nothrow) CAUPluginAdapter(instance, name.GetString(), manufacturer.GetString(), id);
    // On success the adapter's processor closes the instance. When the allocation fails no
    // constructor has run and nothing has taken the instance over, so it is closed here.
    if (adapter == nullptr)
        CloseComponent(instance);
    return adapter;
}

} // namespace Velto::Audio::AUHost
