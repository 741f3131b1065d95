#pragma once

// The table of user-interface elements: which element name gets which start handler and which end.
// The element handler registers, for each of the fixed element names in their fixed order, the
// entry found here (an element without an entry reaches no handler, and the skin reader reports it
// as an unknown tag), then the entries of other names in the order they were added. Elements are
// added by the code that builds them (layout, windows, text, controls...), each one small handler
// that works on the element handler's stacks.
//
//     registry.Register("ROW", &OnRow, ESkinUIElementEnd::kOwn, &OnRowEnd);
//     registry.Register("IMAGE_PARAM_KNOB", &OnKnob, ESkinUIElementEnd::kWidget);
//
// Threads: filled before skins load and read while they load, on the GUI thread.

#include "core/NamedAttributes.h"

#include <string>
#include <vector>

namespace Velto::AppEngine
{

class CSkinUIElementsHandler;

using SkinUIElementStart = bool (*)(CSkinUIElementsHandler& handler,
                                    const Containers::IConstNamedAttributes& attributes);
using SkinUIElementEnd = bool (*)(CSkinUIElementsHandler& handler);

enum class ESkinUIElementEnd
{
    kNone,   // no end handler
    kWidget, // the shared widget end (EndWidget)
    kOwn,    // the entry's own end handler
};

struct CSkinUIElementEntry
{
    std::string name;
    SkinUIElementStart start = nullptr;
    ESkinUIElementEnd endKind = ESkinUIElementEnd::kNone;
    SkinUIElementEnd end = nullptr;
    // Run instead of the start in the model pre-parse, for an element that must tell the model
    // what it will refer to; null: the element is not seen there.
    SkinUIElementStart preParse = nullptr;
};

class CSkinUIElementRegistry
{
public:
    // The user-interface element names in registration order.
    static constexpr int kElementNameCount = 61;
    static const char* const kElementNames[kElementNameCount];

    // The registry every handler uses unless given another one.
    static CSkinUIElementRegistry& GetInstance();

    // Replaces an entry of the same name; false for an empty name or a null start.
    bool Register(const char* name, SkinUIElementStart start, ESkinUIElementEnd endKind,
                  SkinUIElementEnd end = nullptr);
    void Unregister(const char* name);
    // The pre-parse start of a registered element; false when the name has no entry.
    bool SetPreParseStart(const char* name, SkinUIElementStart preParse);
    const CSkinUIElementEntry* Find(const char* name) const;
    // Fixed names first, in their order, then the others in the order they were added.
    std::vector<const CSkinUIElementEntry*> GetOrderedEntries() const;
    static bool IsFixedName(const char* name);

private:
    std::vector<CSkinUIElementEntry> m_entries;
};

} // namespace Velto::AppEngine
