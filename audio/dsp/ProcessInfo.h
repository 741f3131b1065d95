#pragma once

// The process information of a processor: its main I/O configuration (this object itself) with
// the list of every I/O configuration it supports and the index of the default one (-1: the main
// configuration). Filters answer one for their whole life; hosted-plug-in adapters build one from
// what a plug-in declares.
//
// Threads: built once, then read only, from any thread.

#include "audio/dsp/IOConfiguration.h"

namespace Velto::Audio::DSP
{

class IProcessInfo : public virtual IIOConfiguration
{
public:
    virtual const Velto::Containers::IVector<IIOConfiguration>& GetConfigurations() const = 0;
    // -1 (or any negative value): the main configuration is the default.
    virtual int GetDefaultConfigurationIndex() const = 0;
};

class CProcessInfo : public CIOConfiguration, public virtual IProcessInfo
{
public:
    using Configurations =
        Velto::CoreUtilities::TDynamicCollection<CIOConfiguration, IIOConfiguration,
                                                 Velto::Containers::IVector<IIOConfiguration>>;

    // No channel, no name, no configuration.
    CProcessInfo();
    // Main configuration "Main" of the channels form; no configuration.
    CProcessInfo(int inputCount, int outputCount, const CInputInfo* inputInfos = nullptr,
                 const COutputInfo* outputInfos = nullptr);
    // Main configuration "Main" of the channels-and-buses form; no configuration.
    CProcessInfo(int inputCount, int outputCount, const CInputInfo* inputInfos,
                 const COutputInfo* outputInfos, int inputBusCount, int outputBusCount,
                 const CBusInfo* inputBuses, const CBusInfo* outputBuses);
    // The main configuration copied, the list of copies of the array's elements.
    CProcessInfo(const IIOConfiguration& main, int count, const CIOConfiguration* configurations,
                 int defaultIndex);
    // Main "Main" with the largest input and output channel counts of the list, no buses.
    CProcessInfo(int count, const CIOConfiguration* configurations, int defaultIndex);
    explicit CProcessInfo(const IProcessInfo& other);
    CProcessInfo(const CProcessInfo& other);
    CProcessInfo& operator=(const CProcessInfo& other);
    ~CProcessInfo() override = default;

    const Velto::Containers::IVector<IIOConfiguration>& GetConfigurations() const override
    {
        return m_configurations;
    }
    int GetDefaultConfigurationIndex() const override { return m_defaultConfigurationIndex; }

    Configurations& GetConfigurationList() { return m_configurations; }
    void SetDefaultConfigurationIndex(int index) { m_defaultConfigurationIndex = index; }

    // The main channel lists take the largest input and output channel counts of the list.
    void SetMainChannelsFromConfigurations();
    // Per direction, the main buses copy those of the configuration with the most buses (then the
    // most channels; the earlier one on a tie); unchanged when no configuration has any.
    void SetMainBusesFromConfigurations();

private:
    void SetConfigurations(int count, const CIOConfiguration* configurations);

    Configurations m_configurations;
    int m_defaultConfigurationIndex = -1;
};

} // namespace Velto::Audio::DSP
