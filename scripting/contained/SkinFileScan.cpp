#include "scripting/contained/SkinFileScan.h"

#include <fcntl.h>
#include <unistd.h>

namespace Velto::Containment
{

bool SkinFileNames(const std::string& path, std::initializer_list<std::string_view> texts)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    std::string text(kSkinScanBytes, '\0');
    std::size_t got = 0;
    while (got < text.size())
    {
        const ssize_t read = ::read(file, text.data() + got, text.size() - got);
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    ::close(file);
    text.resize(got);
    for (const std::string_view wanted : texts)
        if (text.find(wanted) != std::string::npos)
            return true;
    return false;
}

} // namespace Velto::Containment
