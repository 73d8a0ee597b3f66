// The preferences store's file reader: one domain file, read key by key through the store and then by the
// editor's preferences, which load every preference and repair what they find, with a small stack. Reads
// agree with the file's JSON; every preference loads inside its range; the keys the preferences do not own
// stay as they were, and a damaged file survives byte for byte beside the new one; a second load finds
// nothing to repair and writes nothing. Each input is tried as the maker-wide domain's file and as the
// product's own.
#include "platform/files/JsonDocument.h"
#include "platform/prefs/PrefsDomainFile.h"
#include "platform/prefs/ZYLPrefs.h"
#include "support/FuzzSupport.h"
#include "ui/menus/KivUserPrefs.h"

#include <cstring>
#include <set>

namespace
{
using json = nlohmann::json;
using juce::KivUserPrefs;

/** The keys the editor's preferences keep in a domain. */
std::set<std::string> keysOf(const KivUserPrefs& prefs, bool product)
{
    std::set<std::string> keys;
    for (const auto& [which, pref] : prefs.mPrefMap)
    {
        const bool ownDomain = which == KivUserPrefs::Prefs::AlwaysOpenAdvPane || which == KivUserPrefs::Prefs::UIScale;
        if (ownDomain == product)
            keys.insert(pref->getKey());
    }
    return keys;
}

void checkRanges(const KivUserPrefs& prefs)
{
    FUZZ_CHECK(int(prefs.mAlwaysOpenAdvPane.value()) <= 1);
    FUZZ_CHECK(int(prefs.mDarkMode.value()) >= 0 && int(prefs.mDarkMode.value()) <= 2);
    FUZZ_CHECK(int(prefs.mMetering.value()) <= 1);
    FUZZ_CHECK(int(prefs.mDoubleClickKeyEntry.value()) >= 0 && int(prefs.mDoubleClickKeyEntry.value()) <= 1);
    FUZZ_CHECK(int(prefs.mGPUAcceleration.value()) >= 0 && int(prefs.mGPUAcceleration.value()) <= 1);
    FUZZ_CHECK(int(prefs.mScrolling.value()) <= 1);
    FUZZ_CHECK(int(prefs.mTooltips.value()) <= 1);
    FUZZ_CHECK(int(prefs.mGranularity.value()) >= 0 && int(prefs.mGranularity.value()) <= 1);
    FUZZ_CHECK(int(prefs.mHoverMarkers.value()) <= 1);
    FUZZ_CHECK(!prefs.mLanguage.getStringValue().empty());
}

/** The first keys of the file read through the store agree with what the file's JSON holds. */
void checkReads(const std::string& applicationId, const json& document)
{
    const ZYLPrefs domain(applicationId.size() > std::strlen("com.vantrelle") ? "0717" : "");
    int count = 0;
    for (const auto& [key, value] : document.items())
    {
        if (++count > 4)
            break;
        ZYLPrefs::PrefType text(key, domain);
        const std::string read = text;
        FUZZ_CHECK(text.found() == value.is_string());
        if (value.is_string())
            FUZZ_CHECK(read == value.get<std::string>());
        ZYLPrefs::PrefType number(key, domain);
        (void)int(number);
        if (number.found())
            FUZZ_CHECK(value.is_number());
    }
}

void readPrefs(const std::string& bytes, bool product)
{
    const auto folder = std::filesystem::path(PrefsDomainFile::folder());
    fuzz::resetFolder(folder);
    const std::string applicationId = product ? "com.vantrelle.0717" : "com.vantrelle";
    const auto path = std::filesystem::path(PrefsDomainFile::pathFor(applicationId));
    fuzz::writeFile(path, bytes.data(), bytes.size());

    // Text nested deeper than the store reads is damaged to it, like text that is not JSON.
    const auto original = files::parseJson(bytes);
    const bool damaged = !original.is_object() || bytes.size() > PrefsDomainFile::maxFileBytes;
    if (!damaged)
        checkReads(applicationId, original);

    const KivUserPrefs prefs;
    checkRanges(prefs);

    const auto now = json::parse(fuzz::readFile(path), nullptr, false);
    FUZZ_CHECK(now.is_object());
    const auto owned = keysOf(prefs, product);
    for (const auto& key : owned)
        FUZZ_CHECK(now.contains(key));
    if (damaged)
    {
        FUZZ_CHECK(fuzz::readFile(path.string() + PrefsDomainFile::damagedSuffix) == bytes);
    }
    else
    {
        for (const auto& [key, value] : original.items())
            if (owned.count(key) == 0)
                FUZZ_CHECK(now.contains(key) && now.at(key) == value);
    }

    const auto afterFirst = fuzz::readFile(path);
    const KivUserPrefs again;
    FUZZ_CHECK(fuzz::readFile(path) == afterFirst);
    for (const auto& [which, pref] : prefs.mPrefMap)
        FUZZ_CHECK(again.mPrefMap.at(which)->getStringValue() == pref->getStringValue());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool product : {false, true})
        readPrefs(bytes, product);
    return 0;
}
