/*
 * Keeps the process-wide loader pointer in one function-local atomic; release on exchange and
 * acquire on load let a reader see the loader's completed setup.
 */
#include "audio/plugin/SkinModel.h"

#include <atomic>

namespace Velto::Audio::Plugin
{

namespace
{

std::atomic<ISkinModelLoader*>& Loader()
{
    static std::atomic<ISkinModelLoader*> loader{nullptr};
    return loader;
}

} // namespace

ISkinModelLoader* SetSkinModelLoader(ISkinModelLoader* loader)
{
    return Loader().exchange(loader, std::memory_order_acq_rel);
}

ISkinModelLoader* GetSkinModelLoader()
{
    return Loader().load(std::memory_order_acquire);
}

} // namespace Velto::Audio::Plugin
