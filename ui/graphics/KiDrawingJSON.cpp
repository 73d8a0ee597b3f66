#include "ui/graphics/KiDrawingJSON.h"

#include "platform/NeverDestroyed.h"
#include "platform/files/WholeFile.h"
#include "platform/support/SupportFolder.h"

#include <juce_core/juce_core.h>

#include <string>

// The empty document and the seams are never destroyed: the editor may still read the document, or
// make it, while the exit handlers run.
namespace
{
const nlohmann::json& nullDocument()
{
    static const NeverDestroyed<nlohmann::json> empty;
    return empty.get();
}
} // namespace

std::function<QuandrelResources::Blob()>& KiDrawingJSON::embeddedSource()
{
    static NeverDestroyed<std::function<QuandrelResources::Blob()>> source;
    return source.get();
}

std::function<void()>& KiDrawingJSON::mergeStarted()
{
    static NeverDestroyed<std::function<void()>> hook;
    return hook.get();
}

KiDrawingJSON::KiDrawingJSON()
{
    const QuandrelResources::Blob blob =
        embeddedSource() ? embeddedSource()() : QuandrelResources::kiDrawingJson();
    mJSON.store(std::make_shared<const nlohmann::json>(parse(blob.data, blob.size)));
}

nlohmann::json KiDrawingJSON::parse(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    try
    {
        juce::MemoryInputStream compressed(data, size, true);
        juce::GZIPDecompressorInputStream gunzip(&compressed, false,
                                                 juce::GZIPDecompressorInputStream::gzipFormat);
        const juce::String text = gunzip.readEntireStreamAsString();
        return nlohmann::json::parse(text.toStdString(), nullptr, true, false);
    }
    catch (...)
    {
        return nullptr;
    }
}

void KiDrawingJSON::parseOnLangChange(KivLanguage::Language language)
{
    if (language == KivLanguage::English)
        return;
    std::call_once(mLangOnceFlag, [this] { mergeTranslation(); });
}

std::optional<std::filesystem::path> KiDrawingJSON::translationFile()
{
    // QUANDREL_VERSION is the project's version, given by the build.
    return support::supportFile(std::filesystem::path("v" QUANDREL_VERSION) / "0717_i18n.gz");
}

void KiDrawingJSON::mergeTranslation() noexcept
{
    // Every way out of here completes the once-only call: a damaged file is not tried again.
    try
    {
        if (mergeStarted())
            mergeStarted()();
        const auto file = translationFile();
        std::error_code error;
        if (!file || !std::filesystem::exists(*file, error))
            return;
        const files::ReadResult read = files::readAll(juce::File(file->string()));
        const auto current = mJSON.load();
        auto merged = std::make_shared<nlohmann::json>(*current);
        const nlohmann::json translation = parse(read.bytes.data(), read.bytes.size());
        if (!translation.is_object())
            return;
        // Objects merge key by key (a null in the document becomes an object first); anything else
        // replaces what was there. An object meeting an array, text or number throws: keep the document.
        merged->update(translation, true);
        mJSON.store(std::move(merged));
    }
    catch (...)
    {
    }
}

const nlohmann::json& KiDrawingJSON::childOf(const nlohmann::json& node, std::string_view key)
{
    if (!node.is_object())
        return nullDocument();
    const auto found = node.find(std::string(key));
    return found != node.end() ? *found : nullDocument();
}

const nlohmann::json& KiDrawingJSON::lookup(const nlohmann::json& node,
                                            std::initializer_list<std::string_view> keys)
{
    const nlohmann::json* at = &node;
    for (std::string_view key : keys)
        at = &childOf(*at, key);
    return *at;
}
