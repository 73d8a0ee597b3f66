// KivUserPrefs: loading, repairing and storing the eleven preferences.
#include "ui/menus/KivUserPrefs.h"

#include "core/tables/KiInterfaceTables.h"
#include "platform/prefs/ZYLPrefs.h"
#include "ui/editor/GPUIsOkForZYL.h"

namespace juce
{
namespace
{
/** The domain of a scope. */
ZYLPrefs domainOf(KivUserPrefs::PrefScope scope)
{
    return ZYLPrefs(scope == KivUserPrefs::PrefScope::Product ? KivUserPrefs::productSuffix : "");
}
} // namespace

template <typename EnumType, typename StorageType>
void KivUserPrefs::Pref<EnumType, StorageType>::init(PrefScope scope, Prefs which,
                                                     std::map<Prefs, PrefBase*>& map, KivUserPrefs& owner)
{
    // The scope and owner are set before load, which needs the scope for its maker-wide lookup and
    // the owner to report a failed repair.
    mScope = scope;
    mOwner = &owner;
    const auto own = domainOf(scope);
    // The first domain is the one read, the second the one repaired; they differ only in the
    // second pass for the advanced-pane setting.
    load(own, own, which, true);
    map.emplace(which, this);
}

template <typename EnumType, typename StorageType>
void KivUserPrefs::Pref<EnumType, StorageType>::load(const ZYLPrefs& domain, const ZYLPrefs& own, Prefs which,
                                                     bool firstPass)
{
    ZYLPrefs::PrefType entry(getKey(), domain);
    const StorageType stored = entry;
    if (entry.found())
    {
        mValue = prefToValue(stored);
        // Comparing the canonical form with the stored one finds values that need repair and
        // avoids a write for good ones. A DarkMode of 7 exceeds 2, loads as Auto and is stored as
        // 2; a stored 1 comes back as 1 and nothing is written.
        const auto canonical = valueToPref(mValue);
        if (canonical != stored)
            store(own, canonical);
        return;
    }
    // Only the advanced-pane setting may also live in the maker-wide domain, where other products
    // of the maker keep it; a repair still goes to this product's domain.
    if (firstPass && which == Prefs::AlwaysOpenAdvPane && mScope == PrefScope::Product)
    {
        // Passing false ends the recursion after one step. A valid value found there is not copied
        // to the product's domain, so the next load looks it up again; if it is missing there too,
        // the default is stored in the product's domain and later loads find that.
        load(domainOf(PrefScope::Maker), own, which, false);
        return;
    }
    mValue = getDefaultValue();
    store(own, valueToPref(mValue));
}

template <typename EnumType, typename StorageType>
void KivUserPrefs::Pref<EnumType, StorageType>::store(const ZYLPrefs& own, const StorageType& stored) const
{
    ZYLPrefs::PrefType entry(getKey(), own);
    entry = stored;
    // The failure can be asked for only after the assignment, which makes the write; an empty text
    // means that it succeeded.
    if (!entry.writeFailure().empty() && mOwner != nullptr)
        mOwner->reportStoreFailure({entry.filePath(), entry.writeFailure()});
}

template <typename EnumType, typename StorageType>
void KivUserPrefs::Pref<EnumType, StorageType>::set(EnumType v)
{
    // The value changes before the write, so a receiver of storeFailed already reads the new one.
    // An out-of-range value is stored as given and replaced at the next load: a DarkMode of 5 then
    // becomes Auto.
    mValue = v;
    store(domainOf(mScope), valueToPref(v));
}

// The members of Pref are defined in this source file, so other files can link only to the
// instantiations listed here. A preference with a new pair of types needs its own line.
template class KivUserPrefs::Pref<KivUserPrefs::AlwaysOpenAdvPane, int>;
template class KivUserPrefs::Pref<KivUserPrefs::DarkMode, int>;
template class KivUserPrefs::Pref<KivLanguage::Language, std::string>;
template class KivUserPrefs::Pref<KivUserPrefs::Metering, int>;
template class KivUserPrefs::Pref<KivUserPrefs::DoubleClickKeyEntry, int>;
template class KivUserPrefs::Pref<KivUserPrefs::GPUAcceleration, int>;
template class KivUserPrefs::Pref<KivUserPrefs::Scrolling, int>;
template class KivUserPrefs::Pref<KivUserPrefs::Tooltips, int>;
template class KivUserPrefs::Pref<KivUserPrefs::Granularity, int>;
template class KivUserPrefs::Pref<int, int>;
template class KivUserPrefs::Pref<KivUserPrefs::HoverMarkers, int>;

std::string KivUserPrefs::DarkModePref::getStringForValue(int value) const
{
    switch (value)
    {
    case 0:
        return "Off";
    case 2:
        return "Auto";
    default:
        return "On";
    }
}

std::string KivUserPrefs::LanguagePref::getStringForValue(int value) const
{
    return KivLanguage::languageToStr(KivLanguage::Language(value));
}

KivLanguage::Language KivUserPrefs::LanguagePref::prefToValue(const std::string& stored) const
{
    // The match is exact, case included. A text that matches no name loads as the default, and
    // load then replaces it in the store.
    for (const auto language : OrderedAvailableLanguages)
        if (stored == KivLanguage::languageToStr(language))
            return language;
    return getDefaultValue();
}

std::string KivUserPrefs::LanguagePref::valueToPref(KivLanguage::Language value) const
{
    return KivLanguage::languageToStr(value);
}

KivUserPrefs::GPUAcceleration KivUserPrefs::GPUAccelerationPref::getDefaultValue() const
{
    // Loading asks this only when the stored mode is missing or out of range. The answer is then
    // stored, so later loads take it from the store without testing the GPU again.
    return GPUIsOkForZYL() ? GPUAcceleration::Enabled : GPUAcceleration::Reduced;
}

KivUserPrefs::KivUserPrefs()
{
    // The order in which the preferences are read (and, where needed, repaired in the store).
    mAlwaysOpenAdvPane.init(PrefScope::Product, Prefs::AlwaysOpenAdvPane, mPrefMap, *this);
    // The preference members and the map are complete before this body runs, so init can call
    // their virtual functions and enter pointers to them.
    mDarkMode.init(PrefScope::Maker, Prefs::DarkMode, mPrefMap, *this);
    mDoubleClickKeyEntry.init(PrefScope::Maker, Prefs::DoubleClickKeyEntry, mPrefMap, *this);
    mGPUAcceleration.init(PrefScope::Maker, Prefs::GPUAcceleration, mPrefMap, *this);
    mLanguage.init(PrefScope::Maker, Prefs::Language, mPrefMap, *this);
    mMetering.init(PrefScope::Maker, Prefs::Metering, mPrefMap, *this);
    mScrolling.init(PrefScope::Maker, Prefs::Scrolling, mPrefMap, *this);
    mTooltips.init(PrefScope::Maker, Prefs::Tooltips, mPrefMap, *this);
    // Though it has product scope, the window size has no maker-wide fallback: when missing, it
    // starts at 100.
    mUIScale.init(PrefScope::Product, Prefs::UIScale, mPrefMap, *this);
    mHoverMarkers.init(PrefScope::Maker, Prefs::HoverMarkers, mPrefMap, *this);
    mGranularity.init(PrefScope::Maker, Prefs::Granularity, mPrefMap, *this);
}

void KivUserPrefs::reportStoreFailure(StoreFailure failure)
{
    // The failure is copied here before it is moved into the signal, so a receiver that calls
    // lastStoreFailure() sees this same failure.
    mLastStoreFailure = failure;
    storeFailed(std::move(failure));
}

void KivUserPrefs::setGPUAcceleration(GPUAcceleration mode)
{
    mGPUAcceleration.set(mode);
}

void KivUserPrefs::setUIScale(int percent)
{
    // No limit is applied here or on loading, so any integer comes back unchanged.
    mUIScale.set(percent);
}

} // namespace juce
