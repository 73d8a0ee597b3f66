// KivUserPrefs: the editor's eleven user preferences, loaded from the preferences store when the
// editor opens, repaired in the store when a stored value is missing or out of range, and written
// back the moment one changes; a write the store could not make is reported.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "core/signals/KivSignals.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class ZYLPrefs;

namespace juce
{

/** Owns one object per preference and a map from the `Prefs` enum to them, so that menus and the
    diagnostics report can walk all preferences alike. Made on the message thread each time the
    editor opens; it saves nothing when it goes, since every change is stored when it is made. A
    change that another editor or product makes in the store is seen by the next editor only. A
    value the store could not keep stays in effect for this object's life and is reported through
    storeFailed. */
class KivUserPrefs
{
  public:
    /** A write of a preference that the store could not make, so that nothing changed on the disk:
        the domain's file and why, as a sentence that names the file, lock file or folder at fault
        and the cause. */
    struct StoreFailure
    {
        std::string file;
        std::string message;
    };

    /** The store domain of a preference: the maker-wide one, shared by the maker's products, or
        this product's own. */
    enum class PrefScope : std::int32_t
    {
        Maker = 0,
        Product = 1
    };

    /** The product's own domain is "com.vantrelle." followed by this. */
    static constexpr const char* productSuffix = "0717";

    enum class Prefs : std::int32_t
    {
        AlwaysOpenAdvPane = 0,
        DarkMode = 1,
        Metering = 2,
        DoubleClickKeyEntry = 3,
        Scrolling = 4,
        Tooltips = 5,
        UIScale = 6,
        Language = 7,
        HoverMarkers = 8,
        Granularity = 9,
        GPUAcceleration = 10
    };

    // Value types, one per preference (the window size is a plain int, in percent; the language a
    // KivLanguage::Language). They hold any number of their underlying type: `set` stores what it
    // is given.
    enum class AlwaysOpenAdvPane : std::uint8_t
    {
        Off = 0,
        On = 1
    };
    enum class DarkMode : std::int32_t
    {
        Off = 0,
        On = 1,
        Auto = 2 ///< follow the system's appearance
    };
    enum class Metering : std::uint8_t
    {
        Off = 0,
        On = 1
    };
    enum class DoubleClickKeyEntry : std::int32_t
    {
        SingleClick = 0,
        DoubleClick = 1
    };
    enum class Scrolling : std::uint8_t
    {
        Off = 0,
        On = 1
    };
    enum class Tooltips : std::uint8_t
    {
        Off = 0,
        On = 1
    };
    enum class HoverMarkers : std::uint8_t
    {
        Off = 0,
        On = 1
    };
    enum class Granularity : std::int32_t
    {
        Standard = 0,
        Coarse = 1
    };
    enum class GPUAcceleration : std::int32_t
    {
        Reduced = 0,
        Enabled = 1
    };

    /** What menus and the diagnostics report read of any preference. */
    class PrefBase
    {
      public:
        virtual ~PrefBase() = default;
        /** The key in the store. */
        virtual std::string getKey() const = 0;
        /** The name shown in menus and reports. */
        virtual std::string getName() const = 0;
        /** The text of the current value. */
        virtual std::string getStringValue() const = 0;
        /** The text of a value. */
        virtual std::string getStringForValue(int value) const = 0;
    };

    /** One preference: its domain, its current value and the rules that turn a stored value
        (`StorageType`, an int or a text) into a value and back. */
    template <typename EnumType, typename StorageType> class Pref : public PrefBase
    {
      public:
        virtual EnumType getDefaultValue() const = 0;
        /** The value a stored value loads as; a value out of range loads as the default. */
        virtual EnumType prefToValue(const StorageType& stored) const = 0;
        /** The stored form of a value. */
        virtual StorageType valueToPref(EnumType value) const = 0;

        std::string getName() const override { return getKey(); }
        std::string getStringValue() const override { return getStringForValue(int(mValue)); }

        /** Loads the preference from the domain of its scope and enters it in the map. A stored value
            that is missing, of the wrong kind or not in its canonical form is replaced in the store
            at once; an advanced-pane setting missing from the product's domain is looked up in the
            maker-wide one first. Writes that fail are reported to owner. */
        void init(PrefScope scope, Prefs which, std::map<Prefs, PrefBase*>& map, KivUserPrefs& owner);

        /** Makes v the current value and stores it before returning. No range check. A write that
            fails keeps v as the current value and is reported (storeFailed). */
        void set(EnumType v);

        EnumType value() const noexcept { return mValue; }
        PrefScope scope() const noexcept { return mScope; }

      private:
        void load(const ZYLPrefs& domain, const ZYLPrefs& own, Prefs which, bool firstPass);
        void store(const ZYLPrefs& own, const StorageType& stored) const;

        PrefScope mScope = PrefScope::Maker;
        EnumType mValue{};
        KivUserPrefs* mOwner = nullptr;
    };

    /** An integer preference whose valid stored values are 0 to maxValid; any other stored number,
        negative ones included, loads as the default. */
    template <typename EnumType, std::uint32_t maxValid> class ChoicePref : public Pref<EnumType, int>
    {
      public:
        EnumType prefToValue(const int& stored) const override
        {
            return std::uint32_t(stored) > maxValid ? this->getDefaultValue() : EnumType(stored);
        }
        int valueToPref(EnumType value) const override { return int(value); }
    };

    /** An on/off preference: "Disabled" for 0, "Enabled" for anything else. */
    template <typename EnumType> class OnOffPref : public ChoicePref<EnumType, 1>
    {
      public:
        std::string getStringForValue(int value) const override
        {
            return value == 0 ? "Disabled" : "Enabled";
        }
    };

    class AlwaysOpenAdvPanePref final : public OnOffPref<AlwaysOpenAdvPane>
    {
      public:
        std::string getKey() const override { return "AlwaysOpenAdvPane"; }
        std::string getName() const override { return "Always Open Advanced Pane"; }
        AlwaysOpenAdvPane getDefaultValue() const override { return AlwaysOpenAdvPane::Off; }
    };

    class DarkModePref final : public ChoicePref<DarkMode, 2>
    {
      public:
        std::string getKey() const override { return "DarkMode"; }
        std::string getName() const override { return "Dark Mode"; }
        std::string getStringForValue(int value) const override;
        DarkMode getDefaultValue() const override { return DarkMode::Auto; }
    };

    class LanguagePref final : public Pref<KivLanguage::Language, std::string>
    {
      public:
        std::string getKey() const override { return "Language"; }
        std::string getStringForValue(int value) const override;
        KivLanguage::Language getDefaultValue() const override { return KivLanguage::English; }
        /** The first language of OrderedAvailableLanguages whose name is exactly the text. */
        KivLanguage::Language prefToValue(const std::string& stored) const override;
        std::string valueToPref(KivLanguage::Language value) const override;
    };

    class MeteringPref final : public OnOffPref<Metering>
    {
      public:
        std::string getKey() const override { return "Metering"; }
        std::string getName() const override { return "Enable Metering"; }
        Metering getDefaultValue() const override { return Metering::On; }
    };

    class DoubleClickKeyEntryPref final : public ChoicePref<DoubleClickKeyEntry, 1>
    {
      public:
        std::string getKey() const override { return "DoubleClickKeyEntry"; }
        std::string getName() const override { return "Keyboard Focus"; }
        std::string getStringForValue(int value) const override
        {
            return value == 1 ? "Double-Click" : "Single-Click";
        }
        DoubleClickKeyEntry getDefaultValue() const override { return DoubleClickKeyEntry::SingleClick; }
    };

    class GPUAccelerationPref final : public ChoicePref<GPUAcceleration, 1>
    {
      public:
        std::string getKey() const override { return "GPUAcceleration"; }
        std::string getName() const override { return "GPU Acceleration"; }
        std::string getStringForValue(int value) const override { return value == 1 ? "Enabled" : "Reduced"; }
        /** Enabled when GPUIsOkForZYL() allows it. */
        GPUAcceleration getDefaultValue() const override;
    };

    class ScrollingPref final : public OnOffPref<Scrolling>
    {
      public:
        std::string getKey() const override { return "Scrolling"; }
        std::string getName() const override { return "Enable Scroll Input"; }
        Scrolling getDefaultValue() const override { return Scrolling::On; }
    };

    class TooltipsPref final : public OnOffPref<Tooltips>
    {
      public:
        std::string getKey() const override { return "Tooltips"; }
        std::string getName() const override { return "Enable Tooltips"; }
        Tooltips getDefaultValue() const override { return Tooltips::On; }
    };

    class GranularityPref final : public ChoicePref<Granularity, 1>
    {
      public:
        std::string getKey() const override { return "Granularity"; }
        std::string getName() const override { return "Control Granularity"; }
        std::string getStringForValue(int value) const override { return value == 1 ? "Coarse" : "Standard"; }
        Granularity getDefaultValue() const override { return Granularity::Standard; }
    };

    /** The window size in percent. Any stored integer loads as it is: the editor applies its limits. */
    class UIScalePref final : public Pref<int, int>
    {
      public:
        std::string getKey() const override { return "UIScale"; }
        std::string getName() const override { return "Window Size"; }
        std::string getStringForValue(int value) const override { return std::to_string(value) + "%"; }
        int getDefaultValue() const override { return 100; }
        int prefToValue(const int& stored) const override { return stored; }
        int valueToPref(int value) const override { return value; }
    };

    class HoverMarkersPref final : public OnOffPref<HoverMarkers>
    {
      public:
        std::string getKey() const override { return "HoverMarkers"; }
        std::string getName() const override { return "Enable Hover Markers"; }
        HoverMarkers getDefaultValue() const override { return HoverMarkers::On; }
    };

    /** Loads every preference, in a fixed order (see the constructor's definition). */
    KivUserPrefs();
    KivUserPrefs(const KivUserPrefs&) = delete;
    KivUserPrefs& operator=(const KivUserPrefs&) = delete;

    /** Stores the GPU acceleration mode (the editor calls it when it starts without a usable GPU and
        from the GPU menu command). */
    void setGPUAcceleration(GPUAcceleration mode);
    /** Stores the window size, in percent, as given. */
    void setUIScale(int percent);

    /** Emitted for each write that was not stored (a repair while loading or a change), after
        lastStoreFailure() took it. Emissions while the constructor runs reach no receiver: those
        who connect afterwards look at lastStoreFailure() first. Message thread. */
    KivSignals::Signal<void(StoreFailure)> storeFailed;
    /** The latest write that was not stored; none while every write was. */
    const std::optional<StoreFailure>& lastStoreFailure() const noexcept { return mLastStoreFailure; }

    AlwaysOpenAdvPanePref mAlwaysOpenAdvPane;
    DarkModePref mDarkMode;
    LanguagePref mLanguage;
    MeteringPref mMetering;
    DoubleClickKeyEntryPref mDoubleClickKeyEntry;
    GPUAccelerationPref mGPUAcceleration;
    ScrollingPref mScrolling;
    TooltipsPref mTooltips;
    GranularityPref mGranularity;
    UIScalePref mUIScale;
    HoverMarkersPref mHoverMarkers;
    /** Every preference by its enum; the entries point at the members above and own nothing. */
    std::map<Prefs, PrefBase*> mPrefMap;

  private:
    void reportStoreFailure(StoreFailure failure);

    std::optional<StoreFailure> mLastStoreFailure;
};

} // namespace juce
