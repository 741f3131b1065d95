#pragma once

// One complete layout of a processor's audio connections: its input and output channels and its
// input and output buses. Bus ranges are consecutive from channel 0; input bus 0 is the main
// input, further ones side chains; output bus 0 is the main output, further ones auxiliaries. A
// configuration with channels and no bus is complete: users treat it as one bus per direction.
//
// The building constructors lay out the buses they are given (each starts where the previous one
// ends) and add a default bus ("Input" / "Output", all channels) to a direction that has channels
// but no bus. Copies keep bus positions as stored.
//
// Threads: built once, then read only; reading allocates nothing and may be done on any thread.

#include "audio/dsp/BusInfo.h"
#include "audio/dsp/ChannelInfo.h"
#include "core/Collection.h"

namespace Velto::Audio::DSP
{

class IIOConfiguration : public virtual Velto::DataModel::IConstObjectInfo
{
public:
    virtual const Velto::Containers::IVector<IInputInfo>& GetInputs() const = 0;
    virtual const Velto::Containers::IVector<IOutputInfo>& GetOutputs() const = 0;
    virtual const Velto::Containers::IVector<IBusInfo>& GetInputBuses() const = 0;
    virtual const Velto::Containers::IVector<IBusInfo>& GetOutputBuses() const = 0;
};

class CIOConfiguration : public Velto::DataModel::CObjectInfo, public virtual IIOConfiguration
{
public:
    using Inputs = Velto::CoreUtilities::TDynamicCollection<CInputInfo, IInputInfo,
                                                            Velto::Containers::IVector<IInputInfo>>;
    using Outputs = Velto::CoreUtilities::TDynamicCollection<COutputInfo, IOutputInfo,
                                                             Velto::Containers::IVector<IOutputInfo>>;
    using Buses =
        Velto::CoreUtilities::TDynamicCollection<CBusInfo, IBusInfo, Velto::Containers::IVector<IBusInfo>>;

    // No channels, no buses, no name.
    CIOConfiguration() = default;
    // Channels: "In" / "Out" descriptions, or name and comment of the given arrays; default buses.
    CIOConfiguration(int inputCount, int outputCount, const char* name = nullptr,
                     const CInputInfo* inputInfos = nullptr, const COutputInfo* outputInfos = nullptr);
    // Buses: given buses are laid out and size the channel lists; null arrays give empty buses.
    CIOConfiguration(int inputBusCount, int outputBusCount, const CBusInfo* inputBuses,
                     const CBusInfo* outputBuses, const char* name);
    // Channels and buses: channel lists as given, buses laid out over them.
    CIOConfiguration(int inputCount, int outputCount, const char* name, const CInputInfo* inputInfos,
                     const COutputInfo* outputInfos, int inputBusCount, int outputBusCount,
                     const CBusInfo* inputBuses, const CBusInfo* outputBuses);
    // Element by element, bus positions as stored; no default buses.
    explicit CIOConfiguration(const IIOConfiguration& other);
    CIOConfiguration(const CIOConfiguration& other);
    // Name and comment, then each list resized to the source's count with every element copied.
    CIOConfiguration& operator=(const CIOConfiguration& other);
    CIOConfiguration& operator=(const IIOConfiguration& other);
    ~CIOConfiguration() override = default;

    const Velto::Containers::IVector<IInputInfo>& GetInputs() const override { return m_inputs; }
    const Velto::Containers::IVector<IOutputInfo>& GetOutputs() const override { return m_outputs; }
    const Velto::Containers::IVector<IBusInfo>& GetInputBuses() const override { return m_inputBuses; }
    const Velto::Containers::IVector<IBusInfo>& GetOutputBuses() const override { return m_outputBuses; }

    // The lists themselves, for the code that builds a configuration.
    Inputs& GetInputList() { return m_inputs; }
    Outputs& GetOutputList() { return m_outputs; }
    Buses& GetInputBusList() { return m_inputBuses; }
    Buses& GetOutputBusList() { return m_outputBuses; }

    // Adds "Input" / "Output" covering every channel to a direction with channels and no bus.
    void AddDefaultBuses();

protected:
    void CopyListsFrom(const IIOConfiguration& other);

private:
    Inputs m_inputs;
    Outputs m_outputs;
    Buses m_inputBuses;
    Buses m_outputBuses;
};

} // namespace Velto::Audio::DSP
