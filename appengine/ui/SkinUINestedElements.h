#pragma once

// The elements that build part of a skin later, in a build context captured where they stand:
// VUIML_WIDGET (a whole skin nested in this one, also the content of VUIML_WINDOW) and the
// collection elements COLLECTION and FOREACH (their content built once per item).

namespace Velto::AppEngine
{

class CSkinUIElementRegistry;

void RegisterSubSkinElements(CSkinUIElementRegistry& registry);
void RegisterCollectionElements(CSkinUIElementRegistry& registry);

} // namespace Velto::AppEngine
