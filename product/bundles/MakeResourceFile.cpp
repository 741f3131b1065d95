// Writes a product bundle's resource file, the map the Pro Tools layer opens while it makes an
// instance: the product's name and its version.
//
//   tessellar-rsrc OUTPUT.rsrc NAME VERSION

#include "platform/carbon/MacResourcesTesting.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: tessellar-rsrc OUTPUT.rsrc NAME VERSION\n");
        return 2;
    }
    const std::string name = argv[2];
    const std::string version = argv[3];
    const std::vector<CarbonStandIn::TestResource> resources = {
        {0x53545223, 128, CarbonStandIn::MakeStringList({name}), ""}, // 'STR#'
        {0x76657273, 1, CarbonStandIn::MakeVersion(1, 0x74, 0x80, 0, 0, version, name + " " + version), ""}, // 'vers'
    };
    if (!CarbonStandIn::WriteResourceFile(argv[1], resources))
    {
        std::fprintf(stderr, "tessellar-rsrc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
