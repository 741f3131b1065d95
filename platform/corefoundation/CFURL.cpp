/*
 * Builds file URLs from POSIX paths and turns them back into paths or percent-escaped text.
 * Creation does the normalizing: the path is made absolute and loses its trailing slashes, so the
 * readers use the stored path as it is and take the directory property from the object's flag.
 * Escaping and unescaping work byte by byte. The functions that create or copy hand the caller a
 * new reference, or null on failure.
 */
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/corefoundation/CFRuntime.h"

namespace
{

// getcwd reports ERANGE when the buffer is too small, so the buffer doubles from 256 bytes up to 1
// MiB before the search gives up; another error ends it at once. `folder` is written only on
// success.
bool CurrentFolder(std::string& folder)
{
    std::vector<char> buffer(256);
    while (buffer.size() <= (1u << 20))
    {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
        {
            folder = buffer.data();
            return true;
        }
        if (errno != ERANGE)
        {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    return false;
}

} // namespace

extern "C"
{

    CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                           Boolean isDirectory)
    {
        if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle || filePath->utf8.empty())
        {
            return nullptr;
        }
        std::string path = filePath->utf8;
        // A path with an embedded NUL would be cut short by whatever reads it as a C string, so it
        // is refused.
        if (path.find('\0') != std::string::npos)
        {
            return nullptr;
        }
        if (path[0] != '/')
        {
            std::string folder;
            if (!CurrentFolder(folder))
            {
                return nullptr;
            }
            // When the current folder is the root it already ends in '/', and a second one would
            // give "//name".
            if (folder.back() != '/')
            {
                folder += '/';
            }
            path = folder + path;
        }
        // The file-system representation carries no trailing '/', as on the Mac.
        while (path.size() > 1 && path.back() == '/')
        {
            path.pop_back();
        }
        // The directory flag comes from the caller alone; neither the disk nor a trailing '/' in
        // the text is consulted.
        return new CFURLObject(std::move(path), isDirectory != 0);
    }

    Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, std::uint8_t* buffer, CFIndex maxBufLen)
    {
        // The terminator needs room too: a path of 4 bytes takes a buffer of at least 5. The sign
        // is tested before the cast, which would turn a negative length into a huge one.
        if (url == nullptr || buffer == nullptr || maxBufLen <= 0 ||
            static_cast<std::size_t>(maxBufLen) <= url->path.size())
        {
            return false;
        }
        std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
        return true;
    }

    Boolean CFURLHasDirectoryPath(CFURLRef url)
    {
        return url != nullptr && url->isDirectory;
    }

    CFStringRef CFURLCopyPath(CFURLRef url)
    {
        if (url == nullptr)
        {
            return nullptr;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string escaped;
        for (const char c : url->path)
        {
            // std::isalnum is defined only for values of unsigned char (and EOF), so a negative
            // char must be converted first.
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) != 0 || std::strchr("/-._~", c) != nullptr)
            {
                escaped += c;
            }
            else
            {
                // The high half of the byte comes first: a space, 0x20, becomes "%20".
                escaped += '%';
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 0xF];
            }
        }
        // The stored path ends in '/' only for the root, so the directory "/tmp" gives "/tmp/"
        // while "/" stays "/".
        if (url->isDirectory && (escaped.empty() || escaped.back() != '/'))
        {
            escaped += '/';
        }
        return CFStringCreateWithCString(nullptr, escaped.c_str(), kCFStringEncodingUTF8);
    }

    CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                           CFStringRef charactersToLeaveEscaped)
    {
        const char* text = originalString != nullptr ? CFStringGetCStringPtr(originalString, kCFStringEncodingUTF8)
                                                     : nullptr;
        if (text == nullptr)
        {
            return nullptr;
        }
        const char* keep = charactersToLeaveEscaped != nullptr
                               ? CFStringGetCStringPtr(charactersToLeaveEscaped, kCFStringEncodingUTF8)
                               : nullptr;
        auto digit = [](char c) -> int
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        std::string decoded;
        for (std::size_t i = 0; text[i] != '\0'; ++i)
        {
            if (text[i] != '%')
            {
                decoded += text[i];
                continue;
            }
            // The second digit is looked at only after a valid first one, so a text ending in "%"
            // or "%4" is refused without reading past its terminator.
            const int high = text[i + 1] != '\0' ? digit(text[i + 1]) : -1;
            const int low = high >= 0 && text[i + 2] != '\0' ? digit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
            {
                return nullptr;
            }
            // For "%2F" this is 2 * 16 + 15 = 47, the '/'.
            const char c = static_cast<char>(high * 16 + low);
            // strchr also finds the terminator of `keep`, so a zero byte has to be ruled out
            // first.
            if (keep != nullptr && c != '\0' && std::strchr(keep, c) != nullptr)
            {
                // A kept escape is copied as it was written, so the case of its hex digits
                // survives.
                decoded.append(text + i, 3);
            }
            else
            {
                decoded += c;
            }
            // Steps over the two digits, and the loop's own step over the '%'. Decoded text is not
            // scanned again: "%2541" gives "%41", not "A".
            i += 2;
        }
        return CFStringCreateWithCString(nullptr, decoded.c_str(), kCFStringEncodingUTF8);
    }

} // extern "C"
