#pragma once

// The common part of an effect instance: its meters, its extra output buses (AOS infos), an
// optional master bypass control and its registry of settings chunks, with the layer's own
// "Complete Controls State" chunk ('elck') that carries the value of every continuous and
// discrete control under the control's four-character ID.
//
// Threads: the host's calling thread; the chunk parser is shared by all chunk operations of the
// instance and is not locked.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protools/library/dsp/DSPProcess.h"
#include "protools/library/process/ChunkDataParser.h"
#include "protools/library/process/MeterSet.h"

class CAOSInfo;
class CAOSInfoList;

class CEffectProcess : public CDSPProcess
{
public:
    static constexpr OSType kControlsChunkID = 0x656C636B; // 'elck'
    static constexpr OSType kMIDIChunkID = 0x6D696469;     // 'midi'
    static constexpr const char* kControlsChunkName = "Complete Controls State";
    // Room of the host's Pascal name buffers for chunk and extra names (a 32-byte Str31).
    static constexpr std::size_t kMaxChunkName = 31;

    CEffectProcess();
    ~CEffectProcess() override;

    // --- overrides of the process ---
    void Initialize() override;
    SInt32 GetChunkName(UInt32 chunkID, UInt8* name) override;
    SInt32 GetChunkSize(UInt32 chunkID, SInt32* size) override;
    SInt32 GetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;
    // A controls chunk that does not hold together is refused (-7106) and changes nothing.
    SInt32 SetChunk(UInt32 chunkID, SFicPlugInChunk* chunk) override;
    SInt32 CompareChunk(SFicPlugInChunk* chunk, UInt8* equal) override;
    SInt32 GetChunkID(SInt32 index, UInt32* chunkID) override;
    SInt32 GetNumChunks(SInt32* count) override;
    SInt32 ClearClipped() override;
    SInt32 GetBypassControlIndex(SInt32* index) override;
    SInt32 IsBypassed(SInt32 ignored, UInt8* bypassed) override;
    SInt32 SetBypass(SInt32 ignored, UInt8 bypass) override;
    SInt32 GetInputCount(SInt16* count) override;
    SInt32 GetOutputCount(SInt16* count) override;
    SInt32 ViewKeyDown(EventRecord* event, UInt8* handled) override;
    SInt32 GetExtraName(SInt32 key, UInt8* name) override;
    // Meter queries name meters 1..count; any other index is refused with -7300.
    SInt32 GetNumMeters(SInt32* count) override;
    SInt32 GetMeterValue(SInt32 meter, SInt32* value) override;
    SInt32 GetMeterAttribute(SInt32 meter, char* attribute) override;
    SInt32 CountMetersOfKind(char kind, SInt32* count) override;
    SInt32 FindMeterOfKind(char kind, SInt32 n, SInt32* index) override;
    SInt32 GetClipped(UInt8* clipped) override;
    SInt32 GetNumAOSInfos(SInt32* count) override;
    // An index outside the list is refused with -7103 and writes nothing.
    SInt32 GetAOSInfo(SInt32 index, SFicPlugInStemInfo* info) override;
    // The effect group's plug-in folder path (the instance's host names are reserved under it);
    // empty when the type's group is no effect group.
    SInt32 GetBaseName(char* text) override;
    // A dialog view of the instance's dialog resource (-1 unless a derived process sets another).
    IProcessView* CreateView() override;

    // --- operations of the effect process ---
    virtual SInt32 GetTypeInfo(SInt32 value);
    virtual void CreateMeters();
    virtual bool HandleKey(EventRecord* event);
    // Restores one control from the parsed controls chunk: the host sets it (false) or it is set
    // directly (true). -7401 for a control of neither kind; 0 without an entry.
    virtual SInt32 ApplyChunkValue(SInt32 index, bool asHostSet);
    virtual SInt32 ParseChunk(const SFicPlugInChunk* chunk);
    virtual void SpecialInputConnected() { m_specialInputConnected = 1; }
    virtual void SpecialInputDisconnected() { m_specialInputConnected = 0; }

    // Registration, before the host first asks (constructors of derived classes).
    void AddChunk(OSType chunkID, const char* name, SInt32 size);
    bool SetBypassControl(SInt32 index);
    void ExcludeFromChunk(OSType controlID) { m_excludedIDs.insert(controlID); }
    void AddMeter(CMeter* meter);
    SInt32 ReadAllMeters(SInt32* values, UInt8* clips);
    void AddAOSInfo(CAOSInfo* info);
    // True for a port that lies inside one of the extra output buses (the instance's own ports).
    bool HasAOSInfo(SInt32 port) const;
    void AddExtraName(SInt32 id, const char* name);
    void SetDialogResource(SInt16 id) { m_dialogResource = id; }

    CMeterSet& GetMeterSet() { return m_meters; }
    CAOSInfoList& GetAOSInfos() { return *m_aosInfos; }
    SInt32 GetChunkControlCount() const { return m_chunkControlCount; }
    UInt8 IsSpecialInputConnected() const { return m_specialInputConnected; }
    SInt32 GetTypeKind() const { return m_typeKind; }
    SInt32 GetSpecialInputPort() const { return m_specialInputPort; }
    // The owner's meter buffers, one element per meter once initialised.
    SInt32* MeterValues() { return m_meterValues.data(); }
    UInt8* MeterClips() { return m_meterClips.data(); }

private:
    struct SNamed
    {
        SInt32 id;
        std::string name;
    };
    // The continuous and discrete controls, by ID, into the parser.
    void BuildControlEntries();
    bool IsExcluded(OSType id) const { return m_excludedIDs.count(id) != 0; }
    static SInt32 CopyName(const std::vector<SNamed>& names, SInt32 id, UInt8* out);

    ChunkDataParser m_parser;
    SInt32 m_typeKind = 0;
    UInt8 m_specialInputConnected = 0;
    SInt32 m_specialInputPort = 0;
    SInt32 m_bypassControlIndex = 0;
    SInt32 m_meterCount = 0;
    std::vector<SInt32> m_meterValues;
    std::vector<UInt8> m_meterClips;
    std::unique_ptr<CAOSInfoList> m_aosInfos;
    std::vector<SNamed> m_chunks;
    std::vector<SInt32> m_chunkSizes;
    UInt8 m_hasExtraChunks = 0;
    CMeterSet m_meters;
    SInt32 m_cachedControlsChunkSize = 0;
    std::set<OSType> m_excludedIDs;
    SInt32 m_chunkControlCount = 0;
    SFicPlugInStemFormats m_stemFormats{};
    SInt16 m_dialogResource = -1;
    std::vector<SNamed> m_extraNames;
};
