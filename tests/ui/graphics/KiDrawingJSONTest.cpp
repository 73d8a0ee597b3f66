// The drawing document's holder: parsing, parsing once per holder and per processor, safe lookups, and
// the translation merge with its edge cases and damaged files.
#include "ui/graphics/KiDrawingJSON.h"

#include "DrawingTestSupport.h"
#include "core/KivAudioProcessor.h"
#include "support/NonRegularFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using drawingtest::gzipped;
using drawingtest::ScopedEmbeddedDocument;
using drawingtest::ScratchSupportFolder;
using json = nlohmann::json;

namespace
{
// Holds one example of each shape the tests need: an array under "bg", labels by id and language,
// an empty English list for label 2, an empty object as choice 9, and a plain text under "md5".
const char* const smallDocument = R"({
    "bg": [{"default": {"fill": ["f", 4294440951]}, "sk_pts": [[0, 0], [10, 0], [10, 10]], "sk_verbs": [0, 1, 1, 5]}],
    "param-labels": {"1": {"en": [{"default": {"fill": ["f", 4278190080]}}]},
                     "2": {"en": []}},
    "param-string-translations": {"3": {"0": {"en": []}, "9": {}}},
    "md5": "00112233445566778899aabbccddeeff"
})";

// Returns a copy, so callers may index it with operator[], which adds a missing key, without
// touching the document the holder shares. load() must give a non-null pointer.
json loaded(KiDrawingJSON& holder)
{
    return *holder.load();
}
} // namespace

TEST(KiDrawingJSONTest, ParseGivesNullForAnythingButGzippedJsonWithoutComments)
{
    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        bool parses;
    };
    const std::string plain = R"({"bg": []})";
    const Case cases[] = {
        {"gzipped object", gzipped(plain), true},
        {"gzipped array", gzipped("[1, 2]"), true},
        {"plain text, not gzip", std::vector<char>(plain.begin(), plain.end()), false},
        {"gzipped text that is not JSON", gzipped("{\"bg\": [}"), false},
        {"gzipped JSON with a comment", gzipped("{\"bg\": [] /* note */}"), false},
        {"gzip cut short",
         []
         {
             // Half of the bytes keeps the gzip header but loses the end of the data and the
             // trailer, so a correct header alone must not be enough.
             auto b = gzipped(R"({"bg": [1, 2, 3, 4, 5, 6]})");
             b.resize(b.size() / 2);
             return b;
         }(),
         false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!KiDrawingJSON::parse(c.bytes.data(), c.bytes.size()).is_null(), c.parses) << c.name;
    // A null pointer with a size of 10 shows that the pointer itself is tested, not just the size.
    EXPECT_TRUE(KiDrawingJSON::parse(nullptr, 10).is_null());
}

TEST(KiDrawingJSONTest, LookupsOfMissingKeysAtAnyLevelGiveNull)
{
    const json doc = json::parse(smallDocument);
    EXPECT_EQ(KiDrawingJSON::lookup(doc, {"param-labels", "1", "en"}).size(), 1u);
    const std::vector<std::vector<std::string_view>> missing = {
        {"param-bgs"},
        {"param-labels", "17"},
        {"param-labels", "1", "ko"},
        {"bg", "0"},                                  // an array is not walked by key
        {"param-labels", "1", "en", "default"},       // nor is a list
        {"param-string-translations", "3", "9", "en"} // an empty choice
    };
    for (const auto& keys : missing)
    {
        // childOf() returns a reference, so its address can carry the walk to the next key. Each
        // path above breaks at its last key: in the last one, "3" and "9" are found and the empty
        // object then has no "en".
        const json* at = &doc;
        for (auto key : keys)
            at = &KiDrawingJSON::childOf(*at, key);
        EXPECT_TRUE(at->is_null()) << keys.back();
    }
    EXPECT_TRUE(KiDrawingJSON::lookup(json(), {"bg"}).is_null());
    EXPECT_TRUE(KiDrawingJSON::lookup(json(42), {"bg"}).is_null());
}

TEST(KiDrawingJSONTest, AHolderParsesOnceAndTheProcessorKeepsOneAliveBetweenEditors)
{
    ScopedEmbeddedDocument document(smallDocument);
    {
        juce::KivAudioProcessor processor;
        processor.initDrawingJSON();
        processor.initDrawingJSON();
        EXPECT_EQ(document.parses(), 1);
        for (int editor = 0; editor < 2; ++editor) // editors open and close in turn
        {
            // Each turn makes and drops a pointer. If the processor kept none of its own, the
            // holder would die between turns and the count would climb from 1 to 3.
            juce::SharedResourcePointer<KiDrawingJSON> holder;
            EXPECT_EQ(loaded(*holder)["bg"].size(), 1u);
        }
        EXPECT_EQ(document.parses(), 1);
    }
    // Without the processor's reference the holder goes with its last pointer: a new one parses again.
    {
        juce::SharedResourcePointer<KiDrawingJSON> holder;
    }
    EXPECT_EQ(document.parses(), 2);
}

TEST(KiDrawingJSONTest, EnglishNeverMergesAndAMissingFileIsNotLookedForAgain)
{
    ScopedEmbeddedDocument document(smallDocument);
    ScratchSupportFolder support("once");
    const std::string korean = R"({"param-labels": {"1": {"ko": []}}})";
    {
        support.writeTranslation(korean);
        KiDrawingJSON holder;
        // English leaves the document alone and does not use up the holder's one attempt, so the
        // Korean call below can still merge.
        holder.parseOnLangChange(KivLanguage::English);
        EXPECT_EQ(loaded(holder), json::parse(smallDocument));
        holder.parseOnLangChange(KivLanguage::Korean); // the file was there all along
        EXPECT_TRUE(loaded(holder)["param-labels"]["1"].contains("ko"));
    }
    {
        // Now the file is missing at the first call for another language. That attempt counts
        // although it found nothing, so the file written afterwards is not read by the Japanese
        // call.
        std::filesystem::remove(*KiDrawingJSON::translationFile());
        KiDrawingJSON holder;
        holder.parseOnLangChange(KivLanguage::Korean);
        EXPECT_EQ(loaded(holder), json::parse(smallDocument));
        support.writeTranslation(korean);
        holder.parseOnLangChange(KivLanguage::Japanese);
        EXPECT_EQ(loaded(holder), json::parse(smallDocument));
    }
}

TEST(KiDrawingJSONTest, MergeAddsLanguagesBesideEnglishAndReplacesNonObjects)
{
    ScopedEmbeddedDocument document(smallDocument);
    ScratchSupportFolder support("merge");
    const json koLabel = json::parse(R"([{"default": {"fill": ["f", 4291611852]}}])");
    // Two entries against the one in the document tell replacing from appending: replacing gives
    // 2, appending would give 3.
    const json newBg = json::parse(R"([{"default": {"fill": ["f", 1]}}, {"default": {"fill": ["f", 2]}}])");
    struct Case
    {
        const char* name;
        json translation;
        json expected;
    };
    json withKo = json::parse(smallDocument);
    withKo["param-labels"]["1"]["ko"] = koLabel;
    json withBg = json::parse(smallDocument);
    withBg["bg"] = newBg;
    const Case cases[] = {
        {"a language beside en", {{"param-labels", {{"1", {{"ko", koLabel}}}}}}, withKo},
        {"an array replaces the list", {{"bg", newBg}}, withBg},
    };
    for (const Case& c : cases)
    {
        support.writeTranslation(c.translation.dump());
        KiDrawingJSON holder;
        // Held across the merge: the merge must put a new document in place rather than edit this
        // one, which a reader may still be using.
        const auto before = holder.load();
        holder.parseOnLangChange(KivLanguage::Korean);
        EXPECT_EQ(loaded(holder), c.expected) << c.name;
        EXPECT_EQ(*before, json::parse(smallDocument)) << c.name << ": a reader keeps the document it loaded";
    }
}

TEST(KiDrawingJSONTest, DamagedTranslationFilesKeepTheDocumentAndCountAsDone)
{
    ScopedEmbeddedDocument document(smallDocument);
    ScratchSupportFolder support("damaged");
    struct Case
    {
        const char* name;
        std::string text;
        bool raw;
    };
    // The fourth case also carries a new label 9 that could be merged. Its absence afterwards
    // shows that a refused merge is dropped whole, not left half done.
    const Case cases[] = {
        {"not gzip", R"({"bg": []})", true},
        {"not JSON", "{bg: [}", false},
        {"not an object", R"([{"bg": []}])", false},
        {"an object meeting an array", R"({"param-labels": {"9": {"en": []}}, "bg": {"0": {}}})", false},
        {"an object meeting a list deeper down", R"({"param-labels": {"1": {"en": {"x": 1}}}})", false},
        {"an object meeting a text", R"({"md5": {"x": 1}})", false},
    };
    for (const Case& c : cases)
    {
        support.writeTranslation(c.text, c.raw);
        KiDrawingJSON holder;
        EXPECT_NO_THROW(holder.parseOnLangChange(KivLanguage::French)) << c.name;
        EXPECT_EQ(loaded(holder), json::parse(smallDocument)) << c.name;
        // A good file now takes the damaged one's place, so a second attempt would have something
        // to merge.
        support.writeTranslation(R"({"param-labels": {"1": {"fr": []}}})");
        holder.parseOnLangChange(KivLanguage::Spanish); // done once already: not retried
        EXPECT_EQ(loaded(holder), json::parse(smallDocument)) << c.name;
    }
}

TEST(KiDrawingJSONTest, ANonRegularFileInPlaceOfTheTranslationFileIsRefusedAtOnceAndKeepsTheDocument)
{
    ScopedEmbeddedDocument document(smallDocument);
    ScratchSupportFolder support("nonregular-translation");
    for (const auto& c : nonregular::cases)
    {
        SCOPED_TRACE(c.name);
        // The path is written out by hand, so it has to stay the place where the holder looks;
        // elsewhere the planted item would not be met at all.
        const auto file = support.folder() / "v3.9.4" / "0717_i18n.gz";
        nonregular::plant(file, c.kind);
        KiDrawingJSON holder;
        nonregular::returnsWithoutWaitingOnAPipe([&] { holder.parseOnLangChange(KivLanguage::French); },
                                                 {file});
        EXPECT_EQ(loaded(holder), json::parse(smallDocument));
        EXPECT_TRUE(nonregular::intact(file, c.kind));
    }
}

TEST(KiDrawingJSONTest, ASecondCallerWaitsForTheMergeAndThenSeesItsResult)
{
    ScopedEmbeddedDocument document(smallDocument);
    ScratchSupportFolder support("wait");
    support.writeTranslation(R"({"param-labels": {"2": {"ja": []}}})");
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    // The hook runs as the merge begins and holds it until release is set. It can serve one merge,
    // as a second set_value() on the same promise throws.
    KiDrawingJSON::mergeStarted() = [&]
    {
        started.set_value();
        released.wait();
    };
    {
        KiDrawingJSON holder;
        std::thread first([&] { holder.parseOnLangChange(KivLanguage::Japanese); });
        // Without this wait the second caller might get in first and do the merge itself.
        started.get_future().wait();
        std::promise<void> secondRuns;
        auto second = std::async(std::launch::async,
                                 [&]
                                 {
                                     // Signals just before the call, so the 200 ms below are not
                                     // spent on waiting for the thread to start.
                                     secondRuns.set_value();
                                     holder.parseOnLangChange(KivLanguage::Korean);
                                     return loaded(holder);
                                 });
        // Once the second caller runs, it is given time to get past the merge if nothing held it.
        secondRuns.get_future().wait();
        EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        // Has to come before get() and join(), which would otherwise wait for ever on a merge that
        // cannot end.
        release.set_value();
        EXPECT_TRUE(second.get()["param-labels"]["2"].contains("ja"));
        first.join();
    }
    // The hook captures this test's locals by reference and is reached through a static function,
    // so it has to be cleared before they go.
    KiDrawingJSON::mergeStarted() = nullptr;
}
