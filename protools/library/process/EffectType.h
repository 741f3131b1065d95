#pragma once

// The plug-in type of an effect: one insertable configuration with its identity (type ID, the
// plug-in's code, category), its name in several lengths, its stem formats and channel counts, the
// gestalt selectors it answers with 1, a few per-type settings and the function that makes its
// processes. CEffectTypeRTAS is the real-time type, whose instances render through a host shell;
// CEffectTypeAS the offline one.
//
// Threads: the host's main thread.

#include <cstdint>
#include <set>
#include <string>

#include "protools/library/dsp/DSPProcessType.h"
#include "protools/library/process/EffectShellOwner.h"

class CEffectType : public CDSPProcessType
{
public:
    using CreateFunction = CDSPProcess* (*)(CEffectType& type);

    static constexpr OSType kDefaultGroupCode = 0x67724944; // 'grID'
    static constexpr SInt32 kNoStemFormat = -1;
    // The setting codes SetSetting and GetSetting know; -1 is the general setting.
    static constexpr SInt32 kGeneralSetting = -1;

    CEffectType(OSType typeID, OSType pluginCode, SInt32 kind, SInt32 category);
    ~CEffectType() override;

    // Takes every field but the type ID and the plug-in code from the other type.
    CEffectType& operator=(const CEffectType& other);

    // --- overrides of the process type ---
    // Always 0. Selector 32 is the general setting (kind 0: the setting that suits the host's DSP
    // cards), 21 the category; others 1 when added, with 5 answering the side-chain input port.
    SInt32 GetGestalt(SInt32 selector, SInt32* value) override;
    // The name variant that fits maxLength, as a Pascal string.
    SInt32 GetTypeName(SInt32 maxLength, char* name) override;
    SInt32 GetInputChannelCount(SInt32 index, SInt16* count) override;
    SInt32 GetOutputChannelCount(SInt32 index, SInt16* count) override;
    SInt32 GetStemFormats(SFicPlugInStemFormats* formats) override;
    // Stamps the plug-in code, type ID and chunk ID and clears the name before the instance writes.
    SInt32 GetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    // -7157 for a chunk of another plug-in; the instance is not called then.
    SInt32 SetChunk(SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 CompareChunk(SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal) override;
    SInt32 GetResourceName(unsigned char* name) override;
    SInt32 GetTypeInfo(SInt32 instanceID, EventRecord* value) override;
    SInt32 GetTypeID(OSType* id) override;
    CDSPProcess* CreateProcessObject() override;

    // --- added by the effect type ---
    virtual void AddGestalt(SInt32 selector);

    void RemoveGestalt(SInt32 selector) { m_gestalts.erase(selector); }
    void SetName(const char* text) { m_name = text == nullptr ? "" : text; }
    void SetResourceName(const char* text) { m_resourceName = text == nullptr ? "" : text; }
    void SetGroupCode(OSType code) { m_groupCode = code; }
    void SetGeneralSetting(SInt32 value) { m_generalSetting = value; }
    void SetSetting(SInt32 value, SInt32 code);
    SInt32 GetSetting(SInt32 code) const;
    // The counts follow the formats (a format of -1 leaves its count); an unknown format throws
    // -7401 with the formats already stored.
    void SetStemFormats(SInt32 input, SInt32 output, SInt32 sideChain);
    // Counts without formats: the formats become -1, -1 and 0.
    void SetChannelCounts(SInt32 inputChannels, SInt32 outputChannels);
    void SetCreateFunction(CreateFunction function) { m_create = function; }

    OSType GetPlugInCode() const { return m_pluginCode; }
    OSType GetGroupCode() const { return m_groupCode; }
    SInt32 GetCategoryValue() const { return m_category; }
    SInt32 GetInputFormat() const { return m_inputFormat; }
    SInt32 GetOutputFormat() const { return m_outputFormat; }
    SInt32 GetSideChainFormat() const { return m_sideChainFormat; }
    bool HasGestalt(SInt32 selector) const { return m_gestalts.count(selector) != 0; }

private:
    // A chunk of this plug-in: its product ID is the plug-in code.
    bool IsOwnChunk(const SFicPlugInChunk* chunk) const { return chunk->fProductID == m_pluginCode; }

    std::set<SInt32> m_gestalts;
    std::string m_name;
    OSType m_typeID;
    OSType m_pluginCode;
    OSType m_groupCode = kDefaultGroupCode;
    SInt32 m_category;
    SInt32 m_inputChannels = 0;
    SInt32 m_outputChannels = 0;
    SInt32 m_inputFormat = kNoStemFormat;
    SInt32 m_outputFormat = kNoStemFormat;
    SInt32 m_sideChainFormat = kNoStemFormat;
    CreateFunction m_create = nullptr;
    std::string m_resourceName;
    SInt32 m_generalSetting = 1;
    UInt8 m_setting18 = 1;
    UInt8 m_setting21 = 1;
    UInt8 m_setting26 = 1;
    UInt8 m_setting29 = 1;
};

class CEffectTypeRTAS : public CEffectType
{
public:
    static constexpr SInt32 kKind = 3;

    CEffectTypeRTAS(OSType typeID, OSType pluginCode, SInt32 category);

    // A multi-output type also tells the shell of its extra outputs (38).
    void AddGestalt(SInt32 selector) override;
    // The process is made and set up, then its shell: a new instance that makes no shell answers
    // -77, and is taken back like one whose shell fails (with the shell's code).
    SInt32 CreateInstance(SInt32* instanceID) override;
    // The process is taken away without the DSP manager, which never knew it.
    SInt32 DeleteInstance(SInt32 instanceID) override;

    // Set by the effect group: where the host's context word lives (null until then).
    void SetHostContextWord(void* const* word) { m_hostContextWord = word; }

private:
    SEffectIdentity MakeIdentity();

    void* const* m_hostContextWord = nullptr;
};

class CEffectTypeAS : public CEffectType
{
public:
    static constexpr SInt32 kKind = 1;

    CEffectTypeAS(OSType typeID, OSType pluginCode, SInt32 category);

    SInt32 CreateInstance(SInt32* instanceID) override;
    SInt32 DeleteInstance(SInt32 instanceID) override;
};
