// The plug-in state: the one layout in which a plug-in instance is saved in the host's chunk, in
// preset files, in undo snapshots and as an IAudioPlugin's state.
//
//   "version" 4, "progName", ["currentPresetFilePath" in undo snapshots], "MIDIInputDefault",
//   ["MIDIInputSettings"], "MIDIOutputDefault", ["MIDIOutputSettings"], ["inputParams"],
//   "inputStrings", "inputCurves", "inputSurfaces", "inputCustomProperties",
//   ["internalDSPState"], "model", ["GUI"]

#include "audio/plugin/AudioPluginInternals.h"
#include "audio/plugin/CustomPropertyValuePostCreateCallback.h"
#include "audio/plugin/HostingMessageLog.h"
#include "audio/plugin/InputObjectsSerializer.h"
#include "audio/plugin/VectorSerializer.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureParam.h"
#include "serialization/MemDataObject.h"
#include "serialization/XmlDataObject.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Velto::Audio::Plugin
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

// A missing context counts as no undo. SerializeTo and ReadState both ask this question, so the
// preset file path is written and read under the same condition.
bool IsUndoContext(const Containers::IConstNamedAttributes* context)
{
    return context != nullptr && Containers::AttributeEquals(*context, "ApplicativeContext", "Undo");
}

// Writers and readers build their keys here, so they agree: "p" and 3 give "p3", without padding.
std::string IndexedKey(const char* prefix, int index)
{
    return prefix + std::to_string(index);
}

// A text read from a stream (null for a stored null text).
void AdoptText(Core::CCharString& target, char* text)
{
    if (text != nullptr)
        target.Adopt(text);
    else
        target = "";
}

// Works for any collection whose factories offer SetValue and GetInfo; strings, curves, surfaces
// and custom properties all pass through it.
template <class Factories> void ResetFactories(Factories& factories)
{
    for (int i = 0; i < factories.GetCount(); ++i)
    {
        auto& factory = factories.GetFactory(i);
        factory.SetValue(Detail::GetDefaultValueOf(factory.GetInfo()));
    }
}

} // namespace

// All host input parameters ("Bypass" first) as "count" and "p0", "p1", ...
class CAudioPluginInternalsBase::CInputParamsSerializer : public virtual Serialization::ISerializable
{
public:
    explicit CInputParamsSerializer(CHostInputParams& params) : m_params(params) {}

    // With no parameters nothing is written, not even "count", and that is a success.
    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const int count = m_params.GetCount();
        if (count == 0)
            return true;
        bool ok = stream.WriteInt("count", count);
        // The write stands left of "&& ok", so one failed value does not keep the later ones from
        // being written.
        for (int i = 0; i < count; ++i)
            ok = stream.WriteDouble(IndexedKey("p", i).c_str(), m_params.GetAt(i).GetValue()) && ok;
        return ok;
    }

    // The current parameter count rules: extra stored values are ignored, missing ones take their
    // defaults (on a full stream). One gesture per parameter around the change.
    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        // The loops run over the current count, not the stored one. With 5 parameters now and 3
        // stored, p3 and p4 are missing and take their defaults; with 3 now and 5 stored, p3 and
        // p4 are never asked for.
        const int count = m_params.GetCount();
        if (count == 0)
            return true;
        const bool incremental = stream.IsIncremental();
        std::int32_t stored = 0;
        // Only the presence of "count" matters, as the sign that the record was really there; its
        // value is not used.
        const bool hasCount = stream.ReadInt("count", stored);
        // All gestures are open before the first value changes and close after the last. A return
        // added between these loops would leave captures open.
        for (int i = 0; i < count; ++i)
            m_params.GetAt(i).StartCapture();
        for (int i = 0; i < count; ++i)
        {
            DataModel::ICaptureParam& param = m_params.GetAt(i);
            const DataModel::Objects::IConstParamInfo& info = param.GetInfo();
            const std::string key = IndexedKey("p", i);
            double value = 0.0;
            // A successful read may still deliver "nan" or "inf", so the number is tested
            // separately. A finite value is clamped: 150 in a range of 0 to 100 becomes 100.
            const bool read = stream.ReadDouble(key.c_str(), value);
            // A state is outside input: whatever it holds, the parameter ends inside its range. A
            // value that is no number at all ("nan", "inf") says nothing about the range's ends:
            // it counts as absent, and the user hears of it.
            if (read && std::isfinite(value))
                param.SetValue(DataModel::Objects::ClampParamValue(value, info.GetMin(), info.GetMax()));
            else
            {
                // A value that is merely absent is ordinary and goes unreported.
                if (read)
                    ReportNonFiniteValue(info, key, value, incremental);
                // An incremental stream holds only changes, so there an absent value means "leave
                // it as it is".
                if (!incremental)
                    param.SetValue(info.GetDefault());
            }
        }
        for (int i = 0; i < count; ++i)
            m_params.GetAt(i).StopCapture();
        // A full stream without "count" yields false, although the defaults have been set by then.
        return hasCount || incremental;
    }

private:
    static void ReportNonFiniteValue(const DataModel::Objects::IConstParamInfo& info, const std::string& key,
                                     double value, bool incremental)
    {
        // A parameter with a null or empty name is reported by its key. For "Gain" stored as p3 in
        // a full stream the text begins "Gain (p3): the state holds inf".
        const char* name = info.GetName();
        // NaN has to be tested first: it compares false with everything, so "value > 0" would
        // label it "-inf".
        const char* stored = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        ReportHostingProblem(std::string(name != nullptr && name[0] != '\0' ? name : key.c_str()) + " (" + key +
                             "): the state holds " + stored + ", not a number; the parameter keeps its " +
                             (incremental ? "current value" : "default value"));
    }

    // Not owned: the collection must outlive this object, which SerializeTo and ReadState create
    // only for one call.
    CHostInputParams& m_params;
};

// The input strings as "count" and "s0", "s1", ...
class CAudioPluginInternalsBase::CInputStringsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit CInputStringsSerializer(CInputStringFactories& strings) : m_strings(strings) {}

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        const int count = m_strings.GetCount();
        if (count == 0)
            return true;
        bool ok = stream.WriteInt("count", count);
        for (int i = 0; i < count; ++i)
        {
            // CreateValue hands over a new array, which the unique_ptr frees after the write. A
            // null text is stored as "".
            std::unique_ptr<char[]> text(m_strings.GetFactory(i).CreateValue());
            ok = stream.WriteString(IndexedKey("s", i).c_str(), text != nullptr ? text.get() : "") && ok;
        }
        return ok;
    }

private:
    CInputStringFactories& m_strings;
};

// Reads the record of CInputStringsSerializer by the current count. A string missing from a full
// stream takes its default; in an incremental one it keeps its value.
class CAudioPluginInternalsBase::CInputStringsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit CInputStringsDeSerializer(CInputStringFactories& strings) : m_strings(strings) {}

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        const int count = m_strings.GetCount();
        if (count == 0)
            return true;
        const bool incremental = stream.IsIncremental();
        std::int32_t stored = 0;
        const bool hasCount = stream.ReadInt("count", stored);
        for (int i = 0; i < count; ++i)
        {
            auto& factory = m_strings.GetFactory(i);
            char* text = nullptr;
            // A stored null text counts as present and becomes "", not the default.
            if (stream.ReadString(IndexedKey("s", i).c_str(), text))
            {
                factory.SetValue(text != nullptr ? text : "");
                // The array made by ReadString belongs to the caller. Deleting null does nothing,
                // so the null case needs no branch.
                delete[] text;
            }
            else if (!incremental)
            {
                factory.SetValue(factory.GetInfo().GetDefaultValue());
            }
        }
        return hasCount || incremental;
    }

private:
    CInputStringFactories& m_strings;
};

// Every record is attempted even after a failure, and the result tells whether all of them
// succeeded. Optional records are left out without counting as failures.
bool CAudioPluginInternalsBase::SerializeTo(IWriteDataStream& stream) const
{
    auto& self = const_cast<CAudioPluginInternalsBase&>(*this);
    bool ok = stream.WriteInt("version", kStateVersion);
    {
        // Name and path are written under the lock that ReadState holds to change them, so a
        // snapshot cannot pair the name of one preset with the path of another.
        Core::CAutoLock presets(self.m_presetsLock);
        ok = stream.WriteString("progName", m_currentPresetName.GetString()) && ok;
        if (IsUndoContext(stream.GetContext()))
            ok = stream.WriteString("currentPresetFilePath", m_currentPresetFilePath.GetString()) && ok;
    }

    const bool inputDefault = m_midiInputDefault.GetValue();
    ok = stream.WriteBool("MIDIInputDefault", inputDefault) && ok;
    // While the default flag is set, the settings themselves stay out of the state: ReadState then
    // fetches them from the static settings, so the defaults in force at loading apply.
    if (!inputDefault)
        ok = stream.WriteObject("MIDIInputSettings",
                                Serialization::TVectorSerializer<CMIDIController::InputCCSettingsVector>(
                                    self.m_midiController.GetInputCCSettingsVector(), "setting")) &&
             ok;
    const bool outputDefault = m_midiOutputDefault.GetValue();
    ok = stream.WriteBool("MIDIOutputDefault", outputDefault) && ok;
    if (!outputDefault)
        ok = stream.WriteObject("MIDIOutputSettings",
                                Serialization::TVectorSerializer<CMIDIController::OutputCCSettingsVector>(
                                    self.m_midiController.GetOutputCCSettingsVector(), "setting")) &&
             ok;

    // Loaded once into a local, so the null test and the use concern the same collection.
    if (CHostInputParams* params = m_inputParams.load(std::memory_order_acquire))
        ok = stream.WriteObject("inputParams", CInputParamsSerializer(*params)) && ok;

    ok = stream.WriteObject("inputStrings", CInputStringsSerializer(self.m_inputStrings)) && ok;
    ok = stream.WriteObject("inputCurves",
                            TInputObjectsSerializer<const Math::IFunction&, CInputCurveFactories>(m_inputCurves)) &&
         ok;
    ok = stream.WriteObject("inputSurfaces", TInputObjectsSerializer<const Math::IBinaryFunction&, CInputSurfaceFactories>(
                                                 m_inputSurfaces)) &&
         ok;
    ok = stream.WriteObject("inputCustomProperties",
                            TInputObjectsSerializer<const DataModel::Objects::IDynamicPropertyValue&,
                                                    CInputCustomPropertyFactories>(m_inputCustomProperties)) &&
         ok;

    // The filter's internal state is touched only under the core lock, so a core that does not use
    // this lock neither saves nor restores it.
    if (m_filter != nullptr && m_useCoreLock)
    {
        if (Serialization::ISerializable* dspState = m_filter->GetInternalDSPState())
        {
            // A plain lock and unlock pair: a return placed between them would leave the core
            // locked.
            self.LockCore();
            ok = stream.WriteObject("internalDSPState", *dspState) && ok;
            self.UnlockCore();
        }
    }

    ok = stream.WriteObject("model", m_pluginModel) && ok;
    if (m_gui != nullptr)
        ok = stream.WriteObject("GUI", *m_gui) && ok;
    return ok;
}

bool CAudioPluginInternalsBase::DeSerializeFrom(const IReadDataStream& stream)
{
    // States saved before the version key existed have none: they are read as version 0.
    return ReadState(stream);
}

// With state saving switched off nothing is written and the call still succeeds.
// DeSerializePresetState accepts the resulting empty element.
bool CAudioPluginInternalsBase::SerializePresetState(IWriteDataStream& stream) const
{
    if (!m_options.serializeState)
        return true;
    return SerializeTo(stream);
}

bool CAudioPluginInternalsBase::DeSerializePresetState(const IReadDataStream& stream)
{
    if (const auto* xml = dynamic_cast<const Serialization::CXmlBaseDataObject*>(&stream))
    {
        const tinyxml2::XMLElement* root = xml->GetElement();
        // Rejected before ReadState runs, so a document with a foreign root leaves the instance
        // unchanged. Streams of other kinds skip this test.
        if (root == nullptr || std::strcmp(root->Name(), CXMLPresetFile::kRootName) != 0)
            return false;
        // The chunk of a core that saves no state is an empty "Preset" element: it stands for
        // the defaults.
        if (!m_options.serializeState && root->FirstAttribute() == nullptr && root->FirstChild() == nullptr)
            return ReadState(stream);
    }
    return DeSerializeFrom(stream);
}

// Restores everything between two brackets: the loading flag goes up, the GUI starts its restore
// and the model is disabled; after the records are read, these are undone in a fixed order. A
// missing record does not make the result false; only custom property updates decide it.
bool CAudioPluginInternalsBase::ReadState(const IReadDataStream& stream)
{
    // A state read from a document that nested too deep is read without what lay too deep: the
    // user hears which record lost it.
    if (const auto* document = dynamic_cast<const Serialization::CXmlDataObject*>(&stream))
        for (const std::string& place : document->GetDepthCuts())
            ReportHostingProblem("the state's " + Serialization::DescribeDepthCut(place));
    const bool incremental = stream.IsIncremental();
    // Whether every update of an incremental stream reached its object.
    bool applied = true;
    // Raised before any value changes and lowered at the very end, under the upkeep lock.
    m_loadingState.store(true, std::memory_order_release);
    m_resetOutputValues.store(true, std::memory_order_release);

    if (m_gui != nullptr)
        m_gui->BeginStateRestore();
    m_pluginModel.SetEnabled(false);

    std::int32_t version = 0;
    stream.ReadInt("version", version);

    {
        Core::CAutoLock presets(m_presetsLock);
        char* text = nullptr;
        if (stream.ReadString("progName", text))
            AdoptText(m_currentPresetName, text);
        else if (!incremental)
            m_currentPresetName = kDefaultPresetName;
        // Outside undo the path is cleared, even for an incremental stream, because such states do
        // not carry one.
        if (IsUndoContext(stream.GetContext()))
        {
            text = nullptr;
            if (stream.ReadString("currentPresetFilePath", text))
                AdoptText(m_currentPresetFilePath, text);
            else if (!incremental)
                m_currentPresetFilePath = "";
        }
        else
        {
            m_currentPresetFilePath = "";
        }
    }
    // Sent after the block has released its lock, so whatever the event sets off does not run
    // under it.
    m_presetsChangedEvent.Notify();

    CAudioPluginDefaultSettings& defaults = m_staticSettings.GetDefaultSettings();
    // Starts from the current flag, so a stream without the key goes by the present setting.
    bool inputDefault = m_midiInputDefault.GetValue();
    if (stream.ReadBool("MIDIInputDefault", inputDefault))
        m_midiInputDefault.SetValue(inputDefault);
    if (inputDefault)
        defaults.GetInputCCSettings(m_midiController.GetInputCCSettings());
    else
    {
        Serialization::TVectorDeSerializer<CMIDIController::InputCCSettingsVector> reader(
            m_midiController.GetInputCCSettingsVector(), "setting");
        stream.ReadObject("MIDIInputSettings", reader);
    }
    bool outputDefault = m_midiOutputDefault.GetValue();
    if (stream.ReadBool("MIDIOutputDefault", outputDefault))
        m_midiOutputDefault.SetValue(outputDefault);
    if (outputDefault)
        defaults.GetOutputCCSettings(m_midiController.GetOutputCCSettings());
    else
    {
        Serialization::TVectorDeSerializer<CMIDIController::OutputCCSettingsVector> reader(
            m_midiController.GetOutputCCSettingsVector(), "setting");
        stream.ReadObject("MIDIOutputSettings", reader);
    }

    if (CHostInputParams* params = m_inputParams.load(std::memory_order_acquire))
    {
        CInputParamsSerializer reader(*params);
        // Without the record, the reader runs over an empty object: each key is missing, so its
        // own rule for absent values sets the defaults.
        if (!stream.ReadObject("inputParams", reader) && !incremental)
        {
            Serialization::CMemDataObject empty;
            reader.DeSerializeFrom(empty);
        }
    }

    // A full state of version 2 has its objects reset, one of version 3 has them read. An
    // incremental stream is read whatever its version, since it may hold no version key.
    if (version > 2 || incremental)
    {
        CInputStringsDeSerializer strings(m_inputStrings);
        stream.ReadObject("inputStrings", strings);
        TInputObjectsDeSerializer<const Math::IFunction&, CInputCurveFactories> curves(m_inputCurves);
        stream.ReadObject("inputCurves", curves);
        TInputObjectsDeSerializer<const Math::IBinaryFunction&, CInputSurfaceFactories> surfaces(m_inputSurfaces);
        stream.ReadObject("inputSurfaces", surfaces);
        applied = ReadCustomProperties(stream);
    }
    else
    {
        ResetObjectsToDefaults();
    }

    bool dspStateRead = false;
    // The internal state needs version 4 or later: a version 3 state restores its objects but
    // leaves this part alone.
    if (m_filter != nullptr && m_useCoreLock && (version > 3 || incremental))
    {
        if (Serialization::ISerializable* dspState = m_filter->GetInternalDSPState())
        {
            LockCore();
            dspStateRead = stream.ReadObject("internalDSPState", *dspState);
            UnlockCore();
        }
    }

    if (!stream.ReadObject("model", m_pluginModel) && !incremental)
    {
        Serialization::CMemDataObject empty;
        m_pluginModel.DeSerializeFrom(empty);
    }
    if (m_gui != nullptr && !stream.ReadObject("GUI", *m_gui) && !incremental)
    {
        Serialization::CMemDataObject empty;
        m_gui->DeSerializeFrom(empty);
    }

    m_pluginModel.SetEnabled(true);
    if (m_gui != nullptr)
        m_gui->EndStateRestore();
    // Runs only after a restored internal state, with the core lock released and the model enabled
    // again.
    if (dspStateRead && m_onInputsChanged != nullptr)
        m_onInputsChanged->Execute();
    {
        // The filter's upkeep meets the state's values whole, before the first block after the
        // load takes them: one value at a time, it would prepare for pairings no block meets (a
        // chain's slots restored under the routing table of before).
        const std::lock_guard<std::recursive_mutex> upkeep(m_upkeepLock);
        // Upkeep comes before the flag is lowered, both under one lock: a thread waiting for
        // m_upkeepLock finds the upkeep done and the flag down.
        UpkeepFilter(true);
        m_loadingState.store(false, std::memory_order_release);
    }
    return applied;
}

bool CAudioPluginInternalsBase::ReadCustomProperties(const IReadDataStream& stream)
{
    const DSP::AudioInitInfo initInfo = MakeAudioInitInfo();
    CCustomPropertyValuePostCreateCallback callback(m_pluginModel, initInfo);
    TInputObjectsDeSerializer<const DataModel::Objects::IDynamicPropertyValue&, CInputCustomPropertyFactories> reader(
        m_inputCustomProperties, &callback);
    // The result of ReadObject is dropped on purpose: a missing record is no failure, only an
    // update that did not reach its property is.
    stream.ReadObject("inputCustomProperties", reader);
    return reader.AppliedEveryUpdate();
}

// Leaves the host parameters alone; ReadState has already dealt with them when it calls this for
// old states.
void CAudioPluginInternalsBase::ResetObjectsToDefaults()
{
    ResetFactories(m_inputStrings);
    ResetFactories(m_inputCurves);
    ResetFactories(m_inputSurfaces);
    ResetFactories(m_inputCustomProperties);
}

// Sets the parameters without opening gestures, unlike the reading of a state.
void CAudioPluginInternalsBase::ResetInputsToDefaults()
{
    if (CHostInputParams* params = m_inputParams.load(std::memory_order_acquire))
        for (int i = 0; i < params->GetCount(); ++i)
            params->GetAt(i).SetValue(params->GetAt(i).GetInfo().GetDefault());
    ResetObjectsToDefaults();
}

} // namespace Velto::Audio::Plugin
