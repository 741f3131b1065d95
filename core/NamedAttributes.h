#pragma once

// A small table of texts by name: the attributes of one skin element as parsed, the parameters of
// a custom action, the context of a data stream ("ApplicativeContext"). Names are unique, compared
// byte for byte (case-sensitive), never null or empty; a value may be empty. The free functions
// below read typed values from any set, locale-independently.
//
// Threads: a set is used by one thread at a time.

#include "core/CharString.h"
#include "core/Iterator.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>

#include <cstdint>

namespace Velto::Containers
{

class IConstNamedAttributes
{
public:
    // The value's text, or null when the name is absent.
    virtual const char* GetValue(const char* name) const = 0;
    // New iterators (deleted by the caller) over the names and over the values; both visit the
    // pairs in the same order, so the n-th name and the n-th value belong together.
    virtual IConstValueIterator<const char*>* GetNames() const = 0;
    virtual IConstValueIterator<const char*>* GetValues() const = 0;
    virtual ~IConstNamedAttributes() = default;
};

class INamedAttributes : public virtual IConstNamedAttributes
{
public:
    ~INamedAttributes() override = default;
    // Adds or replaces; a null value is stored as "". A null or empty name stores nothing.
    virtual void SetValue(const char* name, const char* value) = 0;
    virtual void RemoveValue(const char* name) = 0;
    virtual void Clear() = 0;
};

class CNamedAttributes : public virtual INamedAttributes
{
public:
    CNamedAttributes();
    explicit CNamedAttributes(const IConstNamedAttributes& other);
    CNamedAttributes(const CNamedAttributes& other);
    CNamedAttributes& operator=(const CNamedAttributes& other);
    ~CNamedAttributes() override;

    const char* GetValue(const char* name) const override;
    IConstValueIterator<const char*>* GetNames() const override;
    IConstValueIterator<const char*>* GetValues() const override;
    void SetValue(const char* name, const char* value) override;
    void RemoveValue(const char* name) override;
    void Clear() override;

    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_pairs.size()); }
    // Sets every pair of other, walking its names and values together.
    void CopyFrom(const IConstNamedAttributes& other);

private:
    using PairMap = boost::unordered_map<const char*, Core::CCharString, CoreUtilities::CCharHash, CoreUtilities::CCharEquals>;

    PairMap m_pairs; // names: owned array-new copies
};

// True when the name is present and its value equals the text byte for byte.
bool AttributeEquals(const IConstNamedAttributes& set, const char* name, const char* text);

// The kinds of number the typed readers below read.
enum class ENumberKind
{
    kInteger, // decimal, optionally signed
    kReal,    // decimal or exponent notation
    kColor,   // '#' and hexadecimal digits
};

// How a text reads as a number of a kind.
enum class ENumberForm
{
    kNone,    // no number at its start (or nothing but spaces)
    kWhole,   // wholly a number, spaces around it aside
    kLeading, // the number it means followed by other text: "12px", "12.5" or "-0.5" as an integer
              // (12, 12, 0), "50abc%"
    kMisread, // a number whose reading stops inside what the text writes as one number: "1e9" or
              // "0x10" as an integer (1 and 0), "1,5" (1)
};

// How the text reads as a decimal integer, and the number it starts with (a 32-bit integer
// saturated at its range; untouched for kNone).
ENumberForm ReadIntegerForm(const char* text, std::int32_t& value);
// The same for a real number in the C locale (exponents and hexadecimal as strtod reads them;
// "nan" is no number).
ENumberForm ReadRealForm(const char* text, double& value);

// Told by the typed readers of a value that is not wholly a number of the kind they read: "1e9"
// read as an integer, "#12345G" as a colour, "px" as anything, "12px" as a size.
class INumberAttributeObserver
{
public:
    // A value that gives no number or a different one than it writes ("1e9" as an integer): true
    // when the reader takes its default (the observer has reported the value); false when it
    // reads the number the value starts with, as outside a scope (a form its caller knows, such as
    // a size given as a ratio, "1e2%").
    virtual bool OnNotANumber(const char* name, const char* value, ENumberKind kind) = 0;
    // A value that starts with the number it means and goes on with other text ("12px", "12.5" as
    // an integer): the reader takes that number, as outside a scope; the observer may say so.
    virtual void OnTrailingText(const char* /*name*/, const char* /*value*/, ENumberKind /*kind*/) {}

protected:
    ~INumberAttributeObserver() = default;
};

// While a scope lives, the typed readers on its thread read a value as outside one (the number it
// starts with: "12px" and "12.5" are 12 as integers) only when that number is the one the text
// writes, and tell the observer of the text after it. A value whose reading would stop inside what
// it writes as one number ("1e9" as an integer is 1, "0x10" is 0), or that starts with no number,
// is told to the observer and, as it answers, gives the default. A skin, which may come from
// anywhere, is read inside one, so that its author learns of "1e9" rather than getting a window 1
// pixel wide, while skins that wrote "12px" or "12.5" keep the sizes they always had. Scopes nest;
// the innermost observes, and may hand what it does not know to the one it found in force.
class CWholeNumberScope
{
public:
    explicit CWholeNumberScope(INumberAttributeObserver& observer);
    ~CWholeNumberScope();
    CWholeNumberScope(const CWholeNumberScope&) = delete;
    CWholeNumberScope& operator=(const CWholeNumberScope&) = delete;

private:
    INumberAttributeObserver* m_outer;
};

// Whether the text is wholly a number of the kind, spaces around it aside ("nan" is no number);
// value receives it (a 32-bit integer saturated at its range). Null or blank texts are none.
bool ParseWholeInteger(const char* text, std::int32_t& value);
bool ParseWholeReal(const char* text, double& value);
// The observer of the innermost scope of this thread; null outside every scope.
INumberAttributeObserver* GetNumberAttributeObserver();
// Tells the observer in force of a value that is not wholly a number of the kind: of its trailing
// text when it starts with the number it means (the answer is then false), else that it is no
// number. True when the caller takes its default, false when it reads the value as it does outside
// a scope (always false outside every scope).
bool ReportNotANumber(const char* name, const char* value, ENumberKind kind);

// The value read as a number in the C locale; the default when the name is absent or no character
// could be read, and inside a CWholeNumberScope when it is no number or a misread one of the kind
// and the observer so answers (blank values give the default without a word).
double GetDoubleAttribute(const IConstNamedAttributes& set, const char* name, double defaultValue);
float GetFloatAttribute(const IConstNamedAttributes& set, const char* name, float defaultValue);
std::int32_t GetIntAttribute(const IConstNamedAttributes& set, const char* name, std::int32_t defaultValue);

// A colour written "#RRGGBB": when the value contains '#', the characters after its first one are
// read as an unsigned hexadecimal number and red, green and blue are its bits 16-23, 8-15 and 0-7
// (so "#AARRGGBB" gives RR, GG, BB). False (rgb untouched) when the name is absent or the value
// has no '#', and inside a CWholeNumberScope when the value is not '#' and hexadecimal digits.
bool GetColorAttributeRGB(const IConstNamedAttributes& set, const char* name, unsigned char rgb[3]);

// The same for any colour type made from three 8-bit components, as TColor{r, g, b}.
template <class TColor>
TColor GetColorAttribute(const IConstNamedAttributes& set, const char* name, const TColor& defaultColor)
{
    unsigned char rgb[3];
    if (!GetColorAttributeRGB(set, name, rgb))
        return defaultColor;
    return TColor{rgb[0], rgb[1], rgb[2]};
}

// The value made a path: normalised; a relative value is joined to the base folder. A new array-new
// text freed by the caller, or null when the name is absent.
char* GetPathAttribute(const IConstNamedAttributes& set, const char* name, const char* baseFolder);

// Replaces in text every name that the set holds, written between two delimiters, by its value
// (the delimiters go with it). The scan moves from one delimiter to the next; a replaced name's
// closing delimiter is consumed, an unknown name stays as written and its closing delimiter opens
// the next candidate. True when at least one name was replaced; the text changes only then.
bool ReplaceDelimitedNames(const IConstNamedAttributes& set, Core::CCharString& text, char delimiter);
// Applies ReplaceDelimitedNames with source to every value of target and stores each changed value
// back; true when at least one value changed.
bool ReplaceDelimitedNamesInValues(const IConstNamedAttributes& source, INamedAttributes& target, char delimiter);

} // namespace Velto::Containers
