// ZYLPrefs: typed reads and writes of one key over the domain files.
#include "platform/prefs/ZYLPrefs.h"

#include "platform/prefs/PrefsDomainFile.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr const char* makerDomain = "com.vantrelle";

/** The value under a key of a domain, or null when the domain or the key is absent. */
nlohmann::json lookUp(const std::string& applicationId, const std::string& key)
{
    // Any exception, for instance from a failed allocation, turns into null, which both conversion
    // operators of PrefType report as not found.
    try
    {
        const auto domain = PrefsDomainFile::read(applicationId);
        const auto found = domain.find(key);
        return found == domain.end() ? nlohmann::json() : *found;
    }
    catch (...)
    {
        return {};
    }
}

/** A stored number as a 32-bit integer: the converted value and whether it converts exactly. */
std::pair<int, bool> toInt(const nlohmann::json& number)
{
    // A double represents every 32-bit integer exactly, so comparing against these limits and
    // casting them back loses nothing.
    constexpr auto lowest = double(std::numeric_limits<std::int32_t>::min());
    constexpr auto highest = double(std::numeric_limits<std::int32_t>::max());
    // Has to come before the signed test, because is_number_integer is true for unsigned values
    // too, and one above the 64-bit signed range would turn negative there. A stored 3000000000
    // ends here as 2147483647, not exact.
    if (number.is_number_unsigned())
    {
        const auto v = number.get<std::uint64_t>();
        return v <= std::uint64_t(highest) ? std::pair{int(v), true} : std::pair{int(highest), false};
    }
    if (number.is_number_integer())
    {
        const auto v = number.get<std::int64_t>();
        if (v < std::int64_t(lowest))
            return {int(lowest), false};
        if (v > std::int64_t(highest))
            return {int(highest), false};
        return {int(v), true};
    }
    const auto v = number.get<double>();
    // Written as a negation so that NaN is caught as well. Both range checks must precede the cast
    // to int, which is undefined for a value out of range.
    if (!(v >= lowest))
        return {int(lowest), false};
    if (v > highest)
        return {int(highest), false};
    // 120.0 gives 120 and exact, 120.5 gives 120 and not exact, and -0.5 gives 0 and not exact.
    const auto whole = std::trunc(v);
    return {int(whole), whole == v};
}
} // namespace

ZYLPrefs::ZYLPrefs(std::string suffix)
    : mApplicationId(suffix.empty() ? std::string(makerDomain) : std::string(makerDomain) + "." + suffix)
{
}

// Copies the application id, so the object stays valid after the ZYLPrefs it was made from is
// gone.
ZYLPrefs::PrefType::PrefType(std::string key, const ZYLPrefs& prefs)
    : mKey(std::move(key)), mApplicationId(prefs.applicationId())
{
}

ZYLPrefs::PrefType::operator int()
{
    const auto value = lookUp(mApplicationId, mKey);
    // Cleared before the early return, so that a success from an earlier access does not linger
    // when the value is no number.
    mFound = false;
    if (!value.is_number())
        return 0;
    const auto [converted, exact] = toInt(value);
    mFound = exact;
    return converted;
}

ZYLPrefs::PrefType::operator std::string()
{
    const auto value = lookUp(mApplicationId, mKey);
    mFound = value.is_string();
    return mFound ? value.get<std::string>() : std::string();
}

std::string ZYLPrefs::PrefType::filePath() const
{
    return PrefsDomainFile::pathFor(mApplicationId);
}

ZYLPrefs::PrefType& ZYLPrefs::PrefType::operator=(int value)
{
    // The message is empty after a successful write, so this assignment also clears the reason
    // left by an earlier failure.
    mWriteFailure = PrefsDomainFile::write(mApplicationId, mKey, value).message;
    mFound = true;
    return *this;
}

ZYLPrefs::PrefType& ZYLPrefs::PrefType::operator=(std::string value)
{
    try
    {
        mWriteFailure = PrefsDomainFile::write(mApplicationId, mKey, nlohmann::json(std::move(value))).message;
    }
    catch (...)
    {
        // Making the value can only fail for want of memory.
        mWriteFailure = "Cannot write the preferences of " + mApplicationId + ": out of memory";
    }
    mFound = true;
    return *this;
}
