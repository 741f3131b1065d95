#pragma once

// The plug-in group the host sees for the whole bundle: the manufacturer, the plug-in's names at
// the host's widths (31, 16, 12, 8 and 4 characters) and one real-time effect type per input/output
// configuration the product offers and stem-format mode that suits it. Everything comes from the
// product's static description; its process information can only be read from a filter, so the
// bundle's group hook reads it once from a temporary one (CreateRTASProcessGroup).
//
// Threads: the host's thread that loads the bundle, before any instance exists.

#include "audio/dsp/Filter.h"
#include "audio/dsp/FilterProductInfo.h"
#include "audio/dsp/ProcessInfo.h"
#include "core/CharString.h"
#include "protools/library/group/EffectGroup.h"
#include "protools/library/process/EffectType.h"

#include <cstdint>
#include <vector>

class CProcessGroupInterface;

namespace VeltoExt::RTASPlugin
{

// The effect type of one offered configuration in one stem-format mode.
struct SRTASEffectTypeSpec
{
    std::uint32_t typeCode = 0;
    int configuration = 0;
    int mode = 0;
    SInt32 inputFormat = 0;
    SInt32 outputFormat = 0;
    // More than one input bus (a side chain) or output bus.
    bool multipleInputBuses = false;
    bool multipleOutputBuses = false;
};

// The host's stem format of a channel count. Mode 0: 0..8 channels give -1, 0, 1, 2, 3, 5, 6, 8,
// 10, more -100; mode 1 (the alternative format): 4 gives 4, 6 gives 7, 7 gives 9, others -100;
// mode 2: -100; other modes -1.
SInt32 StemFormatForChannels(int channels, int mode);
// The host's category bits of a product category (0 above 14 or below 0).
SInt32 HostCategoryOf(int productCategory);
// The channel counts the host sees for a configuration: the first bus's channels when there are
// buses, else the channel count, balanced (a zero side takes the other's; both zero give 2).
void GetHostChannelCounts(const Velto::Audio::DSP::IIOConfiguration& configuration, int& inputs, int& outputs);
// Number of configurations (at least 1) and configuration k (the main one for an empty list).
int GetConfigurationCount(const Velto::Audio::DSP::IProcessInfo& info);
const Velto::Audio::DSP::IIOConfiguration& GetConfiguration(const Velto::Audio::DSP::IProcessInfo& info, int k);
// The types to create, in order. plainTypeNumbers: the type code is m * C + k instead of the
// four-character code of k * 10 + m. extraType: a product that offers exactly one configuration,
// and not one input to one output, gets one more type for it after the others: mode 0's formats
// under the next mode number (3), so the type codes of the regular types stay as they were.
std::vector<SRTASEffectTypeSpec> DescribeEffectTypes(const Velto::Audio::DSP::IProcessInfo& info,
                                                     bool plainTypeNumbers, bool extraType = false);
// Five lines: the name (stereo marker dropped, " M" for mono, " Dual") shortened to 31, then the
// short name without stereo and mono markers shortened to 16, 12, 8 and 4 characters.
Velto::Core::CCharString BuildNameList(const Velto::Audio::DSP::IConstFilterProductInfo& info);

// What the bundle's group hook knows of its product.
struct SRTASGroupProduct
{
    std::uint32_t productTypeCode = 0;
    std::uint32_t manufacturerCode = 0;
    const Velto::Audio::DSP::IConstFilterProductInfo* productInfo = nullptr;
    // A new filter of the product (the caller owns it); the group reads its process information
    // from a temporary one, once per process.
    Velto::Audio::DSP::IFilter* (*createFilter)() = nullptr;
    // The third flag of the plug-in core's options: plain type numbers.
    bool plainTypeNumbers = false;
    // The product's extra effect type flag.
    bool extraEffectType = false;
};

class CRTASProcessGroup : public CEffectGroupMIDI
{
public:
    // creator: what each type calls to make an instance. Registers the manufacturer (the product's
    // vendor) and the name list with the group.
    CRTASProcessGroup(std::uint32_t productTypeCode, std::uint32_t manufacturerCode,
                      CEffectType::CreateFunction creator,
                      const Velto::Audio::DSP::IConstFilterProductInfo& productInfo,
                      const Velto::Audio::DSP::IProcessInfo& processInfo, SInt32 version,
                      bool plainTypeNumbers = false, bool extraEffectType = false);
    ~CRTASProcessGroup() override;

    void CreateEffectTypes() override;
    // Names, option value, the capabilities every type has and the creator.
    void ConfigureEffectType(CEffectType* type);

    const Velto::Audio::DSP::IProcessInfo& GetProcessInfo() const { return m_processInfo; }
    const Velto::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const { return m_productInfo; }

private:
    CEffectType::CreateFunction m_creator;
    std::uint32_t m_productTypeCode;
    Velto::Audio::DSP::CFilterProductInfo m_productInfo;
    Velto::Audio::DSP::CProcessInfo m_processInfo;
    bool m_plainTypeNumbers;
    bool m_extraEffectType;
};

// The bundle's plug-in group (its group hook answers it); instances are made by CreateRTASProcess
// for the product that SetRTASProduct named. Throws CDAEError -7053 without a product filter.
CProcessGroupInterface* CreateRTASProcessGroup(const SRTASGroupProduct& product);

} // namespace VeltoExt::RTASPlugin
