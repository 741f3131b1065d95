#pragma once

// The interface through which the plug-in core, the processor facade and the bypass manager drive
// a DSP filter: its described inputs and outputs, its set-up, its input values, block processing
// and its output values. CBaseCoreDSPFilter implements everything but the processing itself.
//
// Value kinds, always in this order and indexed 0 to 4: parameter (double), string (text), curve
// (IFunction), surface (IBinaryFunction), custom property (IDynamicPropertyValue). Output
// parameters come in two sets: the output parameters proper (published, exposed to the host,
// sendable as MIDI controllers) and the private ones (published to the skin only).
//
// Calling order: construction; description accessors at any time (their number and order never
// change); Init before the first block and whenever sample rate, block size or I/O configuration
// change; Process / ProcessSilence per block; Stop when the host stops (Init again before the next
// block); Reset between blocks; destruction.
//
// Threads (the filter takes no lock itself):
// - audio thread, per block: Process, ProcessSilence, HandlesBypass, SetBypass, GetLatency,
//   GetIOConfiguration, GetTailSize, SetProperties (a block's start and end values),
//   GetOutputDataSync, UpdateOutputParams when a refresh falls due inside a block;
// - set-up and main thread: Init, Stop, Reset, SetProperties of pending user changes, the output
//   updates and output accessors. The core's processing lock keeps Init and the block calls apart.
//   Descriptions are read only after construction and may be read without a lock.

#include "audio/dsp/ProcessData.h"
#include "core/VectorInterfaces.h"

namespace Velto::Core
{
class IDirty;
}

namespace Velto::Math
{
class IFunction;
class IBinaryFunction;
} // namespace Velto::Math

namespace Velto::Serialization
{
class ISerializable;
}

namespace Velto::DataModel::Objects
{
class IConstParamInfo;
class IConstStringInfo;
class IConstCurveInfo;
class IConstSurfaceInfo;
class IConstCustomPropertyInfo;
class IDynamicPropertyValue;
} // namespace Velto::DataModel::Objects

namespace Velto::Audio::DSP
{

class IConstFilterProductInfo;
class IConstFilterProperties;
class IIOConfiguration;
class IProcessInfo;
class IOutputDataSync;
class ILegacyPresets;

enum EValueKind : int
{
    kParamKind = 0,
    kStringKind = 1,
    kCurveKind = 2,
    kSurfaceKind = 3,
    kCustomPropertyKind = 4,
    kValueKindCount = 5,
};

using IConstParamInfos = Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstParamInfo>;
using IConstStringInfos = Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstStringInfo>;
using IConstCurveInfos = Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstCurveInfo>;
using IConstSurfaceInfos = Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstSurfaceInfo>;
using IConstCustomPropertyInfos =
    Velto::Containers::IConstVector<Velto::DataModel::Objects::IConstCustomPropertyInfo>;

using IConstParamValues = Velto::Containers::IConstValueVector<double>;
using IConstStringValues = Velto::Containers::IConstValueVector<const char*>;
using IConstCurveValues = Velto::Containers::IConstValueVector<const Velto::Math::IFunction&>;
using IConstSurfaceValues = Velto::Containers::IConstValueVector<const Velto::Math::IBinaryFunction&>;
using IConstCustomPropertyValues =
    Velto::Containers::IConstValueVector<const Velto::DataModel::Objects::IDynamicPropertyValue&>;
using IDirtyFlags = Velto::Containers::IVector<Velto::Core::IDirty>;

class IFilter
{
public:
    // A copy made by the filter's copy constructor; the caller owns it.
    virtual IFilter* Clone() const = 0;
    // May be null.
    virtual const IConstFilterProductInfo* GetProductInfo() const = 0;
    // Set-up thread.
    virtual void Init(double sampleRate, const CProcessSetup& setup) = 0;
    // Set-up thread: release what only processing needs.
    virtual void Stop() = 0;

    virtual const IConstParamInfos& GetInputParamInfos() const = 0;
    virtual const IConstStringInfos& GetInputStringInfos() const = 0;
    virtual const IConstCurveInfos& GetInputCurveInfos() const = 0;
    virtual const IConstSurfaceInfos& GetInputSurfaceInfos() const = 0;
    virtual const IConstCustomPropertyInfos& GetInputCustomPropertyInfos() const = 0;
    // Applies input values; their dirty flags mark those that changed.
    virtual void SetProperties(const IConstFilterProperties& properties) = 0;

    // Buses and supported configurations; the same object for the filter's life.
    virtual const IProcessInfo& GetProcessInfo() const = 0;
    // The configuration chosen by the last Init.
    virtual const IIOConfiguration& GetIOConfiguration() const = 0;
    // Samples the output goes on after the input stops; negative: without end.
    virtual int GetTailSize() const = 0;
    virtual int GetLatency() const = 0;

    // Audio thread: one block with input.
    virtual void Process(const CProcessData& data) = 0;
    // Audio thread: one block whose input is silent or absent; false when the outputs were only
    // silenced.
    virtual bool ProcessSilence(const CProcessData& data) = 0;
    // Clears the processing state (tails, meters, delay lines).
    virtual void Reset() = 0;
    // True when the filter bypasses itself, so that the bypass manager only forwards.
    virtual bool HandlesBypass() const = 0;
    // Audio thread, every block.
    virtual void SetBypass(bool bypassed) = 0;
    // State beyond the input values that the core saves; may be null.
    virtual Velto::Serialization::ISerializable* GetInternalDSPState() = 0;
    // The filter's own pacing of output refreshes; null lets the core use its own.
    virtual IOutputDataSync* GetOutputDataSync() = 0;

    // Brings both output parameter sets up to date.
    virtual void UpdateOutputParams() = 0;
    // Brings output strings, curves, surfaces and custom properties up to date and raises the
    // dirty flag of each one that changed.
    virtual void UpdateOutputObjects() = 0;

    virtual const IConstParamInfos& GetOutputParamInfos() const = 0;
    virtual const IConstParamValues& GetOutputParamValues() const = 0;
    virtual const IConstParamInfos& GetPrivateOutputParamInfos() const = 0;
    virtual const IConstParamValues& GetPrivateOutputParamValues() const = 0;
    virtual const IConstStringInfos& GetOutputStringInfos() const = 0;
    virtual const IConstStringValues& GetOutputStringValues() const = 0;
    virtual IDirtyFlags& GetOutputStringsDirty() = 0;
    virtual const IConstCurveInfos& GetOutputCurveInfos() const = 0;
    virtual const IConstCurveValues& GetOutputCurveValues() const = 0;
    virtual IDirtyFlags& GetOutputCurvesDirty() = 0;
    virtual const IConstSurfaceInfos& GetOutputSurfaceInfos() const = 0;
    virtual const IConstSurfaceValues& GetOutputSurfaceValues() const = 0;
    virtual IDirtyFlags& GetOutputSurfacesDirty() = 0;
    virtual const IConstCustomPropertyInfos& GetOutputCustomPropertyInfos() const = 0;
    virtual const IConstCustomPropertyValues& GetOutputCustomPropertyValues() const = 0;
    virtual IDirtyFlags& GetOutputCustomPropertiesDirty() = 0;

    // Presets carried by the filter itself.
    virtual const ILegacyPresets& GetLegacyPresets() const = 0;

    virtual ~IFilter() = default;
};

} // namespace Velto::Audio::DSP
