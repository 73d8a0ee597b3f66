// The dialog request: the record a preset dialog is asked for with, as made for each dialog type,
// read back as text, changed, copied and compared.
#include "ui/presets/KivPresetModal.h"

#include "core/signals/KivSignals.h"

#include <gtest/gtest.h>

namespace
{
using juce::KivPresetModal;
using Request = juce::KivModalViewer::ModalSettings;
using Key = Request::Key;

/** Two slots on one signal: the first changes its copy, the second records what it got. */
struct Receivers : KivSignals::Trackable
{
    // The request comes by value, so the insert below can only touch this slot's copy. Were one
    // shared object handed to both slots, record() would find "changed" in it.
    void change(Request r)
    {
        r.insertStringForKey(Key::UUID, "changed");
        firstSaw = r;
    }
    void record(Request r) { secondSaw = r; }
    Request firstSaw, secondSaw;
};

// Each case builds a request, then checks the closable flag, the number of entries and the text
// under one key. The number tells replacing from adding: a Replace request starts with 1 entry, so
// two uuids must end at 2 and not 3, and a text put under Type must leave it at 1.
TEST(KivPresetRequest, EdgeCases)
{
    struct Case
    {
        const char* what;
        // Called inside the loop, so each case starts from a fresh request and no change carries
        // over to the next.
        std::function<Request()> make;
        Key key;
        bool valid;
        // Compared only when valid is true; otherwise get() has to throw.
        std::string text;
        std::size_t entries;
    };
    const auto replace = [] { return KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Replace); };
    const Case cases[] = {
        {"a Replace request holds its type as the text 4", replace, Key::Type, true, "4", 1},
        {"a Replace request has no uuid yet", replace, Key::UUID, false, "", 1},
        {"a second uuid replaces the first",
         [&] {
             auto r = replace();
             r.insertStringForKey(Key::UUID, "a");
             r.insertStringForKey(Key::UUID, "b");
             return r;
         },
         Key::UUID, true, "b", 2},
        {"a text under Type replaces the integer",
         [&] {
             auto r = replace();
             r.insertStringForKey(Key::Type, "no digits");
             return r;
         },
         Key::Type, true, "no digits", 1},
        {"MakeDefault true reads as 1",
         [&] {
             auto r = replace();
             // Written straight into entries because insertStringForKey() would store a text. This
             // way a stored bool has to go through the conversion, which must give 1 or 0 and not
             // a word.
             r.entries[Key::MakeDefault] = juce::var(true);
             return r;
         },
         Key::MakeDefault, true, "1", 2},
        {"MakeDefault false reads as 0",
         [&] {
             auto r = replace();
             r.entries[Key::MakeDefault] = juce::var(false);
             return r;
         },
         Key::MakeDefault, true, "0", 2},
        {"a name outside ASCII comes back as the same UTF-8",
         [&] {
             auto r = replace();
             // The escaped sequences are two, three and four bytes long, so each UTF-8 length
             // beyond plain ASCII makes the round trip.
             r.insertStringForKey(Key::Name, "Bj\xC3\xB6rk \xE2\x80\x94 \xF0\x9F\x8E\xB8");
             return r;
         },
         Key::Name, true, "Bj\xC3\xB6rk \xE2\x80\x94 \xF0\x9F\x8E\xB8", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto request = c.make();
        EXPECT_TRUE(request.closable);
        EXPECT_EQ(request.entries.size(), c.entries);
        const auto text = request.getStringForKey(c.key);
        // Has to be an ASSERT: the branch below picks its check by c.valid, and get() on an
        // invalid text throws.
        ASSERT_EQ(text.isValid(), c.valid);
        if (c.valid)
            EXPECT_EQ(text.get(), c.text);
        else
            EXPECT_THROW(text.get(), std::runtime_error);
    }

    // A text without digits under Type converts to 0, the save dialog.
    auto textType = replace();
    textType.insertStringForKey(Key::Type, "no digits");
    EXPECT_EQ(int(textType.entries.at(Key::Type)), int(KivPresetModal::ModalType::Save));
}

TEST(KivPresetRequest, EachTypeMakesAClosableRequestWithItsType)
{
    using T = KivPresetModal::ModalType;
    for (const auto type : {T::Save, T::Update, T::Edit, T::Delete, T::Replace})
    {
        const auto r = KivPresetModal::getModalSettingsForType(type);
        EXPECT_TRUE(r.closable);
        ASSERT_EQ(r.entries.size(), 1u);
        // Reads the stored integer itself, not its text, so the number has to match the
        // enumerator.
        EXPECT_EQ(int(r.entries.at(Key::Type)), int(type));
    }
}

// Each variant departs from base() in one respect: the flag, a value, the number of entries or a
// key.
TEST(KivPresetRequest, EqualityComparesFlagKeysAndValues)
{
    const auto base = [] {
        auto r = KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Edit);
        r.insertStringForKey(Key::UUID, "u-1");
        return r;
    };
    EXPECT_EQ(base(), base());
    auto notClosable = base();
    notClosable.closable = false;
    auto otherUuid = base();
    otherUuid.insertStringForKey(Key::UUID, "u-2");
    auto moreEntries = base();
    moreEntries.insertStringForKey(Key::Name, "n");
    auto otherKey = KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Edit);
    // Same number of entries and the same text "u-1" as base(), but under Name instead of UUID. A
    // comparison that looked at sizes and values alone would call the two equal.
    otherKey.insertStringForKey(Key::Name, "u-1");
    for (const auto& different : {notClosable, otherUuid, moreEntries, otherKey})
        EXPECT_NE(base(), different);
}

TEST(KivPresetRequest, EverySlotGetsItsOwnCopy)
{
    KivSignals::Signal<void(Request)> signal;
    Receivers receivers;
    signal.connectWithArgs(&Receivers::change, &receivers, ArgPlaceholder<1>());
    signal.connectWithArgs(&Receivers::record, &receivers, ArgPlaceholder<1>());
    auto sent = KivPresetModal::getModalSettingsForType(KivPresetModal::ModalType::Delete);
    sent.insertStringForKey(Key::UUID, "original");
    signal(sent);
    EXPECT_EQ(receivers.firstSaw.getStringForKey(Key::UUID).get(), "changed");
    EXPECT_EQ(receivers.secondSaw.getStringForKey(Key::UUID).get(), "original");
    // The sender's request must stay untouched too, not just the copy the other slot got.
    EXPECT_EQ(sent.getStringForKey(Key::UUID).get(), "original");
}

} // namespace
