#pragma once

// Inside of the stand-in: the property list readers and writer behind CFPropertyList.h.
// Not for use outside platform/corefoundation.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/corefoundation/CFPropertyList.h"

namespace CFStandIn
{

// Deepest nesting of containers read or written (the top object is at depth 1).
inline constexpr int kMaxPropertyListDepth = 256;
// Largest property list read (bytes).
inline constexpr std::size_t kMaxPropertyListBytes = std::size_t{64} << 20;

// A new property list (one reference) from "bplist00" bytes; null with `error` set when refused.
CFPropertyListRef ReadBinaryPropertyList(const std::uint8_t* bytes, std::size_t length, std::string& error);
// A new property list from XML text; null with `error` set when refused. DTDs are skipped, never fetched.
CFPropertyListRef ReadXMLPropertyList(const std::uint8_t* bytes, std::size_t length, std::string& error);
// Appends the binary form of the list; false with `error` set (and `out` unchanged) when the
// list cannot be written.
bool WriteBinaryPropertyList(CFPropertyListRef list, std::vector<std::uint8_t>& out, std::string& error);

} // namespace CFStandIn
