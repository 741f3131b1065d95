#pragma once

// Presets that fill a grid of the chain with one VST 2 plug-in, for the benchmarks that time or
// weigh wide grids. A preset's parameters are p<index + 1> (p1 Columns, p2 Rows, p8 and on the
// power of each row); a slot's plug-in is named by its path without the extension, as the insert
// stores it.

#include <cstdint>
#include <cstring>
#include <string>

namespace Velto::Bench
{

// A plug-in's path as a preset names it.
inline std::string StoredPluginPath(const std::string& path)
{
    const std::size_t dot = path.rfind(".so");
    return dot != std::string::npos && dot + std::strlen(".so") == path.size() ? path.substr(0, dot) : path;
}

// The MIDI routing table's type, as a preset names its property.
inline constexpr const char* kRoutingTableType = "{8AEA2701-2745-4DF5-A676-A38410DC2723}";

// A routing table with no connection, as a preset stores it: no slot is handed MIDI, and no slot's
// MIDI goes anywhere. (Without it an insert routes the host's MIDI to every slot.)
inline std::string NoMIDIRouting()
{
    const std::string content = "Y29udGVudHs4QUVBMjcwMS0yNzQ1LTRERjUtQTY3Ni1BMzg0MTBEQzI3MjN9"; // content{id}
    return "    <obj65 isNull=\"0\" type=\"" + std::string(kRoutingTableType) + "\"><" + content +
           "><connections cCount=\"0\"/></" + content + "></obj65>\n";
}

// Every slot of `columns` x `rows` holds `plugin` (its path as stored), every row powered; the
// rows are averaged. `record(slot)` gives the plug-in's own record of the slot (its parameters,
// kept under the plug-in's unique id `id`), or an empty text for the plug-in's defaults.
// `properties`: further custom properties' records (NoMIDIRouting), or none.
template <class Record>
std::string GridPreset(const std::string& plugin, int columns, int rows, const Record& record, std::int32_t id = 0,
                       const std::string& properties = std::string())
{
    const std::string idAttribute = id != 0 ? " pluginID=\"" + std::to_string(id) + "\"" : std::string();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset version=\"4\" progName=\"Grid\">\n"
                       "  <inputParams count=\"88\" p1=\"" +
                       std::to_string(columns) + "\" p2=\"" + std::to_string(rows) + "\"";
    for (int r = 0; r < rows; ++r)
        text += " p" + std::to_string(8 + r) + "=\"1\"";
    text += "/>\n  <inputCustomProperties count=\"66\">\n";
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            // The last column is always the grid's eighth.
            const int slot = 8 * (c == columns - 1 && columns > 1 ? 7 : c) + r;
            const std::string tag = "obj" + std::to_string(slot);
            // A record that does not say whether it carries the plug-in's settings counts as read
            // in part.
            const std::string settings = record(slot);
            const std::string saved = idAttribute + " savedState=\"" + (settings.empty() ? "0" : "1") + "\"";
            text += "    <" + tag +
                    " isNull=\"0\" type=\"{37B3E375-2258-4189-8507-350088B68F4C}\">"
                    "<Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9 type=\"vst\" path=\"" +
                    plugin + "\"" + saved + "><ioMap inputsCount=\"-1\" outputsCount=\"-1\"/>" + settings +
                    "</Y29udGVudHszN0IzRTM3NS0yMjU4LTQxODktODUwNy0zNTAwODhCNjhGNEN9></" + tag + ">\n";
        }
    text += properties + "  </inputCustomProperties>\n</Preset>\n";
    return text;
}

// The whole grid, eight by eight, of `plugin` at its defaults.
inline std::string WholeGridPreset(const std::string& plugin, const std::string& properties = std::string())
{
    return GridPreset(plugin, 8, 8, [](int) { return std::string(); }, 0, properties);
}

} // namespace Velto::Bench
