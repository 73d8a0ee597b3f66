// Machine facts from /proc/cpuinfo, /sys/class/dmi/id and uname.
#include "platform/system/MachineFacts.h"

#include "platform/files/RegularFile.h"

#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

namespace machine
{
namespace
{

// Returns an empty string both for empty text and for text made only of blanks, so callers can
// test empty() to learn that a fact is missing.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // Both ends are inclusive, hence the + 1: for " AB" followed by a newline, first is 1 and last
    // is 2, so 2 characters are kept.
    return text.substr(first, last - first + 1);
}

/** The first line of a small text file, trimmed; empty when it cannot be read. */
std::string firstLineOf(const std::string& path)
{
    std::istringstream in(files::readWholeFile(path).bytes);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    return trimmed(line);
}

struct CpuInfo
{
    std::string modelName;
    int cores = 0; ///< 0 when any processor lacks its physical id or core id
};

/** Reads /proc/cpuinfo: blocks of "key<tabs>: value" lines, one block per logical processor. */
CpuInfo readCpuInfo(const std::string& path)
{
    CpuInfo info;
    std::istringstream in(files::readWholeFile(path).bytes);
    std::set<std::pair<std::string, std::string>> pairs;
    std::string physicalId, coreId;
    bool inBlock = false, complete = true;
    // Closes one processor's block. Outside a block it does nothing, so a blank line followed by
    // the next "processor" line counts once. The ids are cleared so that a block lacking them
    // cannot inherit its predecessor's.
    const auto endBlock = [&] {
        if (!inBlock)
            return;
        if (physicalId.empty() || coreId.empty())
            complete = false;
        else
            pairs.emplace(physicalId, coreId);
        physicalId.clear();
        coreId.clear();
        inBlock = false;
    };
    std::string line;
    while (std::getline(in, line))
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
        {
            if (trimmed(line).empty())
                endBlock();
            continue;
        }
        const auto key = trimmed(line.substr(0, colon));
        const auto value = trimmed(line.substr(colon + 1));
        if (key == "processor")
        {
            endBlock();
            inBlock = true;
        }
        else if (key == "model name" && info.modelName.empty())
            info.modelName = value;
        else if (key == "physical id")
            physicalId = value;
        else if (key == "core id")
            coreId = value;
    }
    // The last block may end with the file instead of a blank line.
    endBlock();
    // Logical processors of one core share a pair: 8 blocks on 4 cores leave 4 pairs. A single
    // incomplete block leaves cores at 0, since a partial count would mislead.
    if (complete)
        info.cores = int(pairs.size());
    return info;
}

} // namespace

MachineFacts readMachineFacts(const std::string& root)
{
    // The empty test comes first because back() needs a character. An empty root becomes "/", and
    // "/tmp/x" becomes "/tmp/x/".
    const auto base = root.empty() || root.back() != '/' ? root + "/" : root;
    MachineFacts facts;

    const auto cpu = readCpuInfo(base + "proc/cpuinfo");
    facts.processor = cpu.modelName.empty() ? unknownText : cpu.modelName;
    // The fallback counts logical processors, so it can exceed the number of physical cores.
    facts.cores = cpu.cores > 0 ? cpu.cores : int(::sysconf(_SC_NPROCESSORS_ONLN));

    const auto vendor = firstLineOf(base + "sys/class/dmi/id/sys_vendor");
    const auto product = firstLineOf(base + "sys/class/dmi/id/product_name");
    // One missing half is tolerated: trimming removes the joining blank, so an empty vendor with
    // product "X1" gives "X1".
    if (vendor.empty() && product.empty())
        facts.model = unknownText;
    else
        facts.model = trimmed(vendor + " " + product);

    utsname names{};
    facts.os = ::uname(&names) == 0 ? std::string("Linux ") + names.release : std::string(unknownText);
    return facts;
}

} // namespace machine
