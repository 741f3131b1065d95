/*
 * Passes a set of object pointers from the core to its readers in three layers: a plain struct
 * holds the items, an abstract interface gives access to them, and a concrete class stores the
 * struct and answers the interface from it. The core writes the struct through GetItems, and
 * readers call the accessors or take the whole set with CopyFrom. A new item therefore needs a
 * field, a pure accessor, an override and a line in CopyFrom's accessor-by-accessor branch.
 */
#pragma once

// The record of a plug-in core's objects that its user interface and its plug-in models bind to.
// The core fills it when it connects its objects; readers copy it as a whole. Every item is
// borrowed from the core (null when the core has none); the options are a copy.
//
// Threads: filled on the core's owner thread before it is handed out; read-only afterwards.

#include "audio/plugin/PluginInternalsOptions.h"
#include "core/VectorInterfaces.h"
#include "datamodel/CaptureObject.h"
#include "datamodel/CaptureObjectFactory.h"

namespace Velto::Core
{
// Forward declarations are enough for the types declared here and below, since this header only
// passes pointers to them. Code that calls through such a pointer must include the type's own
// header.
class ICommand;
}

namespace Velto::Serialization
{
class IHistoryManager;
}

namespace Velto::Audio::DSP
{
class IConstFilterProductInfo;
class IProcessInfo;
} // namespace Velto::Audio::DSP

namespace Velto::Audio::Plugin
{

class IAudioPluginDataPath;
class IAudioPluginDefaultSettings;
class IAudioPluginModel;
class IMIDIController;
class IPackageInfo;
class IPresetsManager;

// Inputs can be changed from outside: the vector and the factories in it are the non-const
// interfaces. T is the form in which a value is passed, such as const char* for a string, and Info
// is the type that describes the object.
template <class T, class Info>
using TInputObjects = Containers::IVector<DataModel::TICaptureObjectFactory<T, Info>>;
// Outputs are for reading: both the vector and its factories are the const interfaces, so a reader
// cannot install a value through these aliases.
template <class T, class Info>
using TOutputObjects = Containers::IConstVector<DataModel::TIConstCaptureObjectFactory<T, Info>>;

using CInputStrings = TInputObjects<const char*, DataModel::Objects::IConstStringInfo>;
using CInputCurves = TInputObjects<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
using CInputSurfaces = TInputObjects<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
using CInputCustomProperties = TInputObjects<const DataModel::Objects::IDynamicPropertyValue&,
                                             DataModel::Objects::IConstCustomPropertyInfo>;
using COutputStrings = TOutputObjects<const char*, DataModel::Objects::IConstStringInfo>;
using COutputCurves = TOutputObjects<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>;
using COutputSurfaces = TOutputObjects<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>;
using COutputCustomProperties = TOutputObjects<const DataModel::Objects::IDynamicPropertyValue&,
                                               DataModel::Objects::IConstCustomPropertyInfo>;

// The items, in the order of the accessors.
struct CGUIConnectionItems
{
    // Each pointer starts as null, so a default-built struct is the empty record that Clear
    // assigns. The fields that point to const, here and at dataPath, give readers no way to change
    // the object.
    const DSP::IConstFilterProductInfo* productInfo = nullptr;
    const IPackageInfo* packageInfo = nullptr;
    const DSP::IProcessInfo* processInfo = nullptr;
    // The counts are value objects, not numbers. Copies of the record share them, so a count is
    // read from the object when it is needed and is not frozen at the time of copying.
    Core::TIValue<int>* connectedInputsCount = nullptr;
    Core::TIValue<int>* connectedOutputsCount = nullptr;
    Core::TIValue<int>* inputBusesCount = nullptr;
    Core::TIValue<int>* outputBusesCount = nullptr;
    // Input parameters are exposed as ICaptureParam, while both output parameter lists below hold
    // IConstCaptureParam.
    Containers::IVector<DataModel::ICaptureParam>* inputParams = nullptr;
    CInputStrings* inputStrings = nullptr;
    CInputCurves* inputCurves = nullptr;
    CInputSurfaces* inputSurfaces = nullptr;
    CInputCustomProperties* inputCustomProperties = nullptr;
    Containers::IVector<DataModel::IConstCaptureParam>* outputParams = nullptr;
    // Kept apart from outputParams, and the container is const here as well as its elements.
    Containers::IConstVector<DataModel::IConstCaptureParam>* privateOutputParams = nullptr;
    COutputStrings* outputStrings = nullptr;
    COutputCurves* outputCurves = nullptr;
    COutputSurfaces* outputSurfaces = nullptr;
    COutputCustomProperties* outputCustomProperties = nullptr;
    IAudioPluginModel* pluginModel = nullptr;
    Serialization::ISerializable* state = nullptr;
    Serialization::IHistoryManager* undoHistory = nullptr;
    IMIDIController* midiController = nullptr;
    IAudioPluginDefaultSettings* defaultSettings = nullptr;
    // Null says that the core offers no such value, which is not the same as a value object
    // holding false. Readers must test the pointer before the value.
    Core::TIValue<bool>* midiInputDefault = nullptr;
    Core::TIValue<bool>* midiOutputDefault = nullptr;
    const IAudioPluginDataPath* dataPath = nullptr;
    IPresetsManager* presetsManager = nullptr;
    Core::TIValue<double>* sampleRate = nullptr;
    // A double like the sample rate, so code that needs a whole number of samples has to convert
    // it.
    Core::TIValue<double>* maxBlockSize = nullptr;
    // Held by value, unlike the pointers around it: options changed elsewhere after the record was
    // filled do not show up here.
    CPluginInternalsOptions options;
    // Only when one of the two GUI-thread options is set.
    Core::ICommand* guiServiceCommand = nullptr;
};

// What readers depend on, so that a record can come from an implementation other than
// CGUIConnections. The accessors are const, yet many return pointers to non-const objects: a const
// record protects the choice of objects, not the objects themselves. Any pointer may be null and
// has to be checked.
class IPluginGUIConnections
{
public:
    virtual const DSP::IConstFilterProductInfo* GetProductInfo() const = 0;
    virtual const IPackageInfo* GetPackageInfo() const = 0;
    virtual const DSP::IProcessInfo* GetProcessInfo() const = 0;
    virtual Core::TIValue<int>* GetConnectedInputsCount() const = 0;
    virtual Core::TIValue<int>* GetConnectedOutputsCount() const = 0;
    virtual Core::TIValue<int>* GetInputBusesCount() const = 0;
    virtual Core::TIValue<int>* GetOutputBusesCount() const = 0;
    virtual Containers::IVector<DataModel::ICaptureParam>* GetInputParams() const = 0;
    virtual CInputStrings* GetInputStrings() const = 0;
    virtual CInputCurves* GetInputCurves() const = 0;
    virtual CInputSurfaces* GetInputSurfaces() const = 0;
    virtual CInputCustomProperties* GetInputCustomProperties() const = 0;
    virtual Containers::IVector<DataModel::IConstCaptureParam>* GetOutputParams() const = 0;
    virtual Containers::IConstVector<DataModel::IConstCaptureParam>* GetPrivateOutputParams() const = 0;
    virtual COutputStrings* GetOutputStrings() const = 0;
    virtual COutputCurves* GetOutputCurves() const = 0;
    virtual COutputSurfaces* GetOutputSurfaces() const = 0;
    virtual COutputCustomProperties* GetOutputCustomProperties() const = 0;
    virtual IAudioPluginModel* GetPluginModel() const = 0;
    virtual Serialization::ISerializable* GetState() const = 0;
    virtual Serialization::IHistoryManager* GetUndoHistory() const = 0;
    virtual IMIDIController* GetMIDIController() const = 0;
    virtual IAudioPluginDefaultSettings* GetDefaultSettings() const = 0;
    virtual Core::TIValue<bool>* GetMIDIInputDefault() const = 0;
    virtual Core::TIValue<bool>* GetMIDIOutputDefault() const = 0;
    virtual IPresetsManager* GetPresetsManager() const = 0;
    virtual const IAudioPluginDataPath* GetDataPath() const = 0;
    virtual Core::TIValue<double>* GetSampleRate() const = 0;
    virtual Core::TIValue<double>* GetMaxBlockSize() const = 0;
    // Answers a copy, so a caller may alter the result without touching the record.
    virtual CPluginInternalsOptions GetOptions() const = 0;
    virtual Core::ICommand* GetGUIServiceCommand() const = 0;
    // Virtual, so an implementation can be deleted through a pointer to this interface.
    virtual ~IPluginGUIConnections() = default;
};

// Stores the items and answers each accessor straight from them, with no lock and no computation.
// The virtual inheritance leaves a single interface subobject in a class that reaches the
// interface by more than one path.
class CGUIConnections : public virtual IPluginGUIConnections
{
public:
    CGUIConnections() = default;
    // The interface has no data, so its base is default-built and copying the items copies
    // everything. The copy borrows the same core objects as the original.
    CGUIConnections(const CGUIConnections& other) : IPluginGUIConnections(), m_items(other.m_items) {}
    CGUIConnections& operator=(const CGUIConnections& other)
    {
        m_items = other.m_items;
        return *this;
    }
    // Releases none of the objects the items point to. They must outlive each record that is still
    // being read, copies included.
    ~CGUIConnections() override = default;

    // Takes every item of another record.
    void CopyFrom(const IPluginGUIConnections& other);
    // Back to an empty record with default options.
    void Clear() { m_items = CGUIConnectionItems(); }

    // The way to fill the record: the caller assigns fields directly. Nothing guards these writes,
    // so they must be finished before another thread can see the record. The reference stays valid
    // as long as the record does, and shows the new items after CopyFrom or Clear.
    CGUIConnectionItems& GetItems() { return m_items; }
    // Chosen for a const record: the fields cannot be reassigned through it, though objects behind
    // non-const pointers can still be changed.
    const CGUIConnectionItems& GetItems() const { return m_items; }

    // Each accessor reads the field at the time of the call. After Clear it answers null, while a
    // pointer fetched earlier keeps its old value.
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return m_items.productInfo; }
    const IPackageInfo* GetPackageInfo() const override { return m_items.packageInfo; }
    const DSP::IProcessInfo* GetProcessInfo() const override { return m_items.processInfo; }
    Core::TIValue<int>* GetConnectedInputsCount() const override { return m_items.connectedInputsCount; }
    Core::TIValue<int>* GetConnectedOutputsCount() const override { return m_items.connectedOutputsCount; }
    Core::TIValue<int>* GetInputBusesCount() const override { return m_items.inputBusesCount; }
    Core::TIValue<int>* GetOutputBusesCount() const override { return m_items.outputBusesCount; }
    Containers::IVector<DataModel::ICaptureParam>* GetInputParams() const override
    {
        return m_items.inputParams;
    }
    CInputStrings* GetInputStrings() const override { return m_items.inputStrings; }
    CInputCurves* GetInputCurves() const override { return m_items.inputCurves; }
    CInputSurfaces* GetInputSurfaces() const override { return m_items.inputSurfaces; }
    CInputCustomProperties* GetInputCustomProperties() const override
    {
        return m_items.inputCustomProperties;
    }
    Containers::IVector<DataModel::IConstCaptureParam>* GetOutputParams() const override
    {
        return m_items.outputParams;
    }
    Containers::IConstVector<DataModel::IConstCaptureParam>* GetPrivateOutputParams() const override
    {
        return m_items.privateOutputParams;
    }
    COutputStrings* GetOutputStrings() const override { return m_items.outputStrings; }
    COutputCurves* GetOutputCurves() const override { return m_items.outputCurves; }
    COutputSurfaces* GetOutputSurfaces() const override { return m_items.outputSurfaces; }
    COutputCustomProperties* GetOutputCustomProperties() const override
    {
        return m_items.outputCustomProperties;
    }
    IAudioPluginModel* GetPluginModel() const override { return m_items.pluginModel; }
    Serialization::ISerializable* GetState() const override { return m_items.state; }
    Serialization::IHistoryManager* GetUndoHistory() const override { return m_items.undoHistory; }
    IMIDIController* GetMIDIController() const override { return m_items.midiController; }
    IAudioPluginDefaultSettings* GetDefaultSettings() const override { return m_items.defaultSettings; }
    Core::TIValue<bool>* GetMIDIInputDefault() const override { return m_items.midiInputDefault; }
    Core::TIValue<bool>* GetMIDIOutputDefault() const override { return m_items.midiOutputDefault; }
    IPresetsManager* GetPresetsManager() const override { return m_items.presetsManager; }
    const IAudioPluginDataPath* GetDataPath() const override { return m_items.dataPath; }
    Core::TIValue<double>* GetSampleRate() const override { return m_items.sampleRate; }
    Core::TIValue<double>* GetMaxBlockSize() const override { return m_items.maxBlockSize; }
    CPluginInternalsOptions GetOptions() const override { return m_items.options; }
    Core::ICommand* GetGUIServiceCommand() const override { return m_items.guiServiceCommand; }

private:
    // The only state. Copying, CopyFrom and Clear each replace it as a whole, so no item of an
    // earlier record remains among the new ones.
    CGUIConnectionItems m_items;
};

} // namespace Velto::Audio::Plugin
