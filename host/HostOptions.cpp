/*
 * Turns the words of a command line into a filled CHostOptions, or into a message saying what is
 * wrong, and supplies the usage text. ParseHostOptions stores values as it walks the words and
 * notes which kinds of run were asked for; the mode is settled after that walk, so --list and
 * --params may stand anywhere among the words. Numeric values go through two strict readers that
 * leave their target untouched when they refuse a text. After a failure the options may be half
 * filled, with the error text saying why.
 */
#include "host/HostOptions.h"

#include "host/PluginListing.h"

#include <charconv>
#include <string>

namespace Velto::OfflineHost
{

namespace
{

// Numbers on the command line are read one way: decimal digits, with a decimal point where a
// fraction is allowed; no sign, exponent, hexadecimal or spaces, which other readers of numbers
// take in ways of their own.
bool IsDecimalText(const std::string& text, bool fraction)
{
    // Digits are counted so that "" and "." are refused, while "5." and ".5" pass when a fraction
    // is allowed.
    std::size_t digits = 0;
    std::size_t points = 0;
    for (const char c : text)
    {
        // Compared with the characters themselves, so the locale plays no part. A second point
        // falls through to the refusal: "1.2.3" fails at its second one.
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && fraction && points == 0)
            ++points;
        else
            return false;
    }
    return digits > 0;
}

// Reads a number with an optional fraction; both limits belong to the range. For --scan-limit, "1"
// and "600" pass while "0.5" and "600.1" are refused.
bool ParseNumber(const std::string& text, double low, double high, double& value)
{
    // Parsed into a local first, so a refused text leaves the caller's default in place.
    double parsed = 0.0;
    if (!IsDecimalText(text, true))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                              std::chars_format::fixed);
    // The whole text must have been used, and a number too large for a double comes back as an
    // error code rather than as a value.
    if (error != std::errc() || end != text.data() + text.size() || !(parsed >= low && parsed <= high))
        return false;
    value = parsed;
    return true;
}

// The same for whole numbers: "1.5" is refused for its point before any conversion, and
// "99999999999" by from_chars because it does not fit an int.
bool ParseWhole(const std::string& text, int low, int high, int& value)
{
    int parsed = 0;
    if (!IsDecimalText(text, false))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Carries the verb along with the noun, so the sentence agrees with its count: 1 gives "1 file
// was", 2 gives "2 files were".
std::string Plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string HostUsage()
{
    // Apart from the folder depth, the numbers here are typed by hand: the limits and the defaults
    // in brackets (32, 30, 20) have to be kept in step with CHostOptions.
    return "usage: tessellar-host [OPTIONS] [INPUT.wav|- OUTPUT.wav PRESET.xml]\n"
           "       tessellar-host --list [FOLDER...]\n"
           "       tessellar-host --params SLOT|chain [PRESET.xml]\n"
           "\n"
           "Renders INPUT.wav (\"-\": no audio, for MIDI alone) through the chain PRESET.xml\n"
           "describes into OUTPUT.wav, driving the product bundle through its Pro Tools\n"
           "entry points as the host does. Without files it runs the demo. OUTPUT.wav is\n"
           "replaced only once the render is whole; a symbolic link is written through; a\n"
           "file the user may not write, one in a folder the user may not write, or another\n"
           "user's in a sticky folder (as /tmp is) is not replaced. The run fails (exit\n"
           "status 1) when a plug-in the preset names is missing (the render is written\n"
           "without it) or when the render holds samples that are NaN or infinite.\n"
           "\n"
           "  --synth               use the instrument bundle, TessellarSynth\n"
           "  --midi FILE.mid       play a Standard MIDI File (format 0 or 1) into the insert;\n"
           "                        its tempo and meter are the host's transport's\n"
           "  --quantum FRAMES      the host's block size, a whole number from 1 to 8192 (32)\n"
           "  --max-tail SECONDS    the longest tail after the input, from 0 to 600 (30)\n"
           "  --strict              write nothing when a plug-in the preset names is missing\n"
           "  --save-preset FILE    save the insert's state, as it is when the render ends, as\n"
           "                        a preset file\n"
           "  --gui-png FILE        open the insert's view as the host does and write a picture\n"
           "                        of it, taken while the render plays (no display needed)\n"
           "  --gui                 with a display: show the insert's window, live, while the\n"
           "                        render plays in real time; the render is written as soon\n"
           "                        as it is whole, and the window stays until it is closed\n"
           "                        (or Enter is pressed, or the input ends)\n"
           "  --check               also restore a second insert from the state and compare\n"
           "                        its render, and render once per playing middle row with\n"
           "                        that row off (the demo does this)\n"
           "  --bundles FOLDER      where the bundles are (product/bundles beside the program)\n"
           "  --list [FOLDER...]    list the plug-ins in the plug-in folders (or in the folders\n"
           "                        given) and in the folders in them, " +
           std::to_string(kMaxFolderDepth) + " deep, with the path\n"
           "                        and pluginID a preset names them by; each file is opened\n"
           "                        by a process of its own, and those that do not list, and\n"
           "                        what is passed over, are named with the reason\n"
           "  --scan-limit SECONDS  with --list: how long one file may take, 1 to 600 (20)\n"
           "  --params SLOT|chain   list the parameters of slot SLOT (0 to 63) of the preset,\n"
           "                        or the chain's own, with their preset keys; no render\n"
           "  --help                print this text\n"
           "\n"
           "The plug-in folders, which --list reads and in which a preset's relative plug-in\n"
           "paths are looked for, in this order (~ is the user's home folder):\n"
           "  VST 2  /usr/lib/vst, /usr/lib/lxvst, /usr/local/lib/vst, /usr/local/lib/lxvst,\n"
           "         ~/.vst, ~/.lxvst\n"
           "  VST 3  /usr/lib/vst3, /usr/local/lib/vst3, ~/.vst3\n";
}

bool ParseHostOptions(const std::vector<std::string>& words, CHostOptions& options, std::string& error)
{
    // Start from the defaults, so nothing stays from an earlier parse into the same object; the
    // mode is then kRender unless changed below.
    options = CHostOptions();
    // Asking for help is answered whatever else the line holds.
    for (const std::string& word : words)
        if (word == "--help" || word == "-h")
        {
            // Found before any word is checked, so help wins even over an unknown option or a bad
            // value, and even where --help stands in the place of another option's value.
            options.mode = CHostOptions::EMode::kHelp;
            return true;
        }
    // These remember that an option was given, which the stored values cannot tell: --scan-limit
    // 20 leaves scanSeconds equal to its default, and --params chain does the same with
    // paramsSlot.
    bool list = false;
    bool params = false;
    bool scanLimit = false;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        if (word == "--synth")
            options.synth = true;
        else if (word == "--check")
            options.check = true;
        else if (word == "--gui")
            options.gui = true;
        else if (word == "--strict")
            options.strict = true;
        else if (word == "--list")
            list = true;
        else if (word == "--bundles" || word == "--midi" || word == "--save-preset" || word == "--gui-png" ||
                 word == "--quantum" || word == "--max-tail" || word == "--params" || word == "--scan-limit")
        {
            // What each value may be, for the message when it is missing or wrong.
            const std::string accepted = word == "--quantum"
                                             ? "a whole number of frames from " +
                                                   std::to_string(CHostOptions::kMinQuantum) + " to " +
                                                   std::to_string(CHostOptions::kMaxQuantum)
                                         : word == "--max-tail" ? "a number of seconds from 0 to 600"
                                         : word == "--scan-limit" ? "a number of seconds from 1 to 600"
                                         : word == "--params"   ? "a slot number from 0 to 63, or \"chain\""
                                         : word == "--bundles"  ? "a folder"
                                                                : "a file";
            // An option that is the last word has no value to take.
            if (i + 1 >= words.size())
            {
                error = word + " needs a value: " + accepted;
                return false;
            }
            // Stepping i here keeps the value from being read again as an option or a file. It is
            // taken whatever it looks like, so "--quantum -5" reaches the number reader and is
            // refused there for its sign.
            const std::string& value = words[++i];
            bool ok = true;
            if (word == "--bundles")
                options.bundles = value;
            else if (word == "--midi")
                options.midi = value;
            else if (word == "--save-preset")
                options.savePreset = value;
            else if (word == "--gui-png")
                options.guiPicture = value;
            else if (word == "--quantum")
                ok = ParseWhole(value, CHostOptions::kMinQuantum, CHostOptions::kMaxQuantum, options.quantum);
            else if (word == "--max-tail")
                ok = ParseNumber(value, 0.0, CHostOptions::kMaxTailSeconds, options.maxTailSeconds);
            else if (word == "--scan-limit")
            {
                // Noted for the check after the loop, since --list may still follow.
                scanLimit = true;
                ok = ParseNumber(value, 1.0, CHostOptions::kMaxScanSeconds, options.scanSeconds);
            }
            else
            {
                // Reached by elimination: a new option with a value needs its own branch above as
                // well as its name in the list, or it would be read as --params.
                params = true;
                ok = value == "chain" ||
                     ParseWhole(value, 0, CHostOptions::kSlotCount - 1, options.paramsSlot);
                // "chain" skips ParseWhole, so the slot is set here; this also replaces a number
                // from an earlier --params.
                if (value == "chain")
                    options.paramsSlot = CHostOptions::kChainParams;
            }
            if (!ok)
            {
                // An empty value is shown as a pair of quotes, so the message does not seem to
                // lack it.
                error = word + " " + (value.empty() ? "\"\"" : value) + ": expected " + accepted;
                return false;
            }
            // Empty numbers and slots have already failed above; this catches the empty folder and
            // file names, which are stored without a check.
            if (value.empty())
            {
                error = word + " needs a value: " + accepted;
                return false;
            }
        }
        else if (word.size() > 1 && word[0] == '-')
        {
            // A lone "-" is one character long and so goes to the files, where it stands for no
            // audio input.
            error = "unknown option " + word;
            return false;
        }
        else
            options.files.push_back(word);
    }
    // The checks run from here in a fixed order: the clash first, then each mode returning before
    // the rules of the next apply.
    if (list && params)
    {
        error = "--list and --params are separate runs: give one of them";
        return false;
    }
    if (list)
    {
        // Any number of files is accepted here, as they are the folders to list. Returning now
        // also lets --scan-limit pass the check below.
        options.mode = CHostOptions::EMode::kList;
        return true;
    }
    if (scanLimit)
    {
        error = "--scan-limit goes with --list";
        return false;
    }
    if (params)
    {
        // Zero or one file fits this mode, so it must return before the render's rule of none or
        // three.
        options.mode = CHostOptions::EMode::kParams;
        if (options.files.size() > 1)
        {
            error = "--params reads one preset file (or the demo's without one), but " +
                    Plural(options.files.size(), "file was", "files were") + " given";
            return false;
        }
        return true;
    }
    // With one file the message ends "1 file was given"; with none, IsDemo() holds.
    if (!options.files.empty() && options.files.size() != 3)
    {
        error = "give INPUT.wav (or -) OUTPUT.wav PRESET.xml, or no file for the demo; " +
                Plural(options.files.size(), "file was", "files were") + " given";
        return false;
    }
    return true;
}

} // namespace Velto::OfflineHost
