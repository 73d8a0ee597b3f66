// The file behind one preferences domain: location, reading and the locked replace step.
#include "platform/prefs/PrefsDomainFile.h"

#include "platform/files/FileLock.h"
#include "platform/files/JsonDocument.h"
#include "platform/files/WholeFile.h"
#include "platform/support/SupportFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace PrefsDomainFile
{
namespace
{

/** Moves a damaged file to "<file>.damaged", or the first free "<file>.damaged.N", never replacing
    an earlier copy. False when it cannot be moved. */
bool setAside(const std::string& path)
{
    for (int n = 0; n < 1000; ++n)
    {
        auto target = path + damagedSuffix;
        if (n > 0)
            target += '.' + std::to_string(n);
        // The kernel tests for the target and renames in one step, so no other process can create
        // the name in between and have its copy overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean that the no-replace rename is not supported here, which the link
        // below works around. Other errors, such as a missing permission, would be the same for
        // the next name, so the loop ends.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a hard link fails just the same when the
        // name is taken.
        if (::link(path.c_str(), target.c_str()) == 0)
            return ::unlink(path.c_str()) == 0;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

/** Parses a domain file: an object, or a discarded value for anything else (nesting too deep
    included). */
nlohmann::json parseObject(const std::string& bytes)
{
    // Valid JSON of another kind, such as [1] or 42, also becomes the discarded value, so callers
    // need only one test for damage.
    auto parsed = files::parseJson(bytes);
    if (!parsed.is_object())
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return parsed;
}

} // namespace

std::string folder()
{
    // A relative XDG_CONFIG_HOME is ignored, as it would make the folder depend on the working
    // directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/" + support::makerFolderName;
    const auto home = support::homeFolder();
    return home.empty() ? std::string() : home + "/.config/" + support::makerFolderName;
}

std::string pathFor(const std::string& applicationId)
{
    // An unknown folder must stay an empty path: joined regardless, it would name a file in the
    // root folder.
    const auto base = folder();
    return base.empty() ? std::string() : base + "/" + applicationId + ".json";
}

nlohmann::json read(const std::string& applicationId)
{
    const auto path = pathFor(applicationId);
    if (path.empty())
        return nlohmann::json::object();
    const auto file = files::readAll(juce::File(path), maxFileBytes);
    // Missing, unreadable and oversized files all read as an empty domain. Reading leaves a
    // damaged file where it is; only write, which holds the lock, moves it.
    if (file.status != files::ReadStatus::read)
        return nlohmann::json::object();
    auto parsed = parseObject(file.bytes);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

files::WriteResult write(const std::string& applicationId, const std::string& key,
                         const nlohmann::json& value) noexcept
{
    // The function is noexcept, so an exception from a string, the JSON library or a file helper
    // would end the process if it got past the handlers below.
    try
    {
        const auto base = folder();
        if (base.empty())
            return {false, "The preferences have no folder: neither XDG_CONFIG_HOME nor a home folder is known"};
        // The folder has to exist before the lock is taken, because the lock file lies in it.
        if (auto made = files::makeFolders(base); !made.ok)
            return made;
        const auto fileName = applicationId + ".json";
        const auto path = base + "/" + fileName;

        // Held until the function returns, so it spans the read, the change and the replacement.
        // Stale temporaries are removed only after it is taken, when no other writer that honours
        // the lock can be in the middle of using one.
        const files::ExclusiveFileLock lock(path);
        if (!lock.locked())
            return {false, lock.message()};
        files::removeStaleTemporaries(base, fileName);

        auto document = nlohmann::json::object();
        const auto current = files::readAll(juce::File(path), maxFileBytes);
        switch (current.status)
        {
        case files::ReadStatus::missing:
            break;
        // Going on with an empty document here would replace a file that may be intact with one
        // that holds a single key.
        case files::ReadStatus::unreadable:
            return {false, "The file " + current.message};
        case files::ReadStatus::tooLarge:
            if (!setAside(path))
                return {false, "Cannot set the damaged file " + path + " aside: " + std::strerror(errno)};
            break;
        case files::ReadStatus::read:
            // A good file supplies the other keys. A damaged one is moved away first, and the
            // document stays empty, so the new file starts with just the key being set.
            if (auto parsed = parseObject(current.bytes); !parsed.is_discarded())
                document = std::move(parsed);
            else if (!setAside(path))
                return {false, "Cannot set the damaged file " + path + " aside: " + std::strerror(errno)};
            break;
        }

        document[key] = value;
        const auto text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        // The same limit applies to reading, so a larger file would count as damaged at the next
        // access. The final newline is included, and exactly 1048576 bytes still pass.
        if (text.size() > maxFileBytes)
            return {false, "The file " + path + " would grow past " + std::to_string(maxFileBytes) + " bytes"};
        const auto replaced = files::replaceAtomically(juce::File(path), text);
        if (replaced.failed())
            return {false, replaced.getErrorMessage().toStdString()};
        return {true, {}};
    }
    catch (const std::exception& e)
    {
        return {false, "Cannot write the preferences of " + applicationId + ": " + e.what()};
    }
    catch (...)
    {
        return {false, "Cannot write the preferences of " + applicationId};
    }
}

} // namespace PrefsDomainFile
