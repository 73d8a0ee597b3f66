// The machine facts of the diagnostics report on Linux, read from the system's own files: processor
// name and core count from /proc/cpuinfo, maker and model from /sys/class/dmi/id, the kernel release
// from uname. "unknown" stands wherever the system does not tell.
#pragma once

#include <string>

namespace machine
{

/** The text reported for a fact the system does not give. */
inline constexpr const char* unknownText = "unknown";

/** The files are read below `root` ("/" on a real system; tests point it at fixture folders). */
struct MachineFacts
{
    /** The first "model name" of /proc/cpuinfo. */
    std::string processor;
    /** The number of distinct (physical id, core id) pairs of /proc/cpuinfo, else the number of
        processors online. */
    int cores = 0;
    /** "sys_vendor" and "product_name" of /sys/class/dmi/id, joined by a blank. */
    std::string model;
    /** "Linux " and the kernel release. */
    std::string os;
};

/** Reads every fact. Never throws; missing or unreadable files, and anything but a regular file in
    their place, give unknownText (cores: the processors online). */
MachineFacts readMachineFacts(const std::string& root = "/");

} // namespace machine
