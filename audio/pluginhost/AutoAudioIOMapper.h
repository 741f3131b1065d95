#pragma once

// Fits the channel counts a slot offers to a hosted processor before it is initialised: raises the
// counts to configured minimums, trims a surplus of inputs or outputs that the processor cannot
// use, asks for extra buses when it can (two input buses, as for a side chain; several output
// buses), and treats mono-to-stereo as stereo.
//
// CAutoAudioIOMappingFactory serves such mappers as the metadata object "AudioInitConfig"; the
// product installs one on each slot property description, and every hosted plug-in value
// connected to that description takes its mapper from there.
//
// Threads: mappers and factories never change after construction; Adjust and GetObject from any
// thread (Adjust allocates nothing).

#include "audio/pluginhost/AudioInitConfig.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Velto::Audio::DSP
{

class CAutoAudioIOMapper : public virtual IAudioInitConfig
{
public:
    CAutoAudioIOMapper(int minimumInputs = 0, int minimumOutputs = 0)
        : m_minimumInputs(minimumInputs), m_minimumOutputs(minimumOutputs)
    {
    }
    ~CAutoAudioIOMapper() override = default;

    AudioInitInfo Adjust(const IProcessInfo& processInfo, const AudioInitInfo& request) const override;

    int GetMinimumInputs() const { return m_minimumInputs; }
    int GetMinimumOutputs() const { return m_minimumOutputs; }

private:
    int m_minimumInputs;
    int m_minimumOutputs;
};

class CAutoAudioIOMappingFactory : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    // A copy of the template (the caller keeps its own); null: mappers with minimums 0 and 0.
    explicit CAutoAudioIOMappingFactory(const CAutoAudioIOMapper* mapper = nullptr);
    CAutoAudioIOMappingFactory(const CAutoAudioIOMappingFactory& other);
    CAutoAudioIOMappingFactory& operator=(const CAutoAudioIOMappingFactory&) = delete;
    ~CAutoAudioIOMappingFactory() override;

    // A new mapper, as IAudioInitConfig, that the caller owns: only for the name "AudioInitConfig"
    // and the IAudioInitConfig type id; null otherwise.
    void* GetObject(const char* name, const char* typeId) override;
    IClonableNamedObjectsFactory* Clone() const override { return new CAutoAudioIOMappingFactory(*this); }

    const CAutoAudioIOMapper* GetTemplate() const { return m_template; }

private:
    CAutoAudioIOMapper* m_template = nullptr;
};

} // namespace Velto::Audio::DSP
