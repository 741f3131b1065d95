/*
 * Provides a filter that records what the core does to it, and the objects a core needs around it.
 * A test sets the public atomics, drives the core, then reads the counters. Input values arrive
 * through ApplyInputParamValues and end up in the applied parameters, while values meant for the
 * outputs wait in atomics until an Update call publishes them. MakeParams wraps the filter for a
 * core, CStereoRenderBlock supplies the buffers that ProcessBlock copies, and the static settings
 * answer with preset folders below one root, for which CTempFolder can supply the folder.
 */
#pragma once

// Shared by the plug-in core tests: a pass-through test filter, data paths in a temporary folder
// and static settings built on them.

#include "audio/dsp/AudioStreamUtilities.h"
#include "audio/dsp/AudioStreams.h"
#include "audio/dsp/BaseCoreDSPFilter.h"
#include "audio/dsp/DynamicParamsValues.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/FilterProperties.h"
#include "audio/dsp/FilterPropertiesVariations.h"
#include "audio/dsp/LegacyPresets.h"
#include "audio/dsp/ProcessInfo.h"
#include "audio/plugin/AudioPluginConfig.h"
#include "audio/plugin/AudioPluginInternals.h"
#include "audio/dsp/RefCountItemValues.h"
#include "datamodel/ParamsValues.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Velto::Audio::Plugin::Test
{

// Sizes a CTestFilter; the defaults give a stereo filter with one input parameter and no strings,
// outputs or internal state.
struct CTestFilterConfig
{
    int params = 1;
    double paramDefault = 0.0;
    int outputParams = 0;
    int inputStrings = 0;
    int outputStrings = 0;
    int channels = 2;
    bool internalState = false;
    std::vector<DSP::CLegacyPreset> legacyPresets;
};

// A state beyond the inputs that the core saves under "internalDSPState".
class CTestDSPState : public virtual Serialization::ISerializable
{
public:
    bool SerializeTo(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteInt("value", value.load());
    }
    bool DeSerializeFrom(const Serialization::IReadDataStream& stream) override
    {
        std::int32_t read = 0;
        // When the read fails, the held value stays as it was and onRead isn't called.
        if (!stream.ReadInt("value", read))
            return false;
        value.store(read);
        // Runs after the store, so the hook already sees the new value. Calling an empty
        // std::function would throw, hence the check.
        if (onRead)
            onRead();
        return true;
    }
    std::atomic<int> value{0};
    // Runs as a state is read, after its input values.
    std::function<void()> onRead;
};

// Copies its inputs to its outputs; its output parameters and strings take the values the test
// sets (published by UpdateOutputParams / UpdateOutputObjects).
class CTestFilter : public DSP::CBaseCoreDSPFilter
{
public:
    explicit CTestFilter(const CTestFilterConfig& config = CTestFilterConfig())
        : m_config(config), m_processInfo(config.channels, config.channels),
          m_productInfo("Test Vendor", "Test Filter", "1.0", "", "", DSP::kCategoryEffect),
          m_legacy(static_cast<int>(config.legacyPresets.size()), config.legacyPresets.data())
    {
        // Parameters range from 0 to 1 and are named by index: with params = 2 they are "P0" and
        // "P1", both at paramDefault. The output parameters below follow the same pattern as
        // "Out0", "Out1", but start at 0.
        m_inputParamInfos.GetVector().SetSize(config.params, true);
        for (int i = 0; i < config.params; ++i)
            m_inputParamInfos.GetVector()[i] = DataModel::Objects::CParamInfo(
                DataModel::Objects::kParamTypeReal, 0.0, 1.0, config.paramDefault, ("P" + std::to_string(i)).c_str());
        m_outputParamInfos.GetVector().SetSize(config.outputParams, true);
        for (int i = 0; i < config.outputParams; ++i)
            m_outputParamInfos.GetVector()[i] = DataModel::Objects::CParamInfo(
                DataModel::Objects::kParamTypeReal, 0.0, 1.0, 0.0, ("Out" + std::to_string(i)).c_str());
        m_outputValues.SetCount(config.outputParams);
        m_inputStringInfos.GetVector().SetSize(config.inputStrings, true);
        for (int i = 0; i < config.inputStrings; ++i)
            m_inputStringInfos.GetVector()[i].SetDefaultValue(("default" + std::to_string(i)).c_str());
        m_outputStringInfos.GetVector().SetSize(config.outputStrings, true);
        // Infos, texts and dirty flags share one index, so all three get the same size;
        // UpdateOutputObjects uses the index of a text to reach its flag.
        m_outputStringTexts.resize(static_cast<std::size_t>(config.outputStrings));
        m_outputStringsDirty.GetVector().SetSize(config.outputStrings, true);
        m_appliedParams.SetCount(config.params);
    }
    ~CTestFilter() override { ++destroyed; }

    // Builds the copy from the configuration alone: it has the same layout, but its counters start
    // at zero and its state is a new one, whatever this filter has been through.
    IFilter* Clone() const override { return new CTestFilter(m_config); }
    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return &m_productInfo; }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    // Null stands for a filter without such a state; internalState in the configuration picks the
    // case.
    Serialization::ISerializable* GetInternalDSPState() override
    {
        if (!m_config.internalState)
            return nullptr;
        Serialization::ISerializable& state = m_state;
        return &state;
    }
    const DSP::ILegacyPresets& GetLegacyPresets() const override { return m_legacy; }

    const DSP::IConstParamValues& GetOutputParamValues() const override { return m_outputValues; }
    const DSP::IConstStringValues& GetOutputStringValues() const override { return m_outputStrings; }
    DSP::IDirtyFlags& GetOutputStringsDirty() override { return m_outputStringsDirty; }

    // Gives every output parameter the same value. The counter rises last, so a test that waits
    // for outputUpdates finds the values in place, and it rises even when there are no output
    // parameters.
    void UpdateOutputParams() override
    {
        for (int i = 0; i < m_outputValues.GetCount(); ++i)
            m_outputValues.SetValue(i, nextOutput.load());
        ++outputUpdates;
    }
    // Gives every output string the same text: nextStringValue 3 makes "out3". Only a text that
    // differs sets its dirty flag, so a second call with the same number marks nothing. The texts
    // start empty, so the first call marks them all, even for "out0".
    void UpdateOutputObjects() override
    {
        const std::string text = "out" + std::to_string(nextStringValue.load());
        for (std::size_t i = 0; i < m_outputStringTexts.size(); ++i)
        {
            if (m_outputStringTexts[i] == text)
                continue;
            m_outputStringTexts[i] = text;
            m_outputStringsDirty.GetAt(static_cast<int>(i)).SetDirty();
        }
    }

    // Lets the base class take the properties, then counts the strings that arrive both dirty and
    // non-null; of two dirty strings with one null, only one counts. ProcessBlock calls this as
    // well, so strings in a block's end properties are included.
    void SetProperties(const DSP::IConstFilterProperties& properties) override
    {
        DSP::CBaseCoreDSPFilter::SetProperties(properties);
        const auto& strings = properties.GetStringValues();
        const auto& flags = properties.GetDirtyFlags(DSP::kStringKind);
        for (int i = 0; i < strings.GetCount() && i < flags.GetCount(); ++i)
            if (flags.GetAt(i).IsDirty() && strings.GetValue(i) != nullptr)
                ++stringsApplied;
    }

    // The index isn't checked here; it has to be below the configured number of parameters.
    double GetAppliedParam(int index) const { return m_appliedParams.GetValue(index); }
    CTestDSPState& GetState() { return m_state; }

    // Shared by all filters, clones included, and outlives them, so a test can tell that one was
    // deleted. Nothing here resets it: compare with a value taken beforehand.
    static inline std::atomic<int> destroyed{0};
    // This and the following counters and values are atomic, so a test may set or read them while
    // another thread runs the filter.
    std::atomic<double> nextOutput{0.0};
    std::atomic<int> nextStringValue{0};
    std::atomic<int> processCalls{0};
    std::atomic<int> silenceCalls{0};
    std::atomic<int> outputUpdates{0};
    std::atomic<int> stringsApplied{0};
    // Blocks given changes to lead over, and the first parameter as the last block began.
    std::atomic<int> changingBlocks{0};
    std::atomic<double> paramAtBlockStart{0.0};

protected:
    // Takes over every value up to the shorter of the two counts; with a shorter list the
    // remaining parameters keep what they had.
    void ApplyInputParamValues(const DSP::IConstParamValues& values) override
    {
        for (int i = 0; i < values.GetCount() && i < m_appliedParams.GetCount(); ++i)
            m_appliedParams.SetValue(i, values.GetValue(i));
    }
    // Counts calls, not samples: one skip adds one, however long it is.
    void OnSkipSamples(int) override { ++silenceCalls; }
    void ProcessBlock(const DSP::CProcessData& data) override
    {
        ++processCalls;
        if (data.variations != nullptr)
            ++changingBlocks;
        // Has to be read before SetProperties below takes over the end values: a block leading
        // from 0.2 to 0.8 is recorded as 0.2. A filter without parameters records 0.
        paramAtBlockStart = m_appliedParams.GetCount() > 0 ? m_appliedParams.GetValue(0) : 0.0;
        // A block that lacks input or output streams still counts as processed, but nothing is
        // copied.
        if (data.inputs != nullptr && data.outputs != nullptr)
            DSP::CopyStreams(*data.inputs, *data.outputs, data.sampleCount);
        // The block ends on its end values.
        if (data.variations != nullptr)
            SetProperties(data.variations->GetEndProperties());
    }

private:
    // A view of texts kept elsewhere: it holds a reference, so changed texts show at once, and the
    // vector has to live as long as the view. A pointer from GetValue may be stale once that text
    // changes.
    class CStringValues : public DSP::IConstStringValues
    {
    public:
        explicit CStringValues(const std::vector<std::string>& texts) : m_texts(texts) {}
        int GetCount() const override { return static_cast<int>(m_texts.size()); }
        const char* GetValue(int index) const override { return m_texts[static_cast<std::size_t>(index)].c_str(); }

    private:
        const std::vector<std::string>& m_texts;
    };

    CTestFilterConfig m_config;
    DSP::CProcessInfo m_processInfo;
    DSP::CFilterProductInfo m_productInfo;
    DSP::CLegacyPresets m_legacy;
    DSP::CDynamicParamsValues m_outputValues;
    DSP::CDynamicParamsValues m_appliedParams;
    std::vector<std::string> m_outputStringTexts;
    CStringValues m_outputStrings{m_outputStringTexts};
    CDirtyFlags m_outputStringsDirty;
    CTestDSPState m_state;
};

// Data paths under one folder: factory presets in "factory", user presets in "user".
class CTestDataPath : public virtual IAudioPluginDataPath
{
public:
    // Only joins strings and creates nothing on disk. Root "/tmp/a" gives "/tmp/a/factory/", with
    // the closing slash; an empty root gives empty folders instead of "/factory/" at the top of
    // the file system.
    explicit CTestDataPath(const std::string& root)
        : m_factory(root.empty() ? "" : root + "/factory/"), m_user(root.empty() ? "" : root + "/user/")
    {
    }
    // Every path other than the two preset folders is an empty string, never null.
    const char* GetModelFilePath() const override { return ""; }
    const char* GetSharedModelFilePath() const override { return ""; }
    const char* GetGlobalModelFilePath() const override { return ""; }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutSkinFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetFactoryPresetsFolder() const override { return m_factory.c_str(); }
    const char* GetFactorySkinsFolder() const override { return ""; }
    const char* GetLegalFolder() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return ""; }
    const char* GetPreferencesFolder() const override { return ""; }
    const char* GetUserDataFolder() const override { return ""; }
    const char* GetUserPresetsFolder() const override { return m_user.c_str(); }
    const char* GetUserSkinsFolder() const override { return ""; }

private:
    std::string m_factory;
    std::string m_user;
};

class CTestStaticSettings : public virtual IAudioPluginStaticSettings
{
public:
    explicit CTestStaticSettings(const std::string& root = "") : m_paths(root), m_defaults(m_paths) {}
    // The first call sets up the parameters; later ones are ignored, even with other lists. The
    // flag is a plain bool, so calls must not overlap on several threads.
    void Init(const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& inputs,
              const Containers::IConstVector<DataModel::Objects::IConstParamInfo>& outputs) override
    {
        if (!m_initialised)
            m_defaults.InitParameters(inputs, outputs);
        m_initialised = true;
    }
    CAudioPluginDefaultSettings& GetDefaultSettings() override { return m_defaults; }
    IAudioPluginDataPath& GetDataPath() override { return m_paths; }

private:
    // Has to stay above m_defaults, which is constructed from it: members are built in the order
    // of declaration.
    CTestDataPath m_paths;
    CAudioPluginDefaultSettings m_defaults;
    bool m_initialised = false;
};

// A fresh temporary folder, removed with the object.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp writes the unique ending over the X's in place, so this has to be a modifiable
        // array, not a pointer to the literal.
        char pattern[] = "/tmp/tessellar-plugin-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_path = made != nullptr ? made : "/tmp";
    }
    ~CTempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
};

// Sets the filter and this one option; everything else stays as CPluginInternalsParams starts out.
inline CPluginInternalsParams MakeParams(CTestFilter* filter, bool programChangesOnGUIThread = true)
{
    CPluginInternalsParams params;
    params.filter = filter;
    params.options.programChangesOnGUIThread = programChangesOnGUIThread;
    return params;
}

// One stereo block of `frames` frames, its input filled with `fill`, as a render thread hands it
// to a processor again and again.
class CStereoRenderBlock
{
public:
    CStereoRenderBlock(int frames, float fill)
        : m_in(static_cast<std::size_t>(2 * frames), fill), m_out(static_cast<std::size_t>(2 * frames), 0.0f)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Both channels lie in one buffer, one after the other: with 64 frames, channel 0
            // takes samples 0 to 63 and channel 1 takes 64 to 127. The output begins as zeros, so
            // a non-zero fill shows there once it has been copied.
            m_inputs.GetStream(c).Set(m_in.data() + c * frames, frames, 0, 1, false);
            m_outputs.GetStream(c).Set(m_out.data() + c * frames, frames, 0, 1, false);
        }
        data.inputs = &m_inputs;
        data.outputs = &m_outputs;
        data.sampleCount = frames;
    }
    // data points to the streams inside this object, so a copy would go on pointing to those of
    // the original.
    CStereoRenderBlock(const CStereoRenderBlock&) = delete;
    CStereoRenderBlock& operator=(const CStereoRenderBlock&) = delete;

    DSP::CProcessData data;

private:
    std::vector<float> m_in;
    std::vector<float> m_out;
    DSP::CAudioStreams m_inputs{2};
    DSP::CAudioStreams m_outputs{2};
};

} // namespace Velto::Audio::Plugin::Test
