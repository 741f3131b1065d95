#pragma once

// Built-in presets of the older kind that a filter may carry: plain lists of parameter values
// (kind 0) or masks of the parameters a randomisation changes (kind 1), each with a name and a
// comment. The base filter answers an empty list; no filter of the system carries any.
//
// Threads: read only after construction; any thread.

#include "datamodel/ParamsValues.h"

#include <memory>

namespace Velto::Audio::DSP
{

class ILegacyPreset
{
public:
    // 0: parameter values; 1: randomisation mask; other kinds are not applied.
    virtual int GetKind() const = 0;
    // May be null.
    virtual const char* GetName() const = 0;
    virtual const char* GetComment() const = 0;
    // Reads 0.0 past its count.
    virtual const Velto::Containers::IConstValueVector<double>& GetValues() const = 0;
    virtual ~ILegacyPreset() = default;
};

class CLegacyPreset : public ILegacyPreset
{
public:
    CLegacyPreset(int kind, const Velto::Containers::IConstValueVector<double>& values, const char* name,
                  const char* comment);
    CLegacyPreset(const CLegacyPreset& other);
    explicit CLegacyPreset(const ILegacyPreset& other);
    CLegacyPreset& operator=(const CLegacyPreset&) = delete;
    ~CLegacyPreset() override = default;

    int GetKind() const override { return m_kind; }
    const char* GetName() const override { return m_name.get(); }
    const char* GetComment() const override { return m_comment.get(); }
    const Velto::Containers::IConstValueVector<double>& GetValues() const override { return m_values; }

    void SetKind(int kind) { m_kind = kind; }
    void SetName(const char* name);
    void SetComment(const char* comment);

private:
    int m_kind;
    std::unique_ptr<char[]> m_name;
    std::unique_ptr<char[]> m_comment;
    CParamsValues m_values;
};

class ILegacyPresets
{
public:
    virtual int GetCount() const = 0;
    // The presets of kind 0.
    virtual int GetRegularCount() const = 0;
    // No index check.
    virtual const ILegacyPreset* GetAt(int index) const = 0;
    virtual ~ILegacyPresets() = default;
};

class CLegacyPresets : public ILegacyPresets
{
public:
    // Copies of `count` records of the array; empty without one.
    CLegacyPresets(int count = 0, const CLegacyPreset* presets = nullptr);
    explicit CLegacyPresets(const ILegacyPresets& other);
    CLegacyPresets(const CLegacyPresets&) = delete;
    CLegacyPresets& operator=(const CLegacyPresets&) = delete;
    ~CLegacyPresets() override;

    int GetCount() const override { return m_count; }
    int GetRegularCount() const override { return m_regularCount; }
    const ILegacyPreset* GetAt(int index) const override { return m_presets[index]; }

private:
    void Add(CLegacyPreset* preset);

    CLegacyPreset** m_presets = nullptr;
    int m_count = 0;
    int m_regularCount = 0;
};

} // namespace Velto::Audio::DSP
