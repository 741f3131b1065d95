#pragma once

// The three items a slot puts on the system clipboard, which other instances of the product (other
// processes included) read back: the hosted plug-in reference, the slot's custom name and the
// indices of its mapped parameters. Their format names are an exchange format and never change.
//
// Everything read from the clipboard is untrusted: whichever application filled it chose the
// bytes.
//
// Threads: the GUI thread, which owns the clipboard.

#include "audio/pluginhost/HostingLimits.h"
#include "core/CharString.h"

#include <vector>

namespace Velto::System
{
class IClipboard;
}

namespace Velto::Audio::PluginHost::SlotClipboard
{

// The reference item: no format text, the data type of IAudioPluginPropertyValue.
inline constexpr const char* kReferenceScope = "";
inline constexpr const char* kReferenceDataType = "{1CB9A905-C305-400d-8779-1D74B17255AB}";
// The custom name: raw bytes ending with a NUL, under the type id of char*.
inline constexpr const char* kNameScope = "PluginName";
inline constexpr const char* kNameDataType = "{A4DF3AE3-ED5B-4804-9290-FDBC9350A708}";
// The mapped parameter indices: a list of ints under "item".
inline constexpr const char* kParamsMapScope = "PluginParamsMap";
inline constexpr const char* kParamsMapItem = "item";

// The longest custom name taken from the clipboard, in bytes.
inline constexpr int kMaxNameBytes = 1024;
// The longest parameter list taken from the clipboard: a slot cannot map more parameters than
// there are mapping entries.
inline constexpr int kMaxMappedParams = kControlsCount;

bool HoldsReference();
bool HoldsParamsMap();

// Puts the name's bytes and a final NUL under the custom-name format.
bool WriteCustomName(System::IClipboard& clipboard, const char* name);
// The custom name on the clipboard: at most kMaxNameBytes bytes, up to the first NUL (or the end of
// the data), cut back to a whole UTF-8 character and made storable. False when there is none.
bool ReadCustomName(const System::IClipboard& clipboard, Core::CCharString& name);

// The parameter list; false when there is none or it cannot be read, or it is longer than
// kMaxMappedParams (refused before an entry is read; a paste of more bytes than such a list takes
// is not parsed at all).
bool ReadParamsMap(std::vector<int>& indices);

} // namespace Velto::Audio::PluginHost::SlotClipboard
