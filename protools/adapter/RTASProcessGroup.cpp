/*
 * Turns a product's static description into the effect types and names the host is shown.
 * DescribeEffectTypes crosses each offered configuration with the stem-format modes and yields
 * plain specs; CreateEffectTypes then builds one host type from each spec and hands it to the
 * group. The small functions above it settle which mode suits a configuration, which format number
 * a channel count gets and which counts are reported. CreateRTASProcessGroup is the entry: it
 * obtains the process information first, because the group's specs are derived from it.
 */
#include "protools/adapter/RTASProcessGroup.h"

#include "audio/dsp/ChannelNegotiation.h"
#include "protools/adapter/AbbreviateText.h"
#include "protools/adapter/RTASEffectProcess.h"
#include "protools/library/util/DAEError.h"

#include <memory>
#include <mutex>

#include <array>

namespace VeltoExt::RTASPlugin
{

namespace
{

using Velto::Audio::DSP::IIOConfiguration;
using Velto::Audio::DSP::IProcessInfo;

// Marks a count that a mode cannot express. It has to differ from -1, which is the regular answer
// for zero channels in mode 0.
constexpr SInt32 kNoFormat = -100;
constexpr SInt32 kOptionValue = 6;
constexpr std::array<SInt32, 4> kCommonCapabilities = {8, 48, 55, 60};
constexpr SInt32 kSideChainCapability = 5;
constexpr SInt32 kMultipleOutputsCapability = 41;
constexpr int kModes = 3;

// These are exactly the counts for which mode 1 of StemFormatForChannels has a format, so the two
// must change together. A count accepted only here would end as kNoFormat, and DescribeEffectTypes
// would drop the type.
bool IsAlternativeCount(int channels)
{
    return channels == 4 || channels == 6 || channels == 7;
}

// Tests the channel count of each input and output bus and stops at the first that fails. With no
// buses at all the answer is true, which is why SuitsMode deals with that case before calling it.
template <class Test> bool EveryBus(const IIOConfiguration& configuration, Test test)
{
    for (const auto* buses : {&configuration.GetInputBuses(), &configuration.GetOutputBuses()})
        for (int i = 0; i < buses->GetCount(); ++i)
            if (!test(buses->GetAt(i).GetChannelCount()))
                return false;
    return true;
}

// One configuration can suit two modes and so give two types: six channels in and out pass mode 0
// (format 6) and mode 1 (format 7). Two channels pass mode 0 only. Mode 2 suits nothing, so the
// loop over the modes gets no type from it.
bool SuitsMode(const IIOConfiguration& configuration, int mode)
{
    const bool hasBuses =
        configuration.GetInputBuses().GetCount() > 0 || configuration.GetOutputBuses().GetCount() > 0;
    if (!hasBuses)
    {
        int inputs = 0;
        int outputs = 0;
        Velto::Audio::DSP::GetMainChannelCounts(configuration, inputs, outputs);
        if (mode == 0)
            return inputs <= 8 && outputs <= 8;
        if (mode == 1)
            return IsAlternativeCount(inputs) && IsAlternativeCount(outputs);
        return false;
    }
    if (mode == 0)
        return EveryBus(configuration, [](int channels) { return channels <= 8; });
    if (mode == 1)
        return EveryBus(configuration, IsAlternativeCount);
    return false;
}

// The pairs are applied in order, each to the result of the one before. The markers with a leading
// space must therefore come before the bare ones: were "(Mono)" replaced by " M" first, "Name
// (Mono)" would end up with two spaces before the M.
Velto::Core::CCharString Replaced(const char* text, const char* const (&pairs)[12])
{
    Velto::Core::CCharString result(text);
    for (std::size_t i = 0; i < 12; i += 2)
        result.Replace(pairs[i], pairs[i + 1]);
    return result;
}

} // namespace

// The mode 0 range is checked before the count is used as an index. The extra type's mode 3 would
// land in the default branch and give -1, so DescribeEffectTypes copies mode 0's formats for it
// instead of asking here.
SInt32 StemFormatForChannels(int channels, int mode)
{
    static constexpr std::array<SInt32, 9> kMainFormats = {-1, 0, 1, 2, 3, 5, 6, 8, 10};
    switch (mode)
    {
    case 0:
        return channels >= 0 && channels <= 8 ? kMainFormats[static_cast<std::size_t>(channels)] : kNoFormat;
    case 1:
        return channels == 4 ? 4 : channels == 6 ? 7 : channels == 7 ? 9 : kNoFormat;
    case 2:
        return kNoFormat;
    default:
        return -1;
    }
}

// Several product categories share one host value (2 and 4 both give 8192), so the result cannot
// be mapped back to a product category.
SInt32 HostCategoryOf(int productCategory)
{
    static constexpr std::array<SInt32, 15> kCategories = {0,  2,    8192, 1, 8192, 64, 16, 8,
                                                           32, 0, 2048, 2048, 0,  0,  0};
    if (productCategory < 0 || productCategory >= static_cast<int>(kCategories.size()))
        return 0;
    return kCategories[static_cast<std::size_t>(productCategory)];
}

// Each side chooses its source on its own: with input buses but no output buses, the inputs come
// from the first bus and the outputs from the plain channel count.
void GetHostChannelCounts(const IIOConfiguration& configuration, int& inputs, int& outputs)
{
    const auto& inputBuses = configuration.GetInputBuses();
    const auto& outputBuses = configuration.GetOutputBuses();
    inputs = inputBuses.GetCount() > 0 ? inputBuses.GetAt(0).GetChannelCount() : configuration.GetInputs().GetCount();
    outputs =
        outputBuses.GetCount() > 0 ? outputBuses.GetAt(0).GetChannelCount() : configuration.GetOutputs().GetCount();
    Velto::Audio::DSP::NormalizeChannelCounts(inputs, outputs);
}

int GetConfigurationCount(const IProcessInfo& info)
{
    const int count = info.GetConfigurations().GetCount();
    return count > 0 ? count : 1;
}

// An index outside the list also falls back to the main configuration, which is the process
// information itself. The result is a reference into info, so info must outlive it.
const IIOConfiguration& GetConfiguration(const IProcessInfo& info, int k)
{
    const auto& list = info.GetConfigurations();
    if (list.GetCount() == 0 || k < 0 || k >= list.GetCount())
        return info;
    return list.GetAt(k);
}

std::vector<SRTASEffectTypeSpec> DescribeEffectTypes(const IProcessInfo& info, bool plainTypeNumbers, bool extraType)
{
    std::vector<SRTASEffectTypeSpec> specs;
    // The entries are indices into the full configuration list. Type codes are built from that
    // index k and not from the position n, so a configuration that is not offered leaves a gap and
    // does not shift the codes of the others.
    const Velto::Core::Array<int> offered = Velto::Audio::DSP::ListHostConfigurations(info);
    const int count = GetConfigurationCount(info);
    // Both schemes keep codes distinct. With 3 configurations, k = 1 in mode 1 gives 1 * 3 + 1 = 4
    // as a plain number, and 1 * 10 + 1 = 11 goes into the four-character code. The second relies
    // on mode numbers staying below 10.
    const auto typeCode = [&](int k, int mode) {
        return plainTypeNumbers ? static_cast<std::uint32_t>(mode * count + k) : NumberToFourCharCode(k * 10 + mode);
    };
    for (int n = 0; n < offered.GetCount(); ++n)
    {
        const int k = offered[n];
        const IIOConfiguration& configuration = GetConfiguration(info, k);
        int inputs = 0;
        int outputs = 0;
        GetHostChannelCounts(configuration, inputs, outputs);
        for (int mode = 0; mode < kModes; ++mode)
        {
            if (!SuitsMode(configuration, mode))
                continue;
            SRTASEffectTypeSpec spec;
            spec.configuration = k;
            spec.mode = mode;
            spec.typeCode = typeCode(k, mode);
            spec.inputFormat = StemFormatForChannels(inputs, mode);
            spec.outputFormat = StemFormatForChannels(outputs, mode);
            // The main counts may differ from the buses that decided the mode (a configuration with
            // input buses only keeps its plain output count): a count without a format is no type.
            if (spec.inputFormat == kNoFormat || spec.outputFormat == kNoFormat)
                continue;
            spec.multipleInputBuses = configuration.GetInputBuses().GetCount() >= 2;
            spec.multipleOutputBuses = configuration.GetOutputBuses().GetCount() >= 2;
            specs.push_back(spec);
        }
    }
    // The first spec has to be a mode 0 one because its formats and bus flags are copied. For a
    // single configuration with k = 0 the extra type's number is 3 in both schemes: 3 * 1 + 0 and
    // 0 * 10 + 3.
    if (extraType && offered.GetCount() == 1 && !specs.empty() && specs.front().mode == 0)
    {
        int inputs = 0;
        int outputs = 0;
        GetHostChannelCounts(GetConfiguration(info, offered[0]), inputs, outputs);
        if (inputs != 1 || outputs != 1)
        {
            SRTASEffectTypeSpec extra = specs.front();
            extra.mode = kModes;
            extra.typeCode = typeCode(extra.configuration, kModes);
            specs.push_back(extra);
        }
    }
    return specs;
}

Velto::Core::CCharString BuildNameList(const Velto::Audio::DSP::IConstFilterProductInfo& info)
{
    static constexpr const char* kNameMarkers[12] = {" (Stereo)", "", " (Mono)", " M", " (Dual)", " Dual",
                                                     "(Stereo)",  "", "(Mono)",  " M", "(Dual)",  " Dual"};
    static constexpr const char* kShortMarkers[12] = {" (Stereo)", "", " (Mono)", "", " (Dual)", " Dual",
                                                      "(Stereo)",  "", "(Mono)",  "", "(Dual)",  " Dual"};
    // Only the full name keeps a mono marker; the short names lose it, as their few characters are
    // needed for the name itself.
    Velto::Core::CCharString list = AbbreviateText(Replaced(info.GetName(), kNameMarkers), 31, true);
    const Velto::Core::CCharString shortName = Replaced(info.GetShortName(), kShortMarkers);
    for (int length : {16, 12, 8, 4})
    {
        list.Append("\n");
        list.AppendString(AbbreviateText(shortName, length, true));
    }
    return list;
}

CRTASProcessGroup::CRTASProcessGroup(std::uint32_t productTypeCode, std::uint32_t manufacturerCode,
                                     CEffectType::CreateFunction creator,
                                     const Velto::Audio::DSP::IConstFilterProductInfo& productInfo,
                                     const IProcessInfo& processInfo, SInt32 version, bool plainTypeNumbers,
                                     bool extraEffectType)
    : m_creator(creator), m_productTypeCode(productTypeCode), m_productInfo(productInfo),
      m_processInfo(processInfo), m_plainTypeNumbers(plainTypeNumbers), m_extraEffectType(extraEffectType)
{
    SetManufacturer(m_productInfo.GetVendor(), manufacturerCode);
    SetProduct(BuildNameList(m_productInfo).GetString(), version);
}

CRTASProcessGroup::~CRTASProcessGroup() = default;

// Each type gets the same name list, so types of different configurations differ in type code,
// formats and bus capabilities, not in name.
void CRTASProcessGroup::ConfigureEffectType(CEffectType* type)
{
    if (type == nullptr)
        return;
    type->SetName(BuildNameList(m_productInfo).GetString());
    type->SetGeneralSetting(kOptionValue);
    for (SInt32 capability : kCommonCapabilities)
        type->AddGestalt(capability);
    type->SetCreateFunction(m_creator);
}

// When a step throws, the type in hand is deleted and the exception goes on to the caller; types
// handed over in earlier rounds stay with the group.
void CRTASProcessGroup::CreateEffectTypes()
{
    const SInt32 category = HostCategoryOf(m_productInfo.GetCategory());
    for (const SRTASEffectTypeSpec& spec : DescribeEffectTypes(m_processInfo, m_plainTypeNumbers, m_extraEffectType))
    {
        auto* type = new CEffectTypeRTAS(spec.typeCode, m_productTypeCode, category);
        try
        {
            ConfigureEffectType(type);
            type->SetStemFormats(spec.inputFormat, spec.outputFormat, 0);
            if (spec.multipleInputBuses)
                type->AddGestalt(kSideChainCapability);
            if (spec.multipleOutputBuses)
                type->AddGestalt(kMultipleOutputsCapability);
            // The group owns the type only once it is in the list.
            AddEffectType(type);
        }
        catch (...)
        {
            delete type;
            throw;
        }
    }
}

// The pointers are checked before the one-time read, so an incomplete product does not use it up.
// The first call that completes the read decides the process information for the whole process,
// and later calls reuse it whatever product they pass. If createFilter throws, the flag stays
// unset and the next call tries again; if it returns null, a default description is kept for good.
CProcessGroupInterface* CreateRTASProcessGroup(const SRTASGroupProduct& product)
{
    if (product.productInfo == nullptr || product.createFilter == nullptr)
        throw CDAEError(kDAEErrNullPointer);
    // The process information can only be read from a filter: one is made and dropped, once.
    static std::once_flag once;
    static std::unique_ptr<Velto::Audio::DSP::CProcessInfo> processInfo;
    std::call_once(once, [&product] {
        std::unique_ptr<Velto::Audio::DSP::IFilter> filter(product.createFilter());
        processInfo = filter != nullptr ? std::make_unique<Velto::Audio::DSP::CProcessInfo>(filter->GetProcessInfo())
                                        : std::make_unique<Velto::Audio::DSP::CProcessInfo>();
    });
    return new CRTASProcessGroup(product.productTypeCode, product.manufacturerCode, &CreateRTASProcess,
                                 *product.productInfo, *processInfo, 1, product.plainTypeNumbers,
                                 product.extraEffectType);
}

} // namespace VeltoExt::RTASPlugin
