/*
 * Checks path editing by comparing the resulting text with written-out expectations. Most tests
 * run a table of inputs, each through a fresh CPath. Methods that return parts of a path hand out
 * array-new text, which a helper copies and frees, while the editing methods change the path in
 * place.
 */
#include "core/Path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using Velto::System::CPath;

// Takes over an array-new text handed out by CPath.
std::string Take(char* text)
{
    // The array form of unique_ptr calls delete[], which matches the allocation. A null shows up
    // as "<null>" instead of crashing the comparison.
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

struct Transform
{
    const char* input;
    const char* expected;
};

TEST(CPath, NormalizeFoldsSeparatorsOnly)
{
    // A run of slashes and backslashes becomes one slash, so a leading double separator shrinks
    // too, while "." and ".." stay as they are.
    const Transform cases[] = {
        {"C:\\dir\\\\file", "C:/dir/file"},
        {"//a//b/", "/a/b/"},
        {"abc", "abc"},
        {"", ""},
        {"a/./b/../c", "a/./b/../c"},
        {"///", "/"},
        {"\\\\server\\x", "/server/x"},
    };
    for (const Transform& c : cases)
    {
        CPath path(c.input);
        path.Normalize();
        EXPECT_STREQ(path.GetString(), c.expected) << c.input;
    }
}

TEST(CPath, GoToParent)
{
    // The parent is worked out from the text: "a/b" drops its last part and "a/b/" keeps its
    // trailing slash. A lone component such as "a" or "/a", and a path ending in "..", gets a
    // further ".." appended; the bare root stays put. In "a/b/./" the dot is skipped, giving "a/".
    const Transform cases[] = {
        {"a/b", "a"},    {"a/b/", "a/"}, {"/a/b", "/a"},     {"/a/", "/"},     {"/", "/"},
        {"/a", "/a/.."}, {"a", "a/.."},  {"a/", "a/.."},     {"", ".."},       {"../..", "../../.."},
        {"a/.", "a/.."}, {".", ".."},    {"x//y\\z", "x/y"}, {"a/b/./", "a/"}, {"../", "../.."},
    };
    for (const Transform& c : cases)
    {
        CPath path(c.input);
        path.GoToParent();
        EXPECT_STREQ(path.GetString(), c.expected) << c.input;
    }
}

struct Parts
{
    const char* path;
    const char* folder;
    const char* extension;
    const char* fileName;
    const char* fileNameWithoutExtension;
    const char* pathWithoutExtension;
};

TEST(CPath, TakesPathsApart)
{
    // The extension runs from the last dot of the last component and includes that dot. For "a/b/"
    // the folder is the whole path, although the file name is still "b".
    const Parts cases[] = {
        {"/a/b/file.tar.gz", "/a/b/", ".gz", "file.tar.gz", "file.tar", "/a/b/file.tar"},
        // A dot in a folder name is no extension.
        {"dir.old/file", "dir.old/", "", "file", "file", "dir.old/file"},
        {"file", "", "", "file", "file", "file"},
        {"a/b/", "a/b/", "", "b", "b", "a/b/"},
        {"/a", "/", "", "a", "a", "/a"},
        {".hidden", "", ".hidden", ".hidden", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Parts& c : cases)
    {
        const CPath path(c.path);
        EXPECT_EQ(Take(path.GetFolder()), c.folder) << c.path;
        EXPECT_EQ(Take(path.GetExtension()), c.extension) << c.path;
        EXPECT_EQ(Take(path.GetFileName()), c.fileName) << c.path;
        EXPECT_EQ(Take(path.GetFileNameWithoutExtension()), c.fileNameWithoutExtension) << c.path;
        EXPECT_EQ(Take(path.GetPathWithoutExtension()), c.pathWithoutExtension) << c.path;
    }
}

TEST(CPath, InsertBeforeExtensionOfTheLastComponent)
{
    const Transform cases[] = {{"skin/knob.png", "skin/knob@2x.png"},
                               {"skins.v2/knob", "skins.v2/knob"},
                               {"knob", "knob"},
                               {"a.b.c", "a.b@2x.c"}};
    for (const Transform& c : cases)
    {
        CPath path(c.input);
        path.InsertBeforeExtension("@2x");
        EXPECT_STREQ(path.GetString(), c.expected) << c.input;
    }
}

TEST(CPath, AppendAndTrailingSlashes)
{
    CPath path;
    path.Append("a");
    EXPECT_STREQ(path.GetString(), "a");
    path.Append("b");
    path.AddTrailingSlash();
    EXPECT_STREQ(path.GetString(), "a/b/");
    path.Append("c");
    EXPECT_STREQ(path.GetString(), "a/b/c");
    path.Append("");
    EXPECT_STREQ(path.GetString(), "a/b/c/");
    path.Append("//");
    path.RemoveTrailingSlashes();
    EXPECT_STREQ(path.GetString(), "a/b/c");

    CPath empty("");
    empty.AddTrailingSlash();
    EXPECT_STREQ(empty.GetString(), "");

    CPath windows("a\\b\\c");
    windows.ConvertBackslashes();
    EXPECT_STREQ(windows.GetString(), "a/b/c");
}

struct Rebase
{
    const char* path;
    const char* base;
    bool result;
    const char* expected;
};

TEST(CPath, MakeAbsolute)
{
    // The result tells whether the path was relative, not whether it is absolute now: an empty
    // base returns true with "a.xml" unchanged.
    const Rebase cases[] = {
        {"a.xml", "/skins", true, "/skins/a.xml"},
        {"a.xml", "/skins//", true, "/skins/a.xml"},
        {"/x/a.xml", "/skins", false, "/x/a.xml"},
        // An empty base leaves the path relative rather than putting it at the root.
        {"a.xml", "", true, "a.xml"},
        {"a.xml", nullptr, true, "a.xml"},
    };
    for (const Rebase& c : cases)
    {
        CPath path(c.path);
        EXPECT_EQ(path.MakeAbsolute(c.base), c.result) << c.path;
        EXPECT_STREQ(path.GetString(), c.expected) << c.path;
    }
}

TEST(CPath, MakeRelativeIgnoresLetterCase)
{
    // The base must end at a component boundary, so "/Users/X/Skins" is no base for
    // "/Users/X/SkinsOld/a.xml". A path equal to its base is refused as well, and a refusal leaves
    // the text as it was.
    const Rebase cases[] = {
        {"/Users/X/Skins/a.xml", "/users/x/skins", true, "a.xml"},
        {"/Users/X/Skins/a.xml", "/other", false, "/Users/X/Skins/a.xml"},
        {"//Users//X/Skins/sub/a.xml", "/users/x/skins/", true, "sub/a.xml"},
        {"/Users/X/Skins", "/Users/X/Skins", false, "/Users/X/Skins"},
        {"/Users/X/SkinsOld/a.xml", "/Users/X/Skins", false, "/Users/X/SkinsOld/a.xml"},
        // An empty base is no folder: an absolute path must not lose its root.
        {"/a/b.xml", "", false, "/a/b.xml"},
    };
    for (const Rebase& c : cases)
    {
        CPath path(c.path);
        EXPECT_EQ(path.MakeRelative(c.base), c.result) << c.path;
        EXPECT_STREQ(path.GetString(), c.expected) << c.path;
    }
}

TEST(CPath, AdoptAndDetachMoveTheText)
{
    CPath path;
    char* text = new char[4]{'a', '/', 'b', '\0'};
    path.Adopt(text);
    // Compares addresses: the path takes the very buffer and Detach gives it back, after which the
    // test must free it.
    EXPECT_EQ(path.GetString(), text);
    EXPECT_TRUE(path.IsAbsolute() == false);
    char* detached = path.Detach();
    EXPECT_EQ(detached, text);
    EXPECT_STREQ(path.GetString(), "");
    delete[] detached;
    EXPECT_TRUE(CPath("/x").IsAbsolute());
    EXPECT_FALSE(CPath("").IsAbsolute());
}

} // namespace
