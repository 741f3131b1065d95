/*
 * Loads a product bundle and looks up the four exported functions through which its identity is
 * read and its plug-ins are created, destroyed and described. Load comes first: before it is
 * called, the other methods answer null or an empty slot. Plug-ins run the bundle's code, so they
 * must be gone before this object releases it.
 */
#include "host/ProductBundle.h"

#include "core/Bundle.h"

#include <array>

namespace Velto::OfflineHost
{

CProductBundle::~CProductBundle()
{
    System::ReleaseBundle(m_bundle);
}

bool CProductBundle::Load(const char* path, std::string& error)
{
    if (m_bundle != nullptr)
    {
        error = "a bundle is loaded already";
        return false;
    }
    m_bundle = System::LoadBundle(path);
    if (m_bundle == nullptr)
    {
        error = std::string("cannot load the bundle ") + path;
        return false;
    }
    m_getInfo = reinterpret_cast<GetInfoFunction>(System::GetBundleFunction(m_bundle, "GetFilterProductInfo"));
    m_create = reinterpret_cast<CreateFunction>(System::GetBundleFunction(m_bundle, "CreateProductPlugin"));
    m_destroy = reinterpret_cast<DestroyFunction>(System::GetBundleFunction(m_bundle, "DestroyProductPlugin"));
    m_describe = reinterpret_cast<DescribeFunction>(System::GetBundleFunction(m_bundle, "DescribeProductSlot"));
    if (m_getInfo == nullptr || m_create == nullptr || m_destroy == nullptr || m_describe == nullptr)
    {
        error = std::string(path) + " does not export the product's plug-in functions";
        System::ReleaseBundle(m_bundle);
        m_bundle = nullptr;
        return false;
    }
    return true;
}

const Audio::DSP::IConstFilterProductInfo* CProductBundle::GetProductInfo() const
{
    return m_getInfo != nullptr ? m_getInfo() : nullptr;
}

CProductBundle::PluginPtr CProductBundle::CreatePlugin() const
{
    if (m_create == nullptr)
        return PluginPtr(nullptr, CPluginDeleter{});
    // The deleter carries the bundle's own destroy function, so a plug-in is freed by the module
    // that allocated it.
    return PluginPtr(m_create(), CPluginDeleter{m_destroy});
}

CProductBundle::ESlot CProductBundle::DescribeSlot(Audio::Plugin::IAudioPlugin& plugin, int slot,
                                                   std::string& name) const
{
    name.clear();
    if (m_describe == nullptr)
        return ESlot::kEmpty;
    std::array<char, 256> text{};
    const int state = m_describe(&plugin, slot, text.data(), static_cast<int>(text.size()));
    // Ends the text even if the export filled the whole buffer; a name keeps at most 255
    // characters.
    text.back() = '\0';
    name = text.data();
    // For example, 1 gives kLoaded, 0 kMissing and -1 kEmpty.
    return state > 0 ? ESlot::kLoaded : state == 0 ? ESlot::kMissing : ESlot::kEmpty;
}

} // namespace Velto::OfflineHost
