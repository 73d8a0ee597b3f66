// KivTypeface: the kinds' sources and axis values, the store that makes each face once, the family
// names and the paragraphs' font collection.
#include "ui/graphics/KivTypeface.h"

#include "platform/NeverDestroyed.h"
#include "platform/support/SupportFolder.h"
#include "resources/QuandrelResources.h"

#include <atomic>

namespace juce
{

namespace
{
// variableText is read from a support file at run time; the other two are fonts embedded in the
// program's resources.
enum class Source
{
    variableText,
    numbers,
    pluginSymbols
};

/** One shared face: where it comes from and, for the variable font, its wght, wdth and slnt. */
struct SharedFace
{
    Source source;
    // The three axis values are read only for variableText; the embedded faces carry zeros that
    // nothing uses.
    float weight;
    float width;
    float slant;
};

// systemText, systemTextItalic, systemTextBold, zylNumbersCompressed, zylPluginSymbols,
// systemTextBoldNarrow, systemTextBoldNumbers, systemTextNarrowest, systemTextTableNumbers.
constexpr std::array<SharedFace, 9> sharedFaces{{
    {Source::variableText, 600.0f, 90.0f, 0.0f},
    {Source::variableText, 500.0f, 90.0f, -10.0f},
    {Source::variableText, 800.0f, 100.0f, 0.0f},
    {Source::numbers, 0.0f, 0.0f, 0.0f},
    {Source::pluginSymbols, 0.0f, 0.0f, 0.0f},
    {Source::variableText, 800.0f, 60.0f, 0.0f},
    {Source::variableText, 800.0f, 50.0f, 0.0f},
    {Source::variableText, 500.0f, 50.0f, -10.0f},
    {Source::variableText, 550.0f, 80.0f, 0.0f},
}};

/** The shared face of each kind 0..10; other kinds take kind 0's. */
constexpr std::array<std::size_t, 11> sharedFaceOfKind{0, 1, 2, 3, 3, 3, 4, 5, 6, 7, 8};

// Several kinds can lead to one face: 3, 4 and 5 all give index 3, while 7 gives 5. A value
// outside 0..10, such as 11 or -1, gives 0.
std::size_t sharedFaceIndex(KivTypeface kind)
{
    const auto k = std::int32_t(kind);
    return k >= 0 && k <= 10 ? sharedFaceOfKind[std::size_t(k)] : 0;
}

// Null means that no scoped store is installed and current() uses the process's own. The local
// static is initialised on first use, so the order in which source files initialise does not
// matter.
std::atomic<KivTypefaceStore*>& installedStore()
{
    static std::atomic<KivTypefaceStore*> store{nullptr};
    return store;
}

// The names and the process's store are never destroyed: the editor and its render thread may still
// lay out and draw text while the exit handlers run.
const NeverDestroyed<std::array<std::string, 10>> typefaceNames{
    {"KivTextRegular", "KivTextItalic", "KivTextBold", "KivSymbols", "KivNumbers", "KivNumbersNarrow",
     "KivPluginSymbols", "KivTextBoldNarrow", "KivTextBoldNumbers", "KivTextNarrowest"}};
} // namespace

// constinit requires the reference to be bound at compile time, so it is valid before dynamic
// initialisers run.
constinit const std::array<std::string, 10>& TypeFaceNames = typefaceNames.get();

const std::string& KivTypefaceFamilyName(KivTypeface kind)
{
    // The limit here is 9, not 10: kind 10 has a face but no family, so it gets the name of kind
    // 0.
    const auto k = std::int32_t(kind);
    return TypeFaceNames[k >= 0 && k <= 9 ? std::size_t(k) : 0];
}

gfx::Font KivTextStyle::getFont() const
{
    gfx::Font font(KivTypefaceFind(typeface), size);
    font.setEdging(gfx::Font::Edging::subpixelAntiAlias);
    // Without hinting and with subpixel positioning, glyphs keep their outlines and fractional
    // advances, which suits text drawn at arbitrary scales.
    font.setHinting(gfx::Font::Hinting::none);
    font.setSubpixel(true);
    return font;
}

std::shared_ptr<const gfx::Typeface> KivTypefaceFind(KivTypeface kind)
{
    return KivTypefaceStore::current().find(kind);
}

std::shared_ptr<gfx::FontCollection> GlobalFontCollection()
{
    return KivTypefaceStore::current().fontCollection();
}

KivTypefaceStore::KivTypefaceStore() = default;

// An installed ScopedStore takes precedence; the process's store is built only when first needed.
KivTypefaceStore& KivTypefaceStore::current()
{
    if (KivTypefaceStore* installed = installedStore().load())
        return *installed;
    static NeverDestroyed<KivTypefaceStore> process;
    return process.get();
}

// Puts a fresh store in place of the current one for the lifetime of the object. The previous
// pointer is read before the new one is installed, so scopes can nest, provided they end in
// reverse order.
KivTypefaceStore::ScopedStore::ScopedStore(std::function<SystemStats::OperatingSystemType()> operatingSystem)
    : mStore(std::make_unique<KivTypefaceStore>()), mPrevious(installedStore().load())
{
    // Set before the store is published, so no face can be made without it.
    mStore->mOperatingSystem = std::move(operatingSystem);
    installedStore().store(mStore.get());
}

KivTypefaceStore::ScopedStore::~ScopedStore()
{
    // The pointer is put back before mStore is destroyed, which happens after this body.
    // References obtained from current() during the scope end with it.
    installedStore().store(mPrevious);
}

// Makes one text face from its file. Returns null when the file is missing or cannot be read as a
// font; on the older systems the axis values are ignored, so the text kinds all look alike there.
std::shared_ptr<const gfx::Typeface> KivTypefaceStore::makeVariableKind(float weight, float width,
                                                                        float slant) const
{
    const auto system = mOperatingSystem ? mOperatingSystem() : SystemStats::getOperatingSystemType();
    // macOS 10.13 and older have no variable fonts: the older face is used as it is.
    const bool olderSystem = (system & SystemStats::MacOSX) != 0 && system <= SystemStats::MacOSX_10_13;
    const auto file = support::supportFile(olderSystem ? olderTextFontFile : variableFontFile);
    if (!file)
        return nullptr;
    auto base = gfx::Typeface::makeFromFile(*file, 0);
    if (base == nullptr || olderSystem)
        return base;
    return base->makeClone({{gfx::fourCharTag("wght"), weight},
                            {gfx::fourCharTag("wdth"), width},
                            {gfx::fourCharTag("slnt"), slant}});
}

// Slots belong to shared faces, not to kinds, so kinds 3, 4 and 5 return the same object. The
// first caller makes the face while others asking for it wait. A null result is kept as well: a
// font that could not be made is not tried again in this store.
std::shared_ptr<const gfx::Typeface> KivTypefaceStore::find(KivTypeface kind)
{
    const std::size_t index = sharedFaceIndex(kind);
    Slot& slot = mSlots[index];
    std::call_once(slot.once,
                   [this, &slot, index]
                   {
                       const SharedFace& face = sharedFaces[index];
                       switch (face.source)
                       {
                       case Source::variableText:
                           slot.face = makeVariableKind(face.weight, face.width, face.slant);
                           break;
                       case Source::numbers:
                       {
                           const auto blob = QuandrelResources::zylNumbersCompressedTtf();
                           slot.face = gfx::Typeface::makeFromData(blob.data, blob.size, 0);
                           break;
                       }
                       case Source::pluginSymbols:
                       {
                           const auto blob = QuandrelResources::zylPluginSymbolsOtf();
                           slot.face = gfx::Typeface::makeFromData(blob.data, blob.size, 0);
                           break;
                       }
                       }
                   });
    // Read without a lock: call_once has finished, and its write to the slot comes before this
    // read.
    return slot.face;
}

// Built on first use and then shared. Calling find inside this call_once does not deadlock,
// because each slot has a flag of its own.
std::shared_ptr<gfx::FontCollection> KivTypefaceStore::fontCollection()
{
    std::call_once(mCollectionOnce,
                   [this]
                   {
                       auto provider = std::make_shared<gfx::TypefaceFontProvider>();
                       // Kind 2 before kind 1; kind 10 has no family of its own.
                       for (int kind : {0, 2, 1, 3, 4, 5, 6, 7, 8, 9})
                           provider->registerTypeface(find(KivTypeface(kind)),
                                                      TypeFaceNames[std::size_t(kind)]);
                       auto collection = std::make_shared<gfx::FontCollection>();
                       collection->setDefaultFontManager(gfx::FontManager::refDefault());
                       collection->setAssetFontManager(std::move(provider));
                       // Stored as the last step, so an exception earlier leaves mCollection empty
                       // and the next call builds it again.
                       mCollection = std::move(collection);
                   });
    return mCollection;
}

} // namespace juce
