#pragma once

// Shows an integer value as one item of a list of texts and reads an item's text back as its
// value. Items come from a ';'-separated list ('Off;On'); the first item has `first value`.
// Values outside the list show "Out Of Bounds"; texts that match no item are read as integers.
//
// Threads: the const operations keep no state and may run on several threads at once (copies of a
// parameter description share its converter); a setter runs while nobody else uses it.

#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "datamodel/ParamValueToText.h"

#include <cstdint>

namespace Velto::DataModel::Objects
{

class CEnumToText : public virtual IParamValueToText
{
public:
    CEnumToText(const char* items = "", std::int32_t firstValue = 0);
    CEnumToText(const CEnumToText& other);
    CEnumToText& operator=(const CEnumToText&) = delete;

    // Every ';'-separated piece is an item, empty ones included ('a;' gives 'a' and ''); an empty
    // text gives no item.
    void SetItems(const char* items, std::int32_t firstValue);
    std::int32_t GetFirstValue() const { return m_firstValue; }
    int GetItemCount() const { return m_items.GetCount(); }
    const char* GetItem(int index) const { return m_items[index].GetString(); }
    // Off at construction: texts are compared in upper case.
    void SetCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return m_caseSensitive; }

    void ValueToText(double value, char*& text) const override;
    bool TextToValue(const char* text, double& value) const override;
    IParamValueToText* Clone() const override;

    static const char* GetOutOfBoundsText();

private:
    Core::TDynamicVector<Core::CCharString> m_items;
    std::int32_t m_firstValue;
    bool m_caseSensitive = false;
};

} // namespace Velto::DataModel::Objects
