/*
 * Converts between integer values and the texts of a list. SetItems splits the list, and an item's
 * value is its index plus the first value, so both directions depend on m_items and m_firstValue
 * belonging together. ValueToText rounds and looks up by index; TextToValue searches the items and
 * falls back to reading a number.
 */
#include "datamodel/EnumToText.h"

#include "datamodel/ParamPositionMapper.h"

#include <cmath>
#include <cstring>

namespace Velto::DataModel::Objects
{

CEnumToText::CEnumToText(const char* items, std::int32_t firstValue) : m_firstValue(firstValue)
{
    SetItems(items, firstValue);
}

CEnumToText::CEnumToText(const CEnumToText& other)
    : m_items(other.m_items), m_firstValue(other.m_firstValue), m_caseSensitive(other.m_caseSensitive)
{
}

IParamValueToText* CEnumToText::Clone() const
{
    return new CEnumToText(*this);
}

const char* CEnumToText::GetOutOfBoundsText()
{
    return "Out Of Bounds";
}

void CEnumToText::SetItems(const char* items, std::int32_t firstValue)
{
    const Core::CCharString source(items);
    Core::CCharStringTokenizer tokenizer(&source, ';');
    int count = 0;
    for (tokenizer.GoToFirst(); !tokenizer.IsEnd(); tokenizer.GoToNext())
        ++count;
    // The first pass only counts, so that the vector is sized once before the second pass fills it
    // by index.
    m_items.SetSize(count, true);
    int index = 0;
    for (tokenizer.GoToFirst(); !tokenizer.IsEnd(); tokenizer.GoToNext())
        m_items[index++].Assign(tokenizer.GetValue().GetString(), true);
    m_firstValue = firstValue;
}

void CEnumToText::ValueToText(double value, char*& text) const
{
    // Nearest integer, halves away from zero; kept in double so that huge values and NaN fall out
    // of bounds instead of overflowing an int.
    const double rounded = std::trunc(value < 0.0 ? value - 0.5 : value + 0.5);
    // With 'Off;On' starting at 1, the value 1.5 rounds to 2 and has index 1, 'On'; 0.4 rounds to
    // 0 and has index -1, which is out of bounds.
    const double index = rounded - m_firstValue;
    if (index >= 0.0 && index < m_items.GetCount())
    {
        const Core::CCharString& item = m_items[static_cast<int>(index)];
        text = DuplicateText(item.GetString(), static_cast<std::size_t>(item.GetLength()));
        return;
    }
    const char* outOfBounds = GetOutOfBoundsText();
    text = DuplicateText(outOfBounds, std::strlen(outOfBounds));
}

bool CEnumToText::TextToValue(const char* text, double& value) const
{
    if (text != nullptr)
    {
        Core::CCharString wanted(text);
        if (!m_caseSensitive)
            wanted.MakeUpper();
        for (int i = 0; i < m_items.GetCount(); ++i)
        {
            bool equal;
            if (m_caseSensitive)
                equal = Core::CStringEquals(wanted.GetString(), m_items[i].GetString());
            else
            {
                // Works on a copy, since the stored item keeps its spelling for display and const
                // calls may run on several threads.
                Core::CCharString item(m_items[i]);
                item.MakeUpper();
                equal = Core::CStringEquals(wanted.GetString(), item.GetString());
            }
            if (equal)
            {
                // The first match wins: 'A;B;A' starting at 5 reads 'A' as 5, never 7. The sum is
                // done in double, so it cannot overflow an int.
                value = static_cast<double>(m_firstValue) + i;
                return true;
            }
        }
    }
    // Null text gets here too. Items take precedence over numbers: with '10;20' starting at 0, the
    // text '20' gives 1, while '30' matches nothing and is parsed.
    return ParseParamValueText(text, value, kParamTypeInteger);
}

} // namespace Velto::DataModel::Objects
