// KiDrawingJSON: the editor's drawing document, parsed once while a holder lives and handed to readers
// as an immutable shared document; merges an installed translation file on the first request for a
// language other than English.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "resources/QuandrelResources.h"
#include "ui/graphics/ZYLAtomicSharedPtr.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

/** One per process while anyone holds it, through a juce::SharedResourcePointer<KiDrawingJSON>.

    Readers call load() and walk the document with lookup() (or childOf()), never with the JSON
    library's const operator[], which is undefined for a missing key: a missing key at any level reads
    as null, which builds an empty composite. The document is never changed in place: a translation
    merge publishes a new one, and a reader keeps drawing from the one it loaded until it lets go.

    Nothing here throws to a reader, and nothing is logged: an embedded document that does not parse
    leaves a null document; a translation file that is not gzip, not a JSON object, or whose objects
    meet an array, text or number of the document keeps the document as it was, and the merge counts
    as done (it is not tried again while the holder lives). */
class KiDrawingJSON
{
  public:
    KiDrawingJSON();
    KiDrawingJSON(const KiDrawingJSON&) = delete;
    KiDrawingJSON& operator=(const KiDrawingJSON&) = delete;

    /** Copies the bytes, gunzips them with the framework's gzip stream, reads the text and parses it
        (no callback, no comments). Any failure, a parse error included, gives null; so does size 0. */
    static nlohmann::json parse(const void* data, std::size_t size);

    /** Nothing for English. For any other language, the first call merges the translation file
        (translationFile()) if it exists; later calls, and callers that arrive during the merge, wait
        for the first to finish and then return. */
    void parseOnLangChange(KivLanguage::Language language);

    /** The current document (null when the embedded one did not parse; never an empty pointer). */
    std::shared_ptr<const nlohmann::json> load() const { return mJSON.load(); }

    /** node[key] when node is an object holding key, else null. */
    static const nlohmann::json& childOf(const nlohmann::json& node, std::string_view key);
    /** Walks keys from node with childOf. */
    static const nlohmann::json& lookup(const nlohmann::json& node,
                                        std::initializer_list<std::string_view> keys);

    /** Where the translation file would be: "v<version>/0717_i18n.gz" in the maker's support folder. */
    static std::optional<std::filesystem::path> translationFile();

    /** Test seams. The embedded document comes from embeddedSource() when one is set (tests count
        parses through it or give a small document); mergeStarted(), when set, runs at the start of a
        translation merge. Set both before any holder exists. */
    static std::function<QuandrelResources::Blob()>& embeddedSource();
    static std::function<void()>& mergeStarted();

  private:
    void mergeTranslation() noexcept;

    std::once_flag mLangOnceFlag;
    ZYLAtomicSharedPtr<const nlohmann::json> mJSON;
};
