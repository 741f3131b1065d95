/*
 * Declares the calls by which a host walks a plug-in's units and program lists: it asks for a
 * count, fetches entries by index, then uses the ids found there. UnitInfo ties the two together,
 * since parentUnitId builds the tree and programListId names a ProgramListInfo. The order and
 * signatures of the virtual functions are a binary contract with separately built modules, so they
 * cannot be changed in place.
 */
#pragma once

// Units (groups of parameters) and their program lists, and the handler through which a plug-in
// reports unit and program list changes.

#include "platform/vst3/IBStream.h"
#include "platform/vst3/IComponent.h"

namespace Steinberg::Vst
{

// The root has id 0 and both "none" values are -1, so 0 must not be tested for as absent.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    // Bounds programIndex: a count of 128 allows 0 to 127.
    int32 programCount;
};

class IUnitHandler : public FUnknown
{
public:
    virtual tresult PLUGIN_API notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult PLUGIN_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

    TESSELLAR_VST3_IID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56)
};

class IUnitInfo : public FUnknown
{
public:
    virtual int32 PLUGIN_API getUnitCount() = 0;
    // unitIndex is a position below getUnitCount(), not a UnitID; the id comes back in info.
    virtual tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 PLUGIN_API getProgramListCount() = 0;
    virtual tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult PLUGIN_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                              String128 attributeValue) = 0;
    virtual tresult PLUGIN_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult PLUGIN_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                   String128 name) = 0;
    virtual UnitID PLUGIN_API getSelectedUnit() = 0;
    virtual tresult PLUGIN_API selectUnit(UnitID unitId) = 0;
    virtual tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                            UnitID& unitId) = 0;
    virtual tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

    TESSELLAR_VST3_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
};

} // namespace Steinberg::Vst
