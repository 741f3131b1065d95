/*
 * Searches the head of a file as raw text, with no XML parsing, so a match inside a comment counts
 * too. Both public functions read the file anew on each call, and a file that cannot be opened is
 * treated as empty text. Sizes are taken only from the text between the tag's name and the next
 * '>'.
 */
#include "scripting/contained/SkinFileScan.h"

#include <fcntl.h>
#include <unistd.h>

namespace Velto::Containment
{

namespace
{

// The file's first kSkinScanBytes, or nothing.
std::string ReadHead(const std::string& path)
{
    // O_NONBLOCK lets the open of a pipe with no writer return at once, and keeps the reads from
    // waiting.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return std::string();
    std::string text(kSkinScanBytes, '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full; an
    // end or an error keeps what came before.
    while (got < text.size())
    {
        const ssize_t read = ::read(file, text.data() + got, text.size() - got);
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    ::close(file);
    text.resize(got);
    return text;
}

// The attribute's value in the tag's text when it is a plain whole number up to 65535, else 0.
unsigned NumberAttribute(std::string_view tag, std::string_view name)
{
    // A name inside a longer one is passed over: in `data-width="5"` a '-' stands before "width".
    // The first whole match decides the result.
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1))
    {
        // A whole name: space before it, `="` after it.
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r'))
            continue;
        std::size_t value = at + name.size();
        if (tag.substr(value, 2) != "=\"")
            continue;
        value += 2;
        unsigned number = 0;
        std::size_t digits = 0;
        // Six digits are enough to exceed 65535 and cannot overflow. "1234567" stops before the 7
        // and "12.5" at the dot; neither stop is a quote, so both give 0.
        while (value + digits < tag.size() && tag[value + digits] >= '0' && tag[value + digits] <= '9' && digits < 6)
            number = number * 10 + static_cast<unsigned>(tag[value + digits++] - '0');
        return digits > 0 && value + digits < tag.size() && tag[value + digits] == '"' && number <= 65535 ? number : 0;
    }
    return 0;
}

} // namespace

bool SkinFileNames(const std::string& path, std::initializer_list<std::string_view> texts)
{
    const std::string text = ReadHead(path);
    for (const std::string_view wanted : texts)
        if (text.find(wanted) != std::string::npos)
            return true;
    return false;
}

bool SkinFileFirstTagSize(const std::string& path, std::string_view tag, unsigned& width, unsigned& height)
{
    width = 0;
    height = 0;
    const std::string text = ReadHead(path);
    const std::size_t at = text.find(tag);
    if (at == std::string::npos)
        return false;
    const std::size_t end = text.find('>', at);
    // The view points into `text`, which must outlive it. A tag cut off by the scan limit runs to
    // the end of what was read.
    const std::string_view attributes =
        std::string_view(text).substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size());
    width = NumberAttribute(attributes, "width");
    height = NumberAttribute(attributes, "height");
    return true;
}

} // namespace Velto::Containment
