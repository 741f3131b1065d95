// Fuzzing what reaches the product's GUI besides its skins: a preset pasted from the clipboard (a
// whole plug-in state, as any program may have left it there) and the folders the presets and
// skins menus list (any names, nesting, links, FIFOs and contents). Each round mutates a good
// seed with a fixed-seed generator, as the chunk and formula tests do; a round must leave the GUI
// with its skin, the chain able to run a block and no sanitizer finding. Each test stops after a
// few seconds of rounds.

#include "FactorySkinSupport.h"

#include "core/Clipboard.h"
#include "core/ConstBuffer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ProductInputsFuzzTest
{
namespace
{

namespace fs = std::filesystem;
using namespace FactorySkinTest;
// Named apart: files compiled with this one bring TessellarTest::CProductWindow in by a using-directive.
using CFuzzedProduct = FactorySkinTest::CProductWindow;
using Velto::Audio::Plugin::CAudioPluginSkinGUI;

// Rounds run until this much time has passed (or their count is reached).
constexpr std::chrono::seconds kRoundTime(3);

class CRounds
{
public:
    explicit CRounds(int most) : m_most(most) {}
    bool Next()
    {
        if (m_done >= m_most || std::chrono::steady_clock::now() >= m_end)
            return false;
        ++m_done;
        return true;
    }
    int Done() const { return m_done; }

private:
    int m_most;
    int m_done = 0;
    std::chrono::steady_clock::time_point m_end = std::chrono::steady_clock::now() + kRoundTime;
};

// A few cuts, flips, splices and number swaps of a text.
std::string Mutate(const std::string& seed, std::mt19937& random)
{
    static const char* const kNumbers[] = {"-1", "0", "2147483647", "-2147483648", "4294967296", "1e308",
                                           "-1e308", "nan", "inf", "99999999999999999999", "0x7f", ""};
    std::string text = seed;
    for (int steps = 1 + static_cast<int>(random() % 4); steps > 0 && !text.empty(); --steps)
    {
        const std::size_t at = random() % text.size();
        switch (random() % 6)
        {
        case 0:
            text.resize(at);
            break;
        case 1:
            text[at] = static_cast<char>(random());
            break;
        case 2: // a span repeated elsewhere: elements and attributes given twice, nested anew
        {
            const std::string span = text.substr(at, random() % 300);
            text.insert(random() % (text.size() + 1), span);
            break;
        }
        case 3:
        {
            const std::size_t digit = text.find_first_of("0123456789", at);
            if (digit == std::string::npos)
                break;
            const std::size_t end = text.find_first_not_of("0123456789.-e", digit);
            text.replace(digit, end == std::string::npos ? std::string::npos : end - digit,
                         kNumbers[random() % std::size(kNumbers)]);
            break;
        }
        case 4:
            text.erase(at, random() % 64);
            break;
        default: // a character markup cares about
            text.insert(at, 1, "<>\"&=/'\n"[random() % 8]);
            break;
        }
    }
    return text;
}

// A name for a folder entry: short or at the longest, with markup, menu and path characters, bytes
// that are no UTF-8, and the given ending.
std::string EntryName(std::mt19937& random, const std::string& ending)
{
    static const std::string kCharacters = std::string("aZ09 -_.&%$()[]{}\t\n\\\"'<>|:;,!?#") + "\xC3\xA9\xE2\x82\xAC" +
                                           "\x80\xFF\xC0\xFE";
    const std::size_t length = random() % 8 == 0 ? 250 - ending.size() : 1 + random() % 12;
    std::string name;
    for (std::size_t i = 0; i < length; ++i)
        name += kCharacters[random() % kCharacters.size()];
    if (name == "." || name == "..")
        name = "dot";
    return name + ending;
}

// Fills a folder with files of the kind a menu lists (`ending`) holding mutated seeds, empty
// files, sub-folders (some deep), links to folders above, to files and to nothing, and FIFOs. The
// names of the entries made are gathered without their ending: the menu's items for them.
void MakeTree(const fs::path& folder, int depth, std::mt19937& random, const std::string& ending,
              const std::string& seed, std::set<std::string>& names)
{
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    for (int entries = static_cast<int>(random() % 7); entries > 0; --entries)
    {
        const std::string name = EntryName(random, ending);
        names.insert(name.substr(0, name.size() - ending.size()));
        const fs::path path = folder / name;
        switch (random() % 9)
        {
        case 0:
        case 1:
        case 2:
            std::ofstream(path, std::ios::binary) << Mutate(seed, random);
            break;
        case 3:
            std::ofstream(path, std::ios::binary) << seed;
            break;
        case 4:
            std::ofstream(path, std::ios::binary).flush();
            break;
        case 5:
            if (depth < 12)
                MakeTree(folder / EntryName(random, random() % 2 == 0 ? "" : ending), depth + 1, random, ending, seed,
                         names);
            break;
        case 6:
            fs::create_directory_symlink(random() % 2 == 0 ? folder : fs::path("/"), path, ignored);
            break;
        case 7:
            fs::create_symlink(random() % 2 == 0 ? fs::path("/nonexistent/x") : fs::path("/etc/hostname"), path,
                               ignored);
            break;
        default:
            ::mkfifo(path.c_str(), 0600);
            break;
        }
    }
}

// Walks every item of a menu and its sub-menus; answers one enabled item for an entry of the
// folder, chosen at random (or none), as the user's choice.
NSMenuItem* WalkAndChoose(NSMenu& menu, std::mt19937& random, bool choose, const std::set<std::string>& names)
{
    std::vector<NSMenuItem*> items;
    std::function<void(NSMenu&)> walk = [&](NSMenu& level)
    {
        for (NSInteger i = 0; i < level.numberOfItems(); ++i)
        {
            NSMenuItem* item = level.itemAtIndex(i);
            if (item->submenu() != nullptr)
                walk(*item->submenu());
            else if (!item->isSeparatorItem() && item->isEnabled() && names.count(item->title()) > 0)
                items.push_back(item);
        }
    };
    walk(menu);
    return choose && !items.empty() ? items[random() % items.size()] : nullptr;
}

// The GUI still shows a skin and the chain runs a block.
void ExpectWorking(CFuzzedProduct& product, const std::string& round)
{
    EXPECT_TRUE(product.GUI().GetSkinWidget().IsLoaded()) << round;
    product.Render(0.25f, -0.25f);
}

// Rounds of a folder of random entries listed by the menu that `open` shows; one round in
// `chooseOneIn` chooses one of the entries.
void FuzzFolderMenu(CFuzzedProduct& product, const fs::path& folder, const std::string& ending,
                    const std::string& seed, unsigned randomSeed, unsigned chooseOneIn,
                    const std::function<void()>& open)
{
    ASSERT_FALSE(folder.empty());
    std::mt19937 random(randomSeed);
    CRounds rounds(60);
    std::error_code ignored;
    while (rounds.Next() && !testing::Test::HasFailure())
    {
        fs::remove_all(folder, ignored);
        std::set<std::string> names;
        MakeTree(folder, 0, random, ending, seed, names);
        const bool choose = random() % chooseOneIn == 0;
        NSMenu::standInSetTrackingHook([&](NSMenu& menu, NSWindow&)
                                       { return WalkAndChoose(menu, random, choose, names); });
        open();
        NSMenu::standInSetTrackingHook(nullptr);
        product.Idle();
        ExpectWorking(product, "round " + std::to_string(rounds.Done()));
    }
    fs::remove_all(folder, ignored);
}

std::string ClipboardFormat()
{
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> formats(
        Velto::System::GetSystemClipboard().GetFormats());
    for (formats->GoToFirst(); !formats->IsEnd(); formats->GoToNext())
        return formats->GetValue();
    return {};
}

std::string SeedPreset()
{
    return Preset("p1=\"3\" p2=\"2\" p8=\"1\"", FixtureRecord(0, FixtureEffectPath(), 0.5) +
                                                    FixtureRecord(9, FixtureEffectPath(), 0.25, true) +
                                                    FixtureRecord(17, "/nonexistent/folder/Gone", 0.5));
}

} // namespace

TEST(ProductInputsFuzz, PastedPresetsOfAnyShapeLeaveTheGUIAndTheChainWorking)
{
    CFuzzedProduct product;
    ASSERT_TRUE(product.Open());
    ASSERT_TRUE(product.LoadPreset(SeedPreset()));
    Velto::System::IClipboard& clipboard = Velto::System::GetSystemClipboard();
    clipboard.Clear();
    product.GUI().CopyPreset();
    const std::string format = ClipboardFormat();
    ASSERT_FALSE(format.empty());
    std::string seed;
    {
        std::unique_ptr<Velto::Core::IConstBuffer> data(clipboard.GetData(format.c_str()));
        ASSERT_NE(data, nullptr);
        seed.assign(static_cast<const char*>(data->GetData()), static_cast<std::size_t>(data->GetSize()));
    }

    std::mt19937 random(87);
    CRounds rounds(400);
    while (rounds.Next())
    {
        const std::string text = Mutate(seed, random);
        clipboard.Clear();
        clipboard.SetData(text.data(), static_cast<int>(text.size()), format.c_str());
        product.GUI().PastePreset();
        product.Idle();
        ExpectWorking(product, "round " + std::to_string(rounds.Done()));
        if (HasFailure())
            break;
    }
    // And the seed still pastes whole.
    product.user.alerts.clear();
    clipboard.Clear();
    clipboard.SetData(seed.data(), static_cast<int>(seed.size()), format.c_str());
    product.GUI().PastePreset();
    product.Idle();
    EXPECT_TRUE(product.user.alerts.empty());
    EXPECT_NE(product.Hosted(0), nullptr);
    clipboard.Clear();
}

TEST(ProductInputsFuzz, PresetsFoldersOfAnyShapeMakeAMenuWhoseEveryPresetLoadsOrIsRefused)
{
    CFuzzedProduct product;
    ASSERT_TRUE(product.Open());
    FuzzFolderMenu(product, product.GUI().GetConnections().GetDataPath()->GetUserPresetsFolder(), ".preset",
                   SeedPreset(), 86, 2,
                   [&]
                   {
                       product.Core().RefreshUserPresets();
                       product.GUI().OpenPresetsMenu();
                   });
}

TEST(ProductInputsFuzz, SkinsFoldersOfAnyShapeMakeAMenuWhoseEverySkinLoadsOrFallsBack)
{
    CFuzzedProduct product;
    ASSERT_TRUE(product.Open());
    const std::string seed = R"(<SKIN background_color="#203040" width="300" height="200"><ROW spacing="2">)"
                             R"(<TEXT value="$PLUGIN_NAME$" font_size="18" width="120" height="22"/>)"
                             R"(<BUTTON caption="&#x25C0;" action="PreviousPreset" width="22"/></ROW></SKIN>)";
    FuzzFolderMenu(product, product.GUI().GetConnections().GetDataPath()->GetUserSkinsFolder(), ".xml", seed, 85, 3,
                   [&] { product.GUI().OpenMenu(); });
}

} // namespace ProductInputsFuzzTest
