#pragma once

// The command line of tessellar-host.

#include <string>
#include <vector>

namespace Velto::OfflineHost
{

struct CHostOptions
{
    // What the run does.
    enum class EMode
    {
        kRender, // the user's files, or the demo without files
        kList,   // --list [FOLDER...]
        kParams, // --params SLOT|chain
        kHelp,   // --help
    };
    static constexpr int kChainParams = -1;
    static constexpr int kMinQuantum = 1;
    static constexpr int kMaxQuantum = 8192;
    static constexpr double kMaxTailSeconds = 600.0;
    static constexpr int kSlotCount = 64;
    static constexpr double kMaxScanSeconds = 600.0;

    EMode mode = EMode::kRender;
    // Empty: product/bundles beside the program.
    std::string bundles;
    bool synth = false;
    // The host's render quantum.
    int quantum = 32;
    double maxTailSeconds = 30.0;
    std::string midi;
    std::string savePreset;
    // A picture of the insert's window, taken while the render plays; --gui: a live window.
    std::string guiPicture;
    bool gui = false;
    // The demo's checks on a user's render: a second insert restored from the chunk, and one
    // render per playing middle row with that row off.
    bool check = false;
    // A render with a plug-in missing writes nothing (without it, the render is written without
    // the missing slot, and the run still fails).
    bool strict = false;
    // --list: how long one plug-in file's scan may take.
    double scanSeconds = 20.0;
    // --params: a slot, or kChainParams for the chain's own parameters.
    int paramsSlot = kChainParams;
    // The files given; none for the demo. "-" as the input: no audio input. --list: the folders
    // to list instead of the system's plug-in folders.
    std::vector<std::string> files;

    bool IsDemo() const { return mode == EMode::kRender && files.empty(); }
};

// False with what is wrong (the option, the value given and the values accepted).
bool ParseHostOptions(const std::vector<std::string>& words, CHostOptions& options, std::string& error);

// The usage text, as --help prints it.
std::string HostUsage();

} // namespace Velto::OfflineHost
