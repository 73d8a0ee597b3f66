/*
 * Runs KivUserPrefs against preference files in a scratch folder and checks what it keeps in
 * memory, what it leaves on disk and how often it writes. The preferences are split between a
 * maker-wide and a product domain; the constructor loads and repairs them, and each later change
 * is stored at once. A test therefore prepares the folder first, plants any starting documents,
 * starts watching the writes and only then constructs the preferences. The later tests obstruct
 * the files before or after construction and check that values still hold in memory and that the
 * refusal is reported. The two default documents serve all of these tests as the reference.
 */
#include "ui/menus/KivUserPrefs.h"

#include "platform/prefs/PrefsStoreFailures.h"
#include "platform/prefs/PrefsTestFolder.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace
{
using juce::KivUserPrefs;
using Prefs = KivUserPrefs::Prefs;
using json = nlohmann::json;

// The two domains, which the scratch folder uses to find their files. A product preference missing
// from its own domain is also looked up in the maker-wide one.
const std::string maker = "com.vantrelle";
const std::string product = "com.vantrelle.0717";

// The values are in their stored form: choices as numbers, the language as its name. Each key is
// in just one of the two documents, so whether this one contains a key tells which domain it
// belongs to.
const json makerDefaults{{"DarkMode", 2},     {"Metering", 1},    {"DoubleClickKeyEntry", 0},
                         {"Scrolling", 1},    {"Tooltips", 1},    {"Language", "English"},
                         {"HoverMarkers", 1}, {"Granularity", 0}, {"GPUAcceleration", 1}};
const json productDefaults{{"AlwaysOpenAdvPane", 0}, {"UIScale", 100}};

/** The current value of a preference, as a number. */
int valueOf(const KivUserPrefs& prefs, Prefs which)
{
    // Brings the different value types down to int so that tables can compare them. A preference
    // without a case here would come out as -1, which is none of the defaults.
    switch (which)
    {
    case Prefs::AlwaysOpenAdvPane:
        return int(prefs.mAlwaysOpenAdvPane.value());
    case Prefs::DarkMode:
        return int(prefs.mDarkMode.value());
    case Prefs::Metering:
        return int(prefs.mMetering.value());
    case Prefs::DoubleClickKeyEntry:
        return int(prefs.mDoubleClickKeyEntry.value());
    case Prefs::Scrolling:
        return int(prefs.mScrolling.value());
    case Prefs::Tooltips:
        return int(prefs.mTooltips.value());
    case Prefs::UIScale:
        return prefs.mUIScale.value();
    case Prefs::Language:
        return int(prefs.mLanguage.value());
    case Prefs::HoverMarkers:
        return int(prefs.mHoverMarkers.value());
    case Prefs::Granularity:
        return int(prefs.mGranularity.value());
    case Prefs::GPUAcceleration:
        return int(prefs.mGPUAcceleration.value());
    }
    return -1;
}
} // namespace

TEST(KivUserPrefs, EmptyStoreIsFilledWithTheElevenDefaultsInLoadOrder)
{
    PrefsTestFolder scratch;
    // Watching starts before the constructor runs, because the writes under test are the ones that
    // loading makes.
    DomainWriteWatch writes(scratch.folder());
    const KivUserPrefs prefs;

    EXPECT_EQ(scratch.document(maker), makerDefaults);
    EXPECT_EQ(scratch.document(product), productDefaults);
    // One write per preference, each into its own domain, in the order they are loaded.
    EXPECT_EQ(writes.take(), (std::vector<std::string>{product, maker, maker, maker, maker, maker, maker,
                                                       maker, product, maker, maker}));

    // The size together with the lookups below shows that the map holds these eleven and nothing
    // else. It is an assertion because the rest makes little sense with another count.
    ASSERT_EQ(prefs.mPrefMap.size(), 11u);
    const std::pair<Prefs, const KivUserPrefs::PrefBase*> members[] = {
        {Prefs::AlwaysOpenAdvPane, &prefs.mAlwaysOpenAdvPane},
        {Prefs::DarkMode, &prefs.mDarkMode},
        {Prefs::Metering, &prefs.mMetering},
        {Prefs::DoubleClickKeyEntry, &prefs.mDoubleClickKeyEntry},
        {Prefs::Scrolling, &prefs.mScrolling},
        {Prefs::Tooltips, &prefs.mTooltips},
        {Prefs::UIScale, &prefs.mUIScale},
        {Prefs::Language, &prefs.mLanguage},
        {Prefs::HoverMarkers, &prefs.mHoverMarkers},
        {Prefs::Granularity, &prefs.mGranularity},
        {Prefs::GPUAcceleration, &prefs.mGPUAcceleration},
    };
    for (const auto& [which, member] : members)
    {
        // The map has to point at the object's own members; an entry leading to a copy would miss
        // later changes.
        EXPECT_EQ(prefs.mPrefMap.at(which), member) << int(which);
        const auto& domainDefaults =
            makerDefaults.contains(member->getKey()) ? makerDefaults : productDefaults;
        const auto& stored = domainDefaults.at(member->getKey());
        // A language is stored as text, so its default is checked as number 0, which is English.
        EXPECT_EQ(valueOf(prefs, which), stored.is_string() ? 0 : stored.get<int>()) << member->getKey();
    }
    EXPECT_EQ(prefs.mAlwaysOpenAdvPane.scope(), KivUserPrefs::PrefScope::Product);
    EXPECT_EQ(prefs.mUIScale.scope(), KivUserPrefs::PrefScope::Product);
    EXPECT_EQ(prefs.mDarkMode.scope(), KivUserPrefs::PrefScope::Maker);
}

TEST(KivUserPrefs, StoredValuesLoadAndAreRepairedOnlyWhenNeeded)
{
    // Each case starts from a store that holds every default, changes one key in one or both
    // domains (null: the key is absent), and lists the writes that loading makes.
    struct Case
    {
        // Names the row in failure messages, as the cases share one loop and their own store is
        // gone by the next round.
        const char* what;
        Prefs which;
        const char* key;
        // A discarded value and a null mean different things throughout the table: discarded
        // leaves the key as it is, null removes it.
        json inProduct; // the key's value in the product domain (discarded: the default stays)
        json inMaker;   // likewise in the maker-wide domain
        int value;
        // Compared in full, so an unneeded write fails even when it would put back the same value.
        std::vector<std::string> writes;
        // Applied to the planted document and not to the defaults. Discarded therefore means
        // unchanged since planting, which is how the last case expects the text "1" to stay.
        json productAfter; // the key's value afterwards (null: absent)
        json makerAfter;
    };
    const json keep(json::value_t::discarded);
    // DarkMode 5 is outside 0 to 2, so the default 2 is used and written back. A whole 1.0 is
    // taken as 1 without a write, but 120.5 is repaired. UIScale has no range, so even -20 stays.
    // Language names must match in case. AlwaysOpenAdvPane falls back to the maker-wide value: a 1
    // there serves without a write, while a 5 gives the default 0, written to the product domain
    // only, and the maker-wide 5 stays.
    const Case cases[] = {
        {"DarkMode 5", Prefs::DarkMode, "DarkMode", keep, 5, 2, {maker}, keep, 2},
        {"DarkMode -1", Prefs::DarkMode, "DarkMode", keep, -1, 2, {maker}, keep, 2},
        {"DarkMode as the text 1", Prefs::DarkMode, "DarkMode", keep, "1", 2, {maker}, keep, 2},
        {"DarkMode 1", Prefs::DarkMode, "DarkMode", keep, 1, 1, {}, keep, 1},
        {"DarkMode absent", Prefs::DarkMode, "DarkMode", keep, nullptr, 2, {maker}, keep, 2},
        {"Scrolling 7", Prefs::Scrolling, "Scrolling", keep, 7, 1, {maker}, keep, 1},
        {"Metering 120.5", Prefs::Metering, "Metering", keep, 120.5, 1, {maker}, keep, 1},
        {"Granularity 1.0", Prefs::Granularity, "Granularity", keep, 1.0, 1, {}, keep, 1.0},
        {"GPUAcceleration 2", Prefs::GPUAcceleration, "GPUAcceleration", keep, 2, 1, {maker}, keep, 1},
        {"DoubleClickKeyEntry 1", Prefs::DoubleClickKeyEntry, "DoubleClickKeyEntry", keep, 1, 1, {}, keep, 1},
        {"UIScale 37", Prefs::UIScale, "UIScale", 37, keep, 37, {}, 37, keep},
        {"UIScale -20", Prefs::UIScale, "UIScale", -20, keep, -20, {}, -20, keep},
        {"Language Klingon", Prefs::Language, "Language", keep, "Klingon", 0, {maker}, keep, "English"},
        {"Language english", Prefs::Language, "Language", keep, "english", 0, {maker}, keep, "English"},
        {"Language Korean", Prefs::Language, "Language", keep, "Korean", 1, {}, keep, "Korean"},
        {"Language None", Prefs::Language, "Language", keep, "None", 12, {}, keep, "None"},
        {"Language as a number", Prefs::Language, "Language", keep, 1, 0, {maker}, keep, "English"},
        {"AdvPane only maker-wide 1",
         Prefs::AlwaysOpenAdvPane,
         "AlwaysOpenAdvPane",
         nullptr,
         1,
         1,
         {},
         nullptr,
         1},
        {"AdvPane only maker-wide 5",
         Prefs::AlwaysOpenAdvPane,
         "AlwaysOpenAdvPane",
         nullptr,
         5,
         0,
         {product},
         0,
         5},
        {"AdvPane in neither",
         Prefs::AlwaysOpenAdvPane,
         "AlwaysOpenAdvPane",
         nullptr,
         nullptr,
         0,
         {product},
         0,
         nullptr},
        {"AdvPane own 1, maker-wide 0", Prefs::AlwaysOpenAdvPane, "AlwaysOpenAdvPane", 1, 0, 1, {}, 1, 0},
        // A text counts as missing, so the maker-wide value serves and the text stays.
        {"AdvPane own text, maker-wide 1",
         Prefs::AlwaysOpenAdvPane,
         "AlwaysOpenAdvPane",
         "1",
         1,
         1,
         {},
         keep,
         1},
    };
    // Edits one key of a document, both for the store to plant and for the documents expected
    // afterwards, so the two follow the same convention.
    const auto place = [](json& document, const std::string& key, const json& value)
    {
        // Tested first, so that a discarded value never gets stored in the document.
        if (value.is_discarded())
            return;
        if (value.is_null())
            document.erase(key);
        else
            document[key] = value;
    };
    for (const auto& c : cases)
    {
        PrefsTestFolder scratch;
        // Both documents start with every default, so the one changed key is the only possible
        // cause of a write.
        json productStart = productDefaults, makerStart = makerDefaults;
        place(productStart, c.key, c.inProduct);
        place(makerStart, c.key, c.inMaker);
        scratch.plant(product, productStart);
        scratch.plant(maker, makerStart);

        // Starts after the planting, so that only the constructor's writes are counted.
        DomainWriteWatch writes(scratch.folder());
        const KivUserPrefs prefs;
        EXPECT_EQ(valueOf(prefs, c.which), c.value) << c.what;
        // The write list is the only check that tells a kept 1.0 from one rewritten as 1, because
        // the JSON library compares the two as equal.
        EXPECT_EQ(writes.take(), c.writes) << c.what;

        // The whole documents are compared, starting from what was planted, so a repair that
        // touched another key or the other domain would fail.
        json productExpected = productStart, makerExpected = makerStart;
        place(productExpected, c.key, c.productAfter);
        place(makerExpected, c.key, c.makerAfter);
        EXPECT_EQ(scratch.document(product), productExpected) << c.what;
        EXPECT_EQ(scratch.document(maker), makerExpected) << c.what;
    }
}

TEST(KivUserPrefs, NamesAndValueTexts)
{
    PrefsTestFolder scratch;
    KivUserPrefs prefs;
    struct Case
    {
        Prefs which;
        const char* key;
        const char* name;
        // Pairs of a value and its text. The values may lie outside the preference's range, since
        // they are only asked about and not stored.
        std::vector<std::pair<int, const char*>> texts;
    };
    // The out-of-range rows fix which text is the fallback, and it differs. DarkMode gives On for
    // 3 and -1, as anything but 0 and 2 does, and AlwaysOpenAdvPane gives Enabled for 5.
    // DoubleClickKeyEntry, Granularity and GPUAcceleration give the text of 0 for 2. A language
    // number past 12 gives an empty text.
    const Case cases[] = {
        {Prefs::AlwaysOpenAdvPane,
         "AlwaysOpenAdvPane",
         "Always Open Advanced Pane",
         {{0, "Disabled"}, {1, "Enabled"}, {5, "Enabled"}}},
        {Prefs::DarkMode,
         "DarkMode",
         "Dark Mode",
         {{0, "Off"}, {1, "On"}, {2, "Auto"}, {3, "On"}, {-1, "On"}}},
        {Prefs::Metering, "Metering", "Enable Metering", {{0, "Disabled"}, {1, "Enabled"}}},
        {Prefs::DoubleClickKeyEntry,
         "DoubleClickKeyEntry",
         "Keyboard Focus",
         {{0, "Single-Click"}, {1, "Double-Click"}, {2, "Single-Click"}}},
        {Prefs::Scrolling, "Scrolling", "Enable Scroll Input", {{0, "Disabled"}, {2, "Enabled"}}},
        {Prefs::Tooltips, "Tooltips", "Enable Tooltips", {{0, "Disabled"}, {1, "Enabled"}}},
        {Prefs::UIScale, "UIScale", "Window Size", {{140, "140%"}, {100, "100%"}, {-5, "-5%"}}},
        {Prefs::Language,
         "Language",
         "Language",
         {{0, "English"},
          {1, "Korean"},
          {2, "Japanese"},
          {3, "Portuguese"},
          {4, "French"},
          {5, "Italian"},
          {6, "Spanish"},
          {7, "Arabic"},
          {8, "ChineseSimplified"},
          {9, "ChineseTraditional"},
          {10, "Asemic"},
          {11, "Hebrew"},
          {12, "None"},
          {13, ""}}},
        {Prefs::HoverMarkers, "HoverMarkers", "Enable Hover Markers", {{0, "Disabled"}, {1, "Enabled"}}},
        {Prefs::Granularity,
         "Granularity",
         "Control Granularity",
         {{0, "Standard"}, {1, "Coarse"}, {2, "Standard"}}},
        {Prefs::GPUAcceleration,
         "GPUAcceleration",
         "GPU Acceleration",
         {{0, "Reduced"}, {1, "Enabled"}, {2, "Reduced"}}},
    };
    for (const auto& c : cases)
    {
        // Goes through the map and the base type, so it is the virtual or shared interface that is
        // checked and not the typed members.
        const auto& pref = *prefs.mPrefMap.at(c.which);
        EXPECT_EQ(pref.getKey(), c.key);
        EXPECT_EQ(pref.getName(), c.name) << c.key;
        for (const auto& [value, text] : c.texts)
            EXPECT_EQ(pref.getStringForValue(value), text) << c.key << " " << value;
    }

    // The loop above changed nothing, so these are the first values that differ from the defaults.
    // The current value's text has to agree with the table's text for the same number.
    prefs.setUIScale(140);
    prefs.mDarkMode.set(KivUserPrefs::DarkMode::On);
    prefs.mLanguage.set(KivLanguage::None);
    EXPECT_EQ(prefs.mPrefMap.at(Prefs::UIScale)->getStringValue(), "140%");
    EXPECT_EQ(prefs.mPrefMap.at(Prefs::DarkMode)->getStringValue(), "On");
    EXPECT_EQ(prefs.mPrefMap.at(Prefs::Language)->getStringValue(), "None");
}

TEST(KivUserPrefs, EachChangeIsStoredAtOnceAndLoadsNextTime)
{
    PrefsTestFolder scratch;
    KivUserPrefs prefs;
    // Created after the preferences, whose constructor fills the empty store, so those writes are
    // not counted here.
    DomainWriteWatch writes(scratch.folder());

    prefs.setUIScale(160);
    // Taking the list also empties it, so the next check sees only the writes made after this
    // line.
    EXPECT_EQ(writes.take(), std::vector<std::string>{product});
    EXPECT_EQ(scratch.document(product).at("UIScale"), 160);
    prefs.setGPUAcceleration(KivUserPrefs::GPUAcceleration::Reduced);
    prefs.mLanguage.set(KivLanguage::Korean);
    // No range check on the way in: the next load repairs a value out of range.
    prefs.mDarkMode.set(KivUserPrefs::DarkMode(7));
    // Three changes make three writes to the same domain: they are neither gathered into one nor
    // put off.
    EXPECT_EQ(writes.take(), (std::vector<std::string>{maker, maker, maker}));
    EXPECT_EQ(scratch.document(maker).at("GPUAcceleration"), 0);
    EXPECT_EQ(scratch.document(maker).at("Language"), "Korean");
    EXPECT_EQ(scratch.document(maker).at("DarkMode"), 7);

    // A second object reads the files while the first still exists, so what it finds must already
    // have been stored and cannot be waiting for a destructor.
    const KivUserPrefs next;
    EXPECT_EQ(next.mUIScale.value(), 160);
    EXPECT_EQ(next.mGPUAcceleration.value(), KivUserPrefs::GPUAcceleration::Reduced);
    EXPECT_EQ(next.mLanguage.value(), KivLanguage::Korean);
    // The stored 7 is outside 0 to 2, so loading falls back to the default 2, which is Auto.
    EXPECT_EQ(next.mDarkMode.value(), KivUserPrefs::DarkMode::Auto);
    // The other three changes load as they were stored, so repairing DarkMode is the only write.
    EXPECT_EQ(writes.take(), std::vector<std::string>{maker});
    EXPECT_EQ(scratch.document(maker).at("DarkMode"), 2);
}

// Non-regular files in place of both domain files when an editor opens: it opens at once with every
// preference at its default, and writes nothing in their place. An editor that loaded its preferences
// before keeps them, and a change made in it does not wait either.
TEST(KivUserPrefs, NonRegularFilesInPlaceOfTheDomainFilesGiveTheDefaultsAtOnceAndStay)
{
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        PrefsTestFolder scratch;
        // These values differ from the defaults, so the editor opened next can be told apart from
        // one that falls back to defaults.
        scratch.plant(maker, {{"DarkMode", 0}, {"Tooltips", 0}});
        scratch.plant(product, {{"UIScale", 150}});
        // Loads from the regular files before they are replaced. It stands for the editor that was
        // already open.
        KivUserPrefs open;
        const std::vector<std::filesystem::path> files = {scratch.file(maker), scratch.file(product)};
        for (const auto& file : files)
            nonregular::plant(file, c.kind);

        // The optional lets the constructor run inside the timed call while the object lives on
        // for the checks after it.
        std::optional<KivUserPrefs> prefs;
        // Opening a named pipe in the ordinary way waits for someone at the other end, so a
        // constructor that did so would hang here instead of falling back to the defaults.
        nonregular::returnsWithoutWaitingOnAPipe([&] { prefs.emplace(); }, files);
        for (const auto& [which, pref] : prefs->mPrefMap)
        {
            SCOPED_TRACE(pref->getKey());
            const auto key = pref->getKey();
            const auto& defaults = makerDefaults.contains(key) ? makerDefaults : productDefaults;
            // Language is the one default kept as text, so it is compared through its string and
            // the others as numbers.
            if (which == Prefs::Language)
                EXPECT_EQ(pref->getStringValue(), defaults[key].get<std::string>());
            else
                EXPECT_EQ(valueOf(*prefs, which), defaults[key].get<int>());
        }

        // Now the write path: the change cannot reach the disk, yet it must return and hold in
        // memory, as the 175 below shows.
        nonregular::returnsWithoutWaitingOnAPipe([&] { open.setUIScale(175); }, files);
        EXPECT_EQ(open.mUIScale.value(), 175);
        EXPECT_EQ(int(open.mDarkMode.value()), 0);
        EXPECT_EQ(int(open.mTooltips.value()), 0);
        // Checked last, after both a load and a change had the chance to put a regular file in the
        // way.
        for (const auto& file : files)
            EXPECT_TRUE(nonregular::intact(file, c.kind)) << file;
    }
}

namespace
{
/** Counts the store's failure reports and keeps the last. */
struct FailureListener : KivSignals::Trackable
{
    explicit FailureListener(KivUserPrefs& prefs)
    {
        // Connects to preferences that already exist, so refusals during their construction are
        // not counted here; those can only be read from lastStoreFailure.
        prefs.storeFailed.connectWithArgs(&FailureListener::failed, this, ArgPlaceholder<1>{});
    }
    void failed(const KivUserPrefs::StoreFailure& failure)
    {
        ++reports;
        // Copied, because the signal hands over a reference and the tests read the failure after
        // the call has returned.
        last = failure;
    }
    int reports = 0;
    KivUserPrefs::StoreFailure last;
};

/** Both domains holding every key in its canonical form, so that loading writes nothing. */
void plantCanonicalStore(const PrefsTestFolder& scratch)
{
    // Two values differ from the defaults but are valid, so loading keeps them and has nothing to
    // repair. A write during loading would spoil the later checks that start from no failure.
    auto makerValues = makerDefaults;
    makerValues["DarkMode"] = 1;
    scratch.plant(maker, makerValues);
    auto productValues = productDefaults;
    productValues["UIScale"] = 120;
    scratch.plant(product, productValues);
}
} // namespace

// Each way a domain can refuse a write, for a preference of each domain: the new value holds for the
// preferences' life, nothing on the disk changes, and the failure is reported once, naming the file
// and the cause. A preference of a domain that takes writes reports nothing.
TEST(KivUserPrefs, AChangeTheStoreRefusesHoldsChangesNothingAndIsReportedOnce)
{
    struct DomainCase
    {
        // Refers to the ids declared at the top, which outlive the table, so nothing is copied.
        const std::string& id;
        // Each change sets a value other than the planted one: Tooltips goes from 1 to Off and
        // UIScale from 120 to 150. Otherwise the test could not tell whether it took effect.
        std::function<void(KivUserPrefs&)> change;
        std::function<bool(const KivUserPrefs&)> holds;
    };
    const DomainCase domains[] = {
        {maker, [](KivUserPrefs& p) { p.mTooltips.set(KivUserPrefs::Tooltips::Off); },
         [](const KivUserPrefs& p) { return p.mTooltips.value() == KivUserPrefs::Tooltips::Off; }},
        {product, [](KivUserPrefs& p) { p.setUIScale(150); },
         [](const KivUserPrefs& p) { return p.mUIScale.value() == 150; }},
    };
    for (const auto& c : prefsfailure::cases)
        for (const auto& domain : domains)
        {
            SCOPED_TRACE(std::string(c.name) + " / " + domain.id);
            PrefsTestFolder scratch;
            plantCanonicalStore(scratch);
            KivUserPrefs prefs;
            // The canonical store needs no repair, so a failure at this point would come from
            // loading and make the counts below meaningless.
            ASSERT_FALSE(prefs.lastStoreFailure().has_value());
            FailureListener listener(prefs);
            // Names and contents are recorded while the store is still whole. The names are
            // compared after the refused change, so a temporary file left behind would show.
            const auto names = prefsfailure::dataNames(scratch);
            const auto makerBytes = prefsfailure::snapshot(scratch.file(maker));
            const auto productBytes = prefsfailure::snapshot(scratch.file(product));

            // Made after the preferences have loaded, so the change is what gets refused and not
            // the loading. Being declared after the folder, it is also destroyed before it.
            prefsfailure::ScopedStoreFailure failure(scratch, c.kind, domain.id);
            // Some accounts, such as a superuser, are not bound by file permissions, so the
            // refusal cannot be produced there and the case is skipped, not failed.
            if (!failure.made())
            {
                std::printf("[ SKIPPED  ] %s: permissions cannot be made to bind here\n", c.name);
                continue;
            }
            // Taken once the obstacle is in place, because that may itself alter what is at the
            // path. Only a difference from this state is due to the change.
            const auto refused = prefsfailure::snapshot(failure.file());
            domain.change(prefs);

            EXPECT_TRUE(domain.holds(prefs));
            EXPECT_EQ(prefsfailure::snapshot(failure.file()), refused);
            EXPECT_EQ(prefsfailure::dataNames(scratch), names);
            // Exactly one report: neither silence nor a second one, for instance from trying
            // again.
            EXPECT_EQ(listener.reports, 1);
            EXPECT_EQ(listener.last.file, scratch.file(domain.id).string());
            EXPECT_NE(listener.last.message.find(scratch.file(domain.id).string()), std::string::npos)
                << listener.last.message;
            EXPECT_NE(listener.last.message.find(c.cause), std::string::npos) << listener.last.message;
            ASSERT_TRUE(prefs.lastStoreFailure().has_value());
            // The signal and the stored failure must tell the same story, so a receiver that
            // connects late learns as much as one that was there.
            EXPECT_EQ(prefs.lastStoreFailure()->message, listener.last.message);

            // The other domain still takes writes, except from a read-only folder, which holds both.
            if (c.kind != prefsfailure::Kind::readOnlyFolder)
            {
                // Picks the other domain by address, which works because the loop holds a
                // reference into the array and not a copy.
                const auto& other = &domain == &domains[0] ? domains[1] : domains[0];
                other.change(prefs);
                EXPECT_EQ(listener.reports, 1);
                // Compared with the bytes recorded before the failure was made, so a difference
                // shows that the change really reached the other file. The report count above must
                // stay at 1.
                EXPECT_NE(prefsfailure::snapshot(scratch.file(other.id)),
                          other.id == maker ? makerBytes : productBytes);
            }
        }
}

TEST(KivUserPrefs, ChangesAndLoadingThatTheStoreTakesReportNothing)
{
    PrefsTestFolder scratch;
    KivUserPrefs prefs;
    // The folder starts empty, so the constructor has already written every default by now; the
    // listener sees only the changes that follow.
    FailureListener listener(prefs);
    prefs.mTooltips.set(KivUserPrefs::Tooltips::Off);
    prefs.setUIScale(150);
    prefs.mLanguage.set(KivLanguage::Korean);
    EXPECT_EQ(listener.reports, 0);
    // Unlike the listener's count, this also covers the defaults written during construction.
    EXPECT_FALSE(prefs.lastStoreFailure().has_value());
    EXPECT_EQ(scratch.document(maker).at("Tooltips"), 0);
    EXPECT_EQ(scratch.document(product).at("UIScale"), 150);
}

// Loading repairs the store; repairs it refuses leave the defaults in effect and the last refusal
// waiting for whoever connects after the constructor.
TEST(KivUserPrefs, RepairsTheStoreRefusesWhileLoadingAreKeptForLaterReceivers)
{
    // One round per domain. The other domain stays writable, so each round shows that a single
    // obstructed file is enough to leave a failure.
    for (const auto* id : {&maker, &product})
    {
        SCOPED_TRACE(*id);
        PrefsTestFolder scratch;
        // In place before the preferences are constructed, the reverse of the test above, so that
        // the repairs made while loading are refused. The folder is otherwise empty and every
        // default needs writing.
        prefsfailure::ScopedStoreFailure failure(scratch, prefsfailure::Kind::namedPipe, *id);
        const KivUserPrefs prefs;
        // Nobody can connect to the signal before the constructor has finished, so this stored
        // failure is the only trace of what it was refused.
        ASSERT_TRUE(prefs.lastStoreFailure().has_value());
        EXPECT_EQ(prefs.lastStoreFailure()->file, scratch.file(*id).string());
        // The message names the file and not the preference, so it reads the same whichever of the
        // domain's repairs was refused last.
        EXPECT_EQ(prefs.lastStoreFailure()->message,
                  "The file " + scratch.file(*id).string() + " is a named pipe, not a regular file");
        // Expected in both rounds: 100 is the default whether the product file took it or refused
        // it.
        EXPECT_EQ(prefs.mUIScale.value(), 100);
        // The pipe must still be there, so a refused repair has not replaced it with a regular
        // file.
        EXPECT_EQ(prefsfailure::snapshot(failure.file()), "(named pipe)");
    }
}
