#pragma once

// The plug-in group of an effect: the plug-in's identity (manufacturer and product names with
// their shorter variants, the manufacturer's code and a version), the host's identity and
// plug-in-spec questions answered from it, settings chunks stamped with the version and the
// manufacturer and refused when another manufacturer's, and the plug-in's folder path. The product
// sets the identity in its constructor and creates the effect types in CreateEffectTypes.
// CEffectGroupMIDI adds the pool of MIDI instance numbers and runs the host routines without the
// host-call lock.
//
// Threads: the host's main thread.

#include <cstdint>
#include <set>
#include <string>

#include "protools/library/dsp/DSPProcessGroup.h"

class CEffectType;

class CEffectGroup : public CDSPProcessGroup
{
public:
    static constexpr std::size_t kPathBufferSize = 256;

    CEffectGroup();
    ~CEffectGroup() override;

    // name: line-feed-separated variants, longest first.
    void SetManufacturer(const char* name, OSType manufacturerID);
    void SetProduct(const char* name, SInt32 version);
    // The group owns the type from here; a real-time type learns where the host's context is.
    void AddEffectType(CEffectType* effectType);
    // "Plug-Ins/<manufacturer>/<product>/<low byte of the version>", built once and kept; outPath
    // holds kPathBufferSize bytes.
    void GetPlugInFolderPath(char* outPath);

    OSType GetManufacturerID() const { return m_manufacturerID; }

    // --- overrides of the group ---
    SInt32 GetVersion() override;
    SInt32 GetManufacturerName(SInt32 maxLength, char* name) override;
    SInt32 GetProductName(char* name, SInt32 maxLength) override;
    // -77 for a type that is no effect type.
    SInt32 GetTypeIdentity(SInt32 typeIndex, UInt32* manufacturerID, UInt32* productID,
                           UInt32* typeID) override;
    SInt32 GetGroupKind() override;
    // The version and manufacturer are stamped before the instance is asked, whatever it answers.
    SInt32 GetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    // -7157 for another manufacturer's chunk; the instance is not called then.
    SInt32 SetChunk(UInt32 typeID, SInt32 instanceID, UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 CompareChunk(UInt32 typeID, SInt32 instanceID, SFicPlugInChunk* chunk, UInt8* equal) override;
    SInt32 GetGestalt(UInt32 typeID, SInt32 selector, SInt32* value) override;
    // a of -3: b is the kind and the counts are the type's; else a and b are the counts.
    SInt32 MatchPlugInSpec(SFicPlugInSpec* spec, SInt32 a, SInt32 b) override;
    // Finds the first available effect type like the plug-in spec record's and names it in that record; -7055
    // when none. Channel counts are compared only when a stem format is -1.
    SInt32 MatchPlugInSpecStems(SFicPlugInSpec* spec, SInt32 kind, SInt32 inCount, SInt32 outCount,
                                SInt32 inFormat, SInt32 outFormat) override;
    void CreateTypes() override;

    // --- added by the effect group ---
    virtual void CreateEffectTypes() = 0;

private:
    std::string m_manufacturerName;
    OSType m_manufacturerID = 0;
    std::string m_productName;
    SInt32 m_version = 0;
    std::string m_folderPath;
};

class CEffectGroupMIDI : public virtual CEffectGroup
{
public:
    CEffectGroupMIDI();
    ~CEffectGroupMIDI() override;

    // Starts at the value asked (1 for 0), takes the first number not in use (going on from 1
    // after the largest) and writes it back.
    virtual void AllocateMIDIIndex(SInt32* inOutIndex);
    // How many were given back (0 or 1).
    virtual SInt32 ReleaseMIDIIndex(SInt32 index);

private:
    std::set<SInt32> m_midiIndices;
};
