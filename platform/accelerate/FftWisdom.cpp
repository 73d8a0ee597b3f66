// The wisdom files: where they live, their names, and reading and replacing them.
#include "platform/accelerate/FftWisdom.h"

#include <fftw3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace accel
{
namespace
{

// Letters, digits, '.' and '-' stay; every run of anything else becomes one '-'.
std::string fileNamePart(const std::string& text, std::size_t limit)
{
    std::string out;
    for (const char c : text)
    {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '-')
            out += '-';
        if (out.size() >= limit)
            break;
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? std::string("unknown") : out;
}

// The processor's model name from /proc/cpuinfo.
std::string processorName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0)
        {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(colon + 1);
        }
    return "unknown";
}

bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

std::string fftWisdomFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/Vantrelle";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/Vantrelle";
    return {};
}

std::string fftWisdomFile(bool doublePrecision)
{
    const std::string folder = fftWisdomFolder();
    if (folder.empty())
        return {};
    static const std::string machine = fileNamePart(processorName(), 80);
    const std::string version = fileNamePart(doublePrecision ? fftw_version : fftwf_version, 60);
    return folder + "/" + version + "_" + machine + (doublePrecision ? "_double" : "_float") + ".wisdom";
}

bool readWisdomText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (!file.good() && !file.eof())
        return false;
    text = contents.str();
    return true;
}

bool writeWisdomTextAtomically(const std::string& path, const std::string& text)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || !makeFolders(path.substr(0, slash)))
        return false;
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace accel
