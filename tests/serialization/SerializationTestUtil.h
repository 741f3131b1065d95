/*
 * Lets the serialization tests give their writing and reading as lambdas and compare the results
 * exactly. CWriterFn and CReaderFn fit lambdas to the stream interfaces, and ReadText and
 * ToXmlString turn the arrays that the streams allocate into strings. For saved files, CTempFolder
 * provides a place that cleans itself up and XmllintAccepts runs an outside checker.
 */
#pragma once

// Helpers shared by the serialization tests.

#include "core/DataStream.h"
#include "serialization/XmlDataObject.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace SerializationTest
{

using namespace Velto::Serialization;

// Exact equality for floating point values: bit for bit, so -0 differs from +0; two NaNs are equal
// when their signs are.
template <class T>
::testing::AssertionResult SameBits(T expected, T actual)
{
    // NaNs may differ in their payload bits and still count as equal; everything else must match
    // in the memcmp below.
    if (std::isnan(expected) && std::isnan(actual) && std::signbit(expected) == std::signbit(actual))
        return ::testing::AssertionSuccess();
    if (std::memcmp(&expected, &actual, sizeof(T)) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << " got " << actual;
}

inline std::string ReadText(const IReadDataStream& stream, const char* key, bool* found = nullptr)
{
    char* text = nullptr;
    const bool ok = stream.ReadString(key, text);
    if (found != nullptr)
        *found = ok;
    // Takes the array before the result is looked at, so it is freed on each way out.
    std::unique_ptr<char[]> owned(text);
    if (!ok)
        return "<absent>";
    return text != nullptr ? std::string(text) : std::string("<null>");
}

inline std::string ToXmlString(const CXmlDataObject& xml)
{
    char* text = nullptr;
    EXPECT_TRUE(xml.SaveToString(text));
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? std::string(text) : std::string();
}

// A serializer made from a lambda.
class CWriterFn : public virtual ISerialize
{
public:
    explicit CWriterFn(std::function<bool(IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool SerializeTo(IWriteDataStream& stream) const override { return m_write(stream); }

private:
    std::function<bool(IWriteDataStream&)> m_write;
};

class CReaderFn : public virtual IDeSerialize
{
public:
    explicit CReaderFn(std::function<bool(const IReadDataStream&)> read) : m_read(std::move(read)) {}
    bool DeSerializeFrom(const IReadDataStream& stream) override { return m_read(stream); }

private:
    std::function<bool(const IReadDataStream&)> m_read;
};

inline const char* kXmllint = "/usr/bin/xmllint";

// Runs xmllint --noout on the file (no shell); true when it exits 0.
inline bool XmllintAccepts(const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const char* argv[] = {kXmllint, "--noout", "--nonet", path.c_str(), nullptr};
        execv(kXmllint, const_cast<char* const*>(argv));
        // Reached only when execv fails. _exit ends the child without running the test program's
        // exit handlers or flushing its copied output buffers a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and counts as a rejection.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A scratch folder removed with the fixture.
class CTempFolder
{
public:
    CTempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessellar-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CTempFolder()
    {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace SerializationTest
