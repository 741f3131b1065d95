#pragma once

// The four chain filters the bundles are made of. Each differs from CTessellar only in the largest
// channel counts it is built for and the I/O configurations it declares; the process information
// is built once per class on first use and shared by every instance and thread.

#include "product/Tessellar.h"

namespace PluginsFilters
{

// The instrument bundle's filter: 8 in, 16 out, 17 configurations.
class CTessellarSynth : public CTessellar
{
public:
    CTessellarSynth() : CTessellar(8, 16) {}
    CTessellarSynth(const CTessellarSynth& other) : IFilter(), CTessellar(other) {}
    ~CTessellarSynth() override = default;
    IFilter* Clone() const override { return new CTessellarSynth(*this); }
    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const override;
};

// The effect bundle's filter: 9 in (side chain), 8 out, 17 configurations.
class CTessellarWithSideChain : public CTessellar
{
public:
    CTessellarWithSideChain() : CTessellar(9, 8) {}
    CTessellarWithSideChain(const CTessellarWithSideChain& other) : IFilter(), CTessellar(other) {}
    ~CTessellarWithSideChain() override = default;
    IFilter* Clone() const override { return new CTessellarWithSideChain(*this); }
    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const override;
};

// 8 in, 16 out, 19 configurations (the instrument's and two more).
class CTessellarAUSynth : public CTessellar
{
public:
    CTessellarAUSynth() : CTessellar(8, 16) {}
    CTessellarAUSynth(const CTessellarAUSynth& other) : IFilter(), CTessellar(other) {}
    ~CTessellarAUSynth() override = default;
    IFilter* Clone() const override { return new CTessellarAUSynth(*this); }
    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const override;
};

// 16 in, 16 out, 26 named configurations.
class CTessellarStandalone : public CTessellar
{
public:
    CTessellarStandalone() : CTessellar(16, 16) {}
    CTessellarStandalone(const CTessellarStandalone& other) : IFilter(), CTessellar(other) {}
    ~CTessellarStandalone() override = default;
    IFilter* Clone() const override { return new CTessellarStandalone(*this); }
    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const override;
};

} // namespace PluginsFilters
