#pragma once

// What a bundle tells its host adapter about the product it holds: which filter to create, the
// product and package descriptions, the four-character codes, the default output refresh rate
// and the plug-in core's options. Both deliverables share this code; the values of each are one
// CProductIdentity record, and the bundle's own unit (product/bundles/ProductIdentity.cpp)
// exports the free functions for the record it is built with.
//
// Threads: the records and the static descriptions are built once, on first use, and read only.

#include "audio/plugin/PluginInternalsOptions.h"

#include <cstdint>

namespace Velto::Audio::DSP
{
class IFilter;
class IConstFilterProductInfo;
} // namespace Velto::Audio::DSP

namespace Velto::Audio::Plugin
{
class IPackageInfo;
struct CPluginInternalsParams;
}

namespace PluginsFilters
{

// The characters of a four-character code, first one most significant.
constexpr std::uint32_t FourCharCode(const char (&code)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr double kDefaultOutputRefreshRate = 50.0;
inline constexpr std::uint32_t kManufacturerCode = FourCharCode("trnw");

enum class EProductVariant
{
    kSynth,
    kFx,
};

class CProductIdentity
{
public:
    virtual ~CProductIdentity() = default;
    // A new top-level filter; the caller owns it.
    virtual Velto::Audio::DSP::IFilter* CreateFilter() const = 0;
    // The same object on every call.
    virtual const Velto::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const = 0;
    virtual const Velto::Audio::Plugin::IPackageInfo& GetPackageInfo() const = 0;
    virtual std::uint32_t GetProductCode() const = 0;
};

// The record of one deliverable; the same object on every call.
const CProductIdentity& GetProductIdentity(EProductVariant variant);

// The options every deliverable builds its plug-in core with: 1, 128, 1, 1, 0, 1, 1, 1.
Velto::Audio::Plugin::CPluginInternalsOptions&
FillPluginInternalsOptions(Velto::Audio::Plugin::CPluginInternalsOptions& options);

// A deliverable's plug-in core without a GUI, as programs that run it without a bundle set it up:
// a new filter (the core takes it), the identity and the options.
void FillPluginInternalsParams(EProductVariant variant, Velto::Audio::Plugin::CPluginInternalsParams& params);

} // namespace PluginsFilters

// Exported by each bundle (product/bundles/ProductIdentity.cpp).
extern "C"
{
    Velto::Audio::DSP::IFilter* CreateProductFilter();
    const Velto::Audio::DSP::IConstFilterProductInfo* GetFilterProductInfo();
    const Velto::Audio::Plugin::IPackageInfo* GetPackageInfo();
    std::uint32_t GetExtraEffectTypeFlag();
    std::uint32_t GetProductCode();
    double GetDefaultOutputRefreshRate();
    Velto::Audio::Plugin::CPluginInternalsOptions*
    InitPluginInternalsOptions(Velto::Audio::Plugin::CPluginInternalsOptions* options);
    std::uint32_t GetManufacturerCode();
}
