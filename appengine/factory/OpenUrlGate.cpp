#include "appengine/factory/OpenUrlGate.h"

#include "appengine/factory/OpenUrlFunctionWrapperCommand.h"
#include "audio/plugin/HostingMessageLog.h"
#include "gui/UserInput.h"
#include "platform/cocoa/OpenCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Velto::AppEngine
{

namespace
{

// Kinds of files desktops run by their name rather than show (a launcher, a Windows program through
// a compatibility layer, a Java archive, a self-contained application).
constexpr const char* kLaunchedByName[] = {".desktop", ".exe", ".msi",      ".bat", ".cmd",
                                           ".com",     ".jar", ".appimage", ".run"};

// A desktop reads a desktop entry whole, and its first group may follow any number of comment and
// blank lines. A file that is nothing but such lines this far is no document a skin's user opens,
// and it is taken for an entry rather than read on without end.
constexpr std::size_t kMaxLeadingCommentBytes = std::size_t{1} << 20;
// What is read at a time.
constexpr std::size_t kReadBytes = 4096;

// An item as a log line shows it: bounded, control characters replaced.
constexpr std::size_t kLoggedItemBytes = 200;

bool EndsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != suffix[i])
            return false;
    return true;
}

bool HasLaunchedName(const std::string& path)
{
    for (const char* suffix : kLaunchedByName)
        if (EndsWithIgnoringCase(path, suffix))
            return true;
    return false;
}

bool HasControlCharacter(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

bool StartsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool IsLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Whether the line opens the group of a desktop entry, as the desktops' readers take it: spaces
// around it passed over, the group's old name too.
bool IsDesktopEntryHeader(std::string line)
{
    while (!line.empty() && IsLineSpace(line.back()))
        line.pop_back();
    return line == "[Desktop Entry]" || line == "[KDE Desktop Entry]";
}

// Reads a file as a desktop reads a desktop entry, whole, up to its first line that is neither a
// comment nor blank: the entry's group header comes there, however far into the file. A file that
// names the group among its first bytes is taken for an entry too, as a desktop that guesses a
// file's kind from its start may.
class CDesktopEntrySniffer
{
public:
    // False once the answer is known.
    bool Feed(const char* bytes, std::size_t count)
    {
        if (m_start.size() < kReadBytes)
            m_start.append(bytes, std::min(count, kReadBytes - m_start.size()));
        for (std::size_t i = 0; i < count && !m_decided; ++i)
            Take(bytes[i]);
        m_read += count;
        if (!m_decided && m_read >= kMaxLeadingCommentBytes)
            Decide(m_state != EState::kLine || IsDesktopEntryHeader(m_line));
        return !m_decided;
    }

    bool IsEntry()
    {
        if (!m_decided)
            Decide(m_state == EState::kLine && IsDesktopEntryHeader(m_line));
        return m_entry || m_start.find("[Desktop Entry]") != std::string::npos ||
               m_start.find("[KDE Desktop Entry]") != std::string::npos;
    }

private:
    enum class EState
    {
        kLineStart, // only spaces so far on this line
        kComment,
        kLine, // the first line that is no comment; what it holds from its first character
    };

    // The header and the spaces after it, at most.
    static constexpr std::size_t kLongestHeaderLine = 64;

    void Take(char c)
    {
        // The mark of UTF-8 text may come first.
        static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
        const std::size_t position = m_position++;
        if (position < 3 && m_marked == position && static_cast<unsigned char>(c) == kByteOrderMark[position])
        {
            ++m_marked;
            return;
        }
        switch (m_state)
        {
        case EState::kLineStart:
            if (c == '#')
                m_state = EState::kComment;
            else if (!IsLineSpace(c) && c != '\n')
            {
                m_state = EState::kLine;
                m_line += c;
            }
            return;
        case EState::kComment:
            if (c == '\n')
                m_state = EState::kLineStart;
            return;
        case EState::kLine:
            if (c == '\n')
                Decide(IsDesktopEntryHeader(m_line));
            else if (m_line.size() < kLongestHeaderLine)
                m_line += c;
            else if (!IsLineSpace(c))
                Decide(false);
            return;
        }
    }

    void Decide(bool entry)
    {
        m_entry = entry;
        m_decided = true;
    }

    EState m_state = EState::kLineStart;
    std::string m_line;
    std::string m_start; // the first bytes
    std::size_t m_read = 0;
    std::size_t m_position = 0;
    std::size_t m_marked = 0; // bytes of the mark seen at the start
    bool m_decided = false;
    bool m_entry = false;
};

bool HoldsDesktopEntry(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    std::array<char, kReadBytes> bytes{};
    CDesktopEntrySniffer sniffer;
    for (;;)
    {
        const ssize_t got = ::read(descriptor, bytes.data(), bytes.size());
        if (got <= 0 || !sniffer.Feed(bytes.data(), static_cast<std::size_t>(got)))
            break;
    }
    ::close(descriptor);
    return sniffer.IsEntry();
}

// What the opener may be given for the local item: nothing but a folder or a file it shows.
EOpenRefusal CheckLocalItem(const std::vector<std::string>& candidates)
{
    bool found = false;
    for (const std::string& path : candidates)
    {
        struct stat status = {};
        if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
        {
            found = true;
            continue;
        }
        // Devices, pipes and sockets are nothing to show.
        if (!S_ISREG(status.st_mode))
            continue;
        if (IsLaunchableFile(path))
            return EOpenRefusal::kLaunchable;
        found = true;
    }
    return found ? EOpenRefusal::kNone : EOpenRefusal::kNotAccepted;
}

std::string Quoted(const std::string& item)
{
    std::string shown;
    for (const char c : item)
    {
        if (shown.size() >= kLoggedItemBytes)
        {
            // Not in the middle of a character.
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
                shown.pop_back();
            if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80) != 0)
                shown.pop_back();
            shown += "...";
            break;
        }
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return "\"" + shown + "\"";
}

const char* ReasonOf(EOpenRefusal refusal)
{
    switch (refusal)
    {
    case EOpenRefusal::kNotUserInput:
        return "only the user's own click or key opens an item, not a timer, a model change or an event of "
               "the skin";
    case EOpenRefusal::kNotAccepted:
        return "not a web or mail address, nor an existing file or folder";
    case EOpenRefusal::kLaunchable:
        return "a program or a desktop launcher, which a skin does not start";
    case EOpenRefusal::kBusy:
        return "the desktop's opener is still busy with another item";
    case EOpenRefusal::kGestureSpent:
        return "one click or key opens one item at most, and this one has asked for one already";
    case EOpenRefusal::kNone:
        break;
    }
    return "";
}

} // namespace

std::string LocalPathOfFileAddress(const std::string& address)
{
    if (!StartsWithIgnoringCase(address, "file:"))
        return {};
    std::string rest = address.substr(5);
    if (rest.rfind("//", 0) == 0)
    {
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        const bool local = host.empty() || (host.size() == 9 && StartsWithIgnoringCase(host, "localhost"));
        if (slash == std::string::npos || !local)
            return {};
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        if (rest[i] != '%')
        {
            path += rest[i];
            continue;
        }
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low < 0)
            return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // A decoded NUL or control character names no file a user picked.
    if (HasControlCharacter(path) || path.find('\0') != std::string::npos)
        return {};
    return path;
}

bool IsLaunchableFile(const std::string& path)
{
    if (HasLaunchedName(path))
        return true;
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return true;
    // A link named as a document may lead to a launcher.
    if (char* real = ::realpath(path.c_str(), nullptr))
    {
        const bool named = HasLaunchedName(real);
        std::free(real);
        if (named)
            return true;
    }
    return HoldsDesktopEntry(path);
}

EOpenRefusal CheckOpenableItem(const std::string& item)
{
    if (item.empty() || HasControlCharacter(item))
        return EOpenRefusal::kNotAccepted;
    for (const char* scheme : {"http:", "https:", "mailto:"})
        if (StartsWithIgnoringCase(item, scheme))
            return COpenUrlFunctionWrapperCommand::IsAcceptedUrl(item.c_str()) ? EOpenRefusal::kNone
                                                                               : EOpenRefusal::kNotAccepted;
    if (StartsWithIgnoringCase(item, "file:"))
    {
        const std::string path = LocalPathOfFileAddress(item);
        if (path.empty())
            return EOpenRefusal::kNotAccepted;
        // The opener may read a query or a fragment as part of the name, or not: both must pass.
        std::vector<std::string> candidates{path};
        const std::size_t cut = path.find_first_of("?#");
        if (cut != std::string::npos)
            candidates.push_back(path.substr(0, cut));
        return CheckLocalItem(candidates);
    }
    if (item[0] == '/')
        return CheckLocalItem({item});
    return EOpenRefusal::kNotAccepted;
}

void LogOpenRefusal(COpenAsker& asker, const std::string& item, EOpenRefusal refusal)
{
    const unsigned bit = static_cast<unsigned>(refusal);
    if (bit == 0 || (asker.logged & bit) != 0)
        return;
    // Only the user's own pick finds the opener busy, and each such pick is told: it opened nothing.
    if (refusal != EOpenRefusal::kBusy)
        asker.logged |= bit;
    Audio::Plugin::ReportHostingProblem(asker.name + ": " + Quoted(item) +
                                        " is not opened: " + ReasonOf(refusal) + ".");
}

EOpenRefusal TakeUserGesture()
{
    if (!GUI::IsHandlingUserInput())
        return EOpenRefusal::kNotUserInput;
    return GUI::TakeUserGesture() ? EOpenRefusal::kNone : EOpenRefusal::kGestureSpent;
}

EOpenRefusal OpenItemOnDesktop(const std::string& item, COpenAsker& asker)
{
    const EOpenRefusal refusal = TakeUserGesture();
    if (refusal != EOpenRefusal::kNone)
    {
        LogOpenRefusal(asker, item, refusal);
        return refusal;
    }
    return StartOpenerOnItem(item, asker);
}

EOpenRefusal StartOpenerOnItem(const std::string& item, COpenAsker& asker)
{
    EOpenRefusal refusal = CheckOpenableItem(item);
    if (refusal == EOpenRefusal::kNone)
    {
        const CocoaStandIn::EOpenStart started = CocoaStandIn::StartOpenCommand(
            {item},
            [name = asker.name, shown = Quoted(item)](int status)
            {
                if (status != 0)
                    Audio::Plugin::ReportHostingProblem(name + ": the desktop's opener could not open " +
                                                        shown + " (exit status " + std::to_string(status) +
                                                        ").");
            });
        refusal = started == CocoaStandIn::EOpenStart::kStarted ? EOpenRefusal::kNone
                  : started == CocoaStandIn::EOpenStart::kBusy  ? EOpenRefusal::kBusy
                                                                : EOpenRefusal::kNotAccepted;
    }
    LogOpenRefusal(asker, item, refusal);
    return refusal;
}

} // namespace Velto::AppEngine
