/*
 * Copies older-style presets, and lists of them, with text of their own. Both list constructors
 * allocate the pointer table once at full size, start the regular count at the total and hand each
 * new preset to Add, which takes it over; the destructor frees them.
 */
#include "audio/dsp/LegacyPresets.h"

#include <cstddef>
#include <cstring>

namespace Velto::Audio::DSP
{

namespace
{

// Null stays null, while an empty string becomes a one-byte copy, so the two remain distinct.
std::unique_ptr<char[]> CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    // The extra byte is the terminator: "abc" copies 4 bytes.
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

} // namespace

CLegacyPreset::CLegacyPreset(int kind, const Velto::Containers::IConstValueVector<double>& values,
                             const char* name, const char* comment)
    : m_kind(kind), m_name(CopyText(name)), m_comment(CopyText(comment)), m_values(values)
{
}

CLegacyPreset::CLegacyPreset(const CLegacyPreset& other)
    : ILegacyPreset(), m_kind(other.m_kind), m_name(CopyText(other.GetName())),
      m_comment(CopyText(other.GetComment())), m_values(other.m_values)
{
}

CLegacyPreset::CLegacyPreset(const ILegacyPreset& other)
    : m_kind(other.GetKind()), m_name(CopyText(other.GetName())), m_comment(CopyText(other.GetComment())),
      m_values(other.GetValues())
{
}

void CLegacyPreset::SetName(const char* name)
{
    // The copy is made before the old text is freed, so the preset's own GetName() may be passed.
    m_name = CopyText(name);
}

void CLegacyPreset::SetComment(const char* comment)
{
    m_comment = CopyText(comment);
}

CLegacyPresets::CLegacyPresets(int count, const CLegacyPreset* presets)
{
    if (presets == nullptr || count <= 0)
        return;
    m_presets = new CLegacyPreset*[static_cast<std::size_t>(count)]();
    m_regularCount = count;
    for (int i = 0; i < count; ++i)
        Add(new CLegacyPreset(presets[i]));
}

CLegacyPresets::CLegacyPresets(const ILegacyPresets& other)
{
    const int count = other.GetCount();
    if (count <= 0)
        return;
    m_presets = new CLegacyPreset*[static_cast<std::size_t>(count)]();
    m_regularCount = count;
    for (int i = 0; i < count; ++i)
        Add(new CLegacyPreset(*other.GetAt(i)));
}

CLegacyPresets::~CLegacyPresets()
{
    for (int i = 0; i < m_count; ++i)
        delete m_presets[i];
    delete[] m_presets;
}

// Checks no bounds: the table must still have a free slot. With kinds 0, 1, 0 the regular count
// goes from 3 to 2.
void CLegacyPresets::Add(CLegacyPreset* preset)
{
    if (preset->GetKind() != 0)
        --m_regularCount;
    m_presets[m_count++] = preset;
}

} // namespace Velto::Audio::DSP
