// The wisdom files: where they live, their names, and reading and replacing them.
#include "platform/accelerate/FftWisdom.h"

#include "platform/NeverDestroyed.h"
#include "platform/files/RegularFile.h"

#include <fftw3.h>

#include <cstdlib>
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
        // A '-' in the text takes the same branch as any other separator, so it merges with its
        // neighbours and never starts the name: "a (b) - c" gives "a-b-c".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '-')
            out += '-';
        // Each pass adds at most one character, so stopping here keeps the result within limit.
        if (out.size() >= limit)
            break;
    }
    // A separator can be last when the text ends in one or the limit cuts just after it.
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? std::string("unknown") : out;
}

// The processor's model name from /proc/cpuinfo.
std::string processorName()
{
    std::istringstream cpuinfo(files::readWholeFile("/proc/cpuinfo").bytes);
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0)
        {
            const auto colon = line.find(':');
            // The blank after the colon may stay, since fileNamePart drops leading separators.
            if (colon != std::string::npos)
                return line.substr(colon + 1);
        }
    return "unknown";
}

} // namespace

std::string fftWisdomFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // An empty or relative value fails this test and falls through to HOME.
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
    // Never destroyed: the measurement beside the audio may still save wisdom while the exit
    // handlers run.
    static const NeverDestroyed<std::string> machine{fileNamePart(processorName(), 80)};
    // The double and float libraries each carry their own version string, so each file is named by
    // the library whose plans it holds.
    const std::string version = fileNamePart(doublePrecision ? fftw_version : fftwf_version, 60);
    return folder + "/" + version + "_" + machine.get() + (doublePrecision ? "_double" : "_float") +
           ".wisdom";
}

std::string fftSettledPlansFile(bool doublePrecision)
{
    std::string file = fftWisdomFile(doublePrecision);
    const std::string suffix = ".wisdom";
    if (file.empty())
        return file;
    // Relies on fftWisdomFile ending every non-empty path in this suffix: "x_float.wisdom" becomes
    // "x_float.settled". Change both together.
    return file.substr(0, file.size() - suffix.size()) + ".settled";
}

bool readWisdomText(const std::string& path, std::string& text)
{
    auto read = files::readWholeFile(path);
    // On failure the caller's text keeps its earlier content.
    if (read.status != files::ReadStatus::read)
        return false;
    text = std::move(read.bytes);
    return true;
}

bool writeWisdomTextAtomically(const std::string& path, const std::string& text)
{
    return files::writeWholeFileAtomically(path, text).ok;
}

} // namespace accel
