// The file behind one preferences domain: where it lies, how it is read, and the locked
// read-change-replace step of every write, which sets a damaged file aside instead of losing it.
#pragma once

#include "platform/files/RegularFile.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

/** One domain's keys live in one JSON object, "<application id>.json", in the maker's folder of the
    user's configuration folder: "$XDG_CONFIG_HOME/Vantrelle/" when XDG_CONFIG_HOME is an absolute
    path, else "~/.config/Vantrelle/". The folder is looked up again on every call, so nothing is
    cached and a change of the environment takes effect at once.

    Reads take no lock: a write replaces the file with one rename, so a reader sees a whole old or
    whole new file. Writes of all processes are serialised by an advisory lock on the lock file
    "<application id>.json.lock" beside it (files::ExclusiveFileLock), each one re-reads the file
    under the lock, so that writers of different keys never lose each other's values. */
namespace PrefsDomainFile
{

/** A file larger than this is treated as damaged, as is one that is not a JSON object or nests
    deeper than files::maximumJsonNesting; a write that would make the file larger fails. */
inline constexpr std::size_t maxFileBytes = 1u << 20;

/** The suffix of the name a damaged file is moved to; later copies get ".1", ".2", ... after it. */
inline constexpr const char* damagedSuffix = ".damaged";

/** The maker's folder in the user's configuration folder (no trailing slash). */
std::string folder();

/** The path of the file that holds a domain. */
std::string pathFor(const std::string& applicationId);

/** The domain's keys and values: an empty object when the file is missing, damaged or unreadable,
    and when something else than a regular file stands in its place (a named pipe, a device, a
    folder), which is refused at once and never waited on. */
nlohmann::json read(const std::string& applicationId);

/** Sets one key of the domain to a value and puts the whole file on the disk before returning.
    A write that fails (no folder can be made, no space, no permission, the lock held elsewhere for
    longer than files::lockTimeout, anything but a regular file in the place of the file or of its
    lock file, which stays as it is) changes nothing on the disk and returns not ok, with a sentence
    that names the file, lock file or folder at fault and the cause. Texts that are not valid UTF-8
    are written with U+FFFD in place of each bad sequence. Never throws. */
files::WriteResult write(const std::string& applicationId, const std::string& key,
                         const nlohmann::json& value) noexcept;

} // namespace PrefsDomainFile
