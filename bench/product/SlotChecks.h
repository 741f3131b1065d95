#pragma once

// What a benchmark of the chain checks before it times: every slot it means to time processes
// each block (an equal output alone cannot tell: the fake plug-ins are unity gain).

#include "tests/product/ChainTestSupport.h"

#include <memory>
#include <vector>

namespace PluginsFilters::Tests
{

// Whether each of the fake plug-ins processed `blocks` blocks since it was made.
inline bool EachProcessed(const std::vector<std::shared_ptr<CFakePlugin>>& plugins, int blocks)
{
    for (const auto& plugin : plugins)
        if (plugin == nullptr || plugin->processor.blocks != blocks)
            return false;
    return true;
}

} // namespace PluginsFilters::Tests
