/*
 * Checks that plug-in states are saved as XML preset files, applied through an owner and left
 * alone when a file or a save is bad. CState plays the stored state and CManager the owner: a
 * preset's Load has the owner read the file with LoadPreset and, if that succeeds, makes the
 * preset current with SetCurrentPreset. The fixture gives each test a temporary folder and a fresh
 * manager. The index a preset gets in List must equal its place in the manager's vector, because
 * SetCurrentPreset uses it as a subscript.
 */
#include "serialization/XMLPresetFile.h"

#include "SerializationTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace Velto::Serialization;
using SerializationTest::CReaderFn;
using SerializationTest::CWriterFn;
using Velto::Audio::Plugin::CXMLPresetFile;
using Velto::Audio::Plugin::IPresetFileOwner;
namespace fs = std::filesystem;

// A plug-in state as the core writes it: "version", "progName", values and a nested model. A full
// stream resets what it lacks to the defaults, as the core does.
class CState : public virtual ISerializable
{
public:
    std::string name = "Init";
    std::map<std::string, double> values{{"gain", 0.5}, {"mix", 1.0}};
    double modelValue = 0.25;
    // Makes SerializeTo write everything and then report failure, like a save that breaks at its
    // very end.
    bool failWrite = false;

    bool SerializeTo(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteInt("version", 4) && stream.WriteString("progName", name.c_str());
        // The map runs in key order, so "gain" comes right after "progName", as WriteReadAndApply
        // expects in the text. The write stands before "&& ok", so one failure does not skip the
        // values after it.
        for (const auto& [key, value] : values)
            ok = stream.WriteDouble(key.c_str(), value) && ok;
        ok = stream.WriteObject("model", CWriterFn([this](IWriteDataStream& model)
                                                   { return model.WriteDouble("k", modelValue); })) &&
             ok;
        return ok && !failWrite;
    }

    bool DeSerializeFrom(const IReadDataStream& stream) override
    {
        char* text = nullptr;
        // The name is copied before the array is freed, and delete[] does nothing on null.
        name = stream.ReadString("progName", text) && text != nullptr ? text : "Default";
        delete[] text;
        // Only the keys already held are read; others in the stream are ignored. A missing key
        // becomes 0.0, not the initial 0.5 or 1.0, so a reset by a wrong file can be seen in the
        // tests.
        for (auto& [key, value] : values)
            if (!stream.ReadDouble(key.c_str(), value))
                value = 0.0;
        CReaderFn model([this](const IReadDataStream& s) { return s.ReadDouble("k", modelValue); });
        if (!stream.ReadObject("model", model))
            modelValue = 0.0;
        // Missing keys are no failure here, so a file of another kind has to be refused before the
        // state is asked to read it.
        return true;
    }
};

// The presets manager's side: it loads files into its state and tracks the current preset.
class CManager : public IPresetFileOwner
{
public:
    CState state;
    std::vector<CXMLPresetFile> presets;
    int currentIndex = -1;
    std::string currentName = "Default Settings";
    std::string currentPath;

    bool LoadPreset(const char* path) override
    {
        // On failure the name and path of the current preset are kept.
        if (!CXMLPresetFile::ReadFile(path, state))
            return false;
        currentName = state.name;
        currentPath = path;
        return true;
    }
    void SetCurrentPreset(int index) override
    {
        currentIndex = index;
        // This runs after LoadPreset and replaces the name stored in the file: "Warm" becomes
        // "Warm.Pad".
        currentName = presets[static_cast<std::size_t>(index)].GetName();
    }
};

class XMLPresetFile : public testing::Test
{
protected:
    XMLPresetFile()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. The
        // path copies the result before the pattern goes away.
        std::string pattern = (fs::temp_directory_path() / "presetsXXXXXX").string();
        m_folder = mkdtemp(pattern.data());
    }
    ~XMLPresetFile() override { fs::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    void WriteText(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a test loads it.
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Lists a preset file with the manager, as a scan would.
    CXMLPresetFile& List(const std::string& name)
    {
        // The preset is set up first and then copied into the vector. Its index is the size before
        // the push, so the first gets 0 and the second 1. A later List may move the vector's
        // storage, which ends the life of the returned reference.
        CXMLPresetFile preset;
        preset.SetOwner(&m_manager);
        preset.SetFile(static_cast<int>(m_manager.presets.size()), PathOf(name).c_str());
        m_manager.presets.push_back(preset);
        return m_manager.presets.back();
    }

    fs::path m_folder;
    CManager m_manager;
};

TEST_F(XMLPresetFile, WriteReadAndApply)
{
    // Each value differs from the defaults of the manager's state, so equality after Load can only
    // come from the file.
    CState saved;
    saved.name = "Warm";
    saved.values = {{"gain", 0.75}, {"mix", 0.1}};
    saved.modelValue = -3.0;
    ASSERT_TRUE(CXMLPresetFile::WriteFile(PathOf("Warm.Pad.preset").c_str(), &saved));

    const std::string text = ReadText(PathOf("Warm.Pad.preset"));
    // A search from the end limited to position 0 matches only at the start, so this tests a
    // prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Preset version=\"4\" progName=\"Warm\" gain=\"0.75\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n    <model k=\"-3\"/>"), std::string::npos) << "indented by four spaces";

    // Listed first so that the preset under test has index 1, which neither an unset index of -1
    // nor a first index of 0 could pass for.
    List("Other.preset");
    CXMLPresetFile& preset = List("Warm.Pad.preset");
    EXPECT_STREQ(preset.GetName(), "Warm.Pad");
    EXPECT_EQ(preset.GetIndex(), 1);
    ASSERT_TRUE(preset.Load());
    EXPECT_EQ(m_manager.state.values, saved.values);
    EXPECT_EQ(m_manager.state.modelValue, -3.0);
    EXPECT_EQ(m_manager.currentIndex, 1);
    EXPECT_EQ(m_manager.currentName, "Warm.Pad");
    EXPECT_EQ(m_manager.currentPath, PathOf("Warm.Pad.preset"));
}

// Files that are not presets of this kind are refused whole: nothing is reset, and the current
// preset stays what it was.
TEST_F(XMLPresetFile, FilesOfAnotherKindChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* content; // null: no file at all
    };
    // The texts that aren't empty carry a gain of 0.9 against the state's 0.5, so a file applied
    // even in part changes the values.
    const Case cases[] = {
        {"AnotherRoot", R"(<?xml version="1.0"?><Root version="4" gain="0.9"/>)"},
        {"NoVersion", R"(<Preset progName="x" gain="0.9"/>)"},
        {"VersionNotANumber", R"(<Preset version="four" gain="0.9"/>)"},
        {"VersionInAChild", R"(<Preset gain="0.9"><version version="4"/></Preset>)"},
        {"NotXml", "gain=0.9"},
        {"Truncated", R"(<Preset version="4" gain="0.9">)"},
        {"Empty", ""},
        {"Missing", nullptr},
    };
    // The manager is shared by the cases, and each must find it as it was at the start, with the
    // index still -1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".preset";
        if (c.content != nullptr)
            WriteText(file, c.content);
        CXMLPresetFile& preset = List(file);
        const std::map<std::string, double> before = m_manager.state.values;
        EXPECT_FALSE(preset.Load());
        EXPECT_EQ(m_manager.state.values, before);
        EXPECT_EQ(m_manager.state.name, "Init");
        EXPECT_EQ(m_manager.currentIndex, -1);
        EXPECT_EQ(m_manager.currentName, "Default Settings");
    }

    CXMLPresetFile orphan;
    orphan.SetFile(0, PathOf("NoVersion.preset").c_str());
    EXPECT_FALSE(orphan.Load()) << "no owner";
}

TEST_F(XMLPresetFile, AFailedSaveKeepsTheOldFile)
{
    CState state;
    const std::string path = PathOf("Lead.preset");
    ASSERT_TRUE(CXMLPresetFile::WriteFile(path.c_str(), &state));
    const std::string before = ReadText(path);

    // The new gain differs from the saved one, so a file that was overwritten could not equal the
    // old text.
    state.values["gain"] = 0.125;
    state.failWrite = true;
    EXPECT_FALSE(CXMLPresetFile::WriteFile(path.c_str(), &state));
    EXPECT_EQ(ReadText(path), before);

    // Now the state itself writes well, and the target is what prevents the save: first a folder
    // of that name, then a parent folder that does not exist.
    fs::create_directory(PathOf("Folder.preset"));
    state.failWrite = false;
    EXPECT_FALSE(CXMLPresetFile::WriteFile(PathOf("Folder.preset").c_str(), &state));
    EXPECT_TRUE(fs::is_directory(PathOf("Folder.preset")));
    EXPECT_FALSE(CXMLPresetFile::WriteFile(PathOf("missing/Lead.preset").c_str(), &state));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Folder.preset", "Lead.preset"}))
        << "no temporary file is left";
}

TEST(XMLPresetFileName, OnlyTheExactExtension)
{
    struct Case
    {
        const char* name;
        bool preset;
    };
    // The match is case-sensitive, holds only at the end of the name and needs the dot: "preset"
    // alone is refused.
    const Case cases[] = {
        {"Warm.Pad.preset", true}, {"Bass.PRESET", false},   {"Lead.preset.bak", false},
        {"preset", false},         {"Default.preset", true}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXMLPresetFile::IsPresetFileName(c.name), c.preset) << (c.name ? c.name : "null");

    CXMLPresetFile preset;
    EXPECT_STREQ(preset.GetName(), "");
    EXPECT_EQ(preset.GetIndex(), -1);
    // The file need not exist, as the name comes from the path alone. The dot in the folder "b.c"
    // must not be taken for an extension, and only the last ending is cut from the file name.
    preset.SetFile(7, "/a/b.c/Warm.Pad.preset");
    EXPECT_STREQ(preset.GetName(), "Warm.Pad");
    EXPECT_STREQ(preset.GetPath(), "/a/b.c/Warm.Pad.preset");
    // Copies must keep name and index, because List stores its presets in the vector by copying.
    const CXMLPresetFile copy = preset;
    EXPECT_STREQ(copy.GetName(), "Warm.Pad");
    EXPECT_EQ(copy.GetIndex(), 7);
}

} // namespace
