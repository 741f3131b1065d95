// Base64 decoding of binary values read from preset and state files: the RFC 4648 vectors, a
// round trip against the system's base64 program, and refusal of anything that is not Base64.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "graphics/Base64.h"

extern char** environ;

using namespace Velto::Graphics;

namespace Base64Tests
{

std::string Decoded(const char* text)
{
    std::size_t size = 0;
    std::unique_ptr<unsigned char[]> bytes(Base64DecodeNew(text, size));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), size) : std::string("<null>");
}

TEST(Base64, DecodesTheStandardVectors)
{
    struct CVector
    {
        const char* text;
        const char* bytes;
    };
    const CVector vectors[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
    };
    for (const CVector& v : vectors)
    {
        SCOPED_TRACE(v.text);
        const std::size_t n = std::strlen(v.bytes);
        EXPECT_EQ(Base64DecodedSize(v.text, std::strlen(v.text)), n);
        std::vector<unsigned char> out(n + 1, 0xEE);
        EXPECT_EQ(Base64Decode(out.data(), v.text), n);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), v.bytes);
        EXPECT_EQ(out[n], 0xEE); // nothing beyond the decoded bytes
        EXPECT_EQ(Decoded(v.text), v.bytes);
    }
    // The size counts only the characters it is told about.
    EXPECT_EQ(Base64DecodedSize("Zm9vYg==", 4), 3u);
    EXPECT_EQ(Base64DecodedSize(nullptr, 4), 0u);
    EXPECT_EQ(Base64Decode(nullptr, nullptr), 0u);
    std::size_t size = 99;
    EXPECT_EQ(Base64DecodeNew(nullptr, size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(Base64, RefusesTextThatIsNotBase64)
{
    const char* const refused[] = {
        "Zg=",          // not whole groups
        "Zm9vY",        //
        "Zm9v\x80QUFB", // a byte from 128 up
        "Zm9v\xffQUFB", //
        "Zm9v!QUF",     // a character outside the alphabet
        "Zm 9v",        // white space
        "Zm9v\n",       //
        "Zg==Zm9v",     // padding before the last group
        "Zm=v",         // padding inside a group
        "=m9v",         //
        "Z===",         // more padding than a group can have
        "====",         //
        "-_-_",         // the URL-safe alphabet is another alphabet
    };
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64DecodedSize(text, std::strlen(text)), 0u);
        unsigned char out[16];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(Base64Decode(out, text), 0u);
        for (unsigned char byte : out)
            EXPECT_EQ(byte, 0xEE); // nothing written
        EXPECT_EQ(Decoded(text), "<null>");
    }
}

// Runs the system's base64 on the input file, its output into the output file.
bool RunBase64(const std::string& input, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string program = "/usr/bin/base64";
    std::string wrap = "-w";
    std::string none = "0";
    std::string file = input;
    char* argv[] = {program.data(), wrap.data(), none.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Base64, DecodesWhatTheSystemsEncoderWrites)
{
    const std::string folder = GraphicsTest::MakeScratchFolder("base64-round-trip");
    std::mt19937 random(4648);
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 31u, 32u, 33u, 255u, 256u, 1000u})
    {
        SCOPED_TRACE(n);
        std::string bytes(n, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() & 0xFF);
        const std::string input = folder + "/bytes-" + std::to_string(n);
        const std::string output = input + ".b64";
        std::ofstream(input, std::ios::binary) << bytes;
        ASSERT_TRUE(RunBase64(input, output));
        std::ifstream read(output, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        ASSERT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64DecodedSize(text.c_str(), text.size()), n);
        EXPECT_EQ(Decoded(text.c_str()), bytes);
    }
}

} // namespace Base64Tests
