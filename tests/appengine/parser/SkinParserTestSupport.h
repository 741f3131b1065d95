/*
 * Lets a test run a CSkinParser on a small document and compare everything its handlers received
 * with a list of strings. CRecorder ties the parts together: for each element name it registers a
 * start and an end command, and both append to its single events list, so the list also proves the
 * order of calls. Names must be registered before the parse, since elements without a recording
 * handler leave no trace. Messages does the same for the log, and CSkinFolder supplies real files
 * where a test needs paths.
 */
#pragma once

// A reader with an event recorder: handlers registered for chosen element names write each start
// (name and attributes sorted by name) and end into one list, and a temporary skin folder.

#include "appengine/parser/SkinParser.h"
#include "core/Command.h"
#include "core/File.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SkinParserTest
{

using Velto::AppEngine::CSkinParser;
using Velto::Containers::IConstNamedAttributes;
using Velto::CoreUtilities::CMemMessageLog;

inline std::map<std::string, std::string> Pairs(const IConstNamedAttributes& set)
{
    std::map<std::string, std::string> pairs;
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> names(set.GetNames());
    std::unique_ptr<Velto::Containers::IConstValueIterator<const char*>> values(set.GetValues());
    // Names and values come from two separate iterators moved in step. Only the names are tested
    // for the end, so both must have the same length and order. A name that occurred twice would
    // keep its last value.
    for (names->GoToFirst(), values->GoToFirst(); !names->IsEnd(); names->GoToNext(), values->GoToNext())
        pairs[names->GetValue()] = values->GetValue();
    return pairs;
}

inline std::string Describe(const char* name, const IConstNamedAttributes& set)
{
    std::string text = std::string("+") + name;
    // Going through the map gives a fixed order whatever the order in the document: w="40" a="A"
    // on ITEM reads "+ITEM a=A w=40".
    for (const auto& [key, value] : Pairs(set))
        text += " " + key + "=" + value;
    return text;
}

class CRecordingStart : public Velto::Core::TIArgReturnCommand<bool, const IConstNamedAttributes&>
{
public:
    CRecordingStart(std::string name, std::vector<std::string>& events, std::function<bool(const IConstNamedAttributes&)> also)
        : m_name(std::move(name)), m_events(events), m_also(std::move(also))
    {
    }
    bool Execute(const IConstNamedAttributes& attributes) override
    {
        // Written before the extra callback runs, so the start is on record even when the callback
        // returns false or begins a content recording.
        m_events.push_back(Describe(m_name.c_str(), attributes));
        return m_also ? m_also(attributes) : true;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_events;
    std::function<bool(const IConstNamedAttributes&)> m_also;
};

class CRecordingEnd : public Velto::Core::TIReturnCommand<bool>
{
public:
    CRecordingEnd(std::string name, std::vector<std::string>& events) : m_name(std::move(name)), m_events(events) {}
    bool Execute() override
    {
        m_events.push_back("-" + m_name);
        return true;
    }

private:
    std::string m_name;
    // A reference to the recorder's list, shared with the start commands; the recorder must
    // outlive any call.
    std::vector<std::string>& m_events;
};

// A folder removed with everything in it at the end of the test.
class CSkinFolder
{
public:
    CSkinFolder()
    {
        std::string pattern = "/tmp/skinparser-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, so the pattern holds the real
        // name afterwards. On failure m_path stays empty and the destructor deletes nothing.
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern + "/";
    }
    ~CSkinFolder()
    {
        if (!m_path.empty())
            Velto::System::DeleteTree(m_path.c_str());
    }
    // A copy would delete the same folder a second time, possibly while the other object is still
    // using it.
    CSkinFolder(const CSkinFolder&) = delete;
    CSkinFolder& operator=(const CSkinFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& relative, const std::string& text) const
    {
        const std::string full = m_path + relative;
        const std::size_t slash = full.rfind('/');
        // Lets a relative path name subfolders, so "skins/main.xml" creates skins first.
        Velto::System::CreateFolderTree(full.substr(0, slash).c_str());
        // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of
        // this statement, so the file is complete before its path is returned.
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }

private:
    std::string m_path;
};

struct CRecorder
{
    // Declared before the parser, which is given its address and so must be destroyed first.
    CMemMessageLog log;
    CSkinParser parser{&log};
    std::vector<std::string> events;

    void Record(std::initializer_list<const char*> names)
    {
        // The null callback becomes an empty std::function, for which the start command returns
        // true.
        for (const char* name : names)
            Record(name, nullptr);
    }
    void Record(const char* name, std::function<bool(const IConstNamedAttributes&)> also)
    {
        parser.SetElementStartHandler(name, new CRecordingStart(name, events, std::move(also)));
        parser.SetElementEndHandler(name, new CRecordingEnd(name, events));
    }

    // "E:text", "W:text", "I:text" for every message, Info ones only when asked.
    std::vector<std::string> Messages(bool withInfo = false) const
    {
        std::vector<std::string> messages;
        for (int i = 0; i < log.GetEntryCount(); ++i)
        {
            const auto* entry = log.GetEntry(i);
            if (entry->GetSeverity() == 2 && !withInfo)
                continue;
            const char* kind = entry->GetSeverity() == 0 ? "E:" : entry->GetSeverity() == 1 ? "W:" : "I:";
            messages.push_back(std::string(kind) + entry->GetText());
        }
        return messages;
    }
};

// Replaces every "@DIR@" by the folder.
inline std::string WithFolder(std::string text, const std::string& folder)
{
    // The search resumes after the inserted folder, so a marker inside the folder's own name could
    // not make it loop; 5 is the length of "@DIR@".
    for (std::size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at + folder.size()))
        text.replace(at, 5, folder);
    return text;
}

} // namespace SkinParserTest
