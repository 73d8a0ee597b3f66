// The editor's eleven typeface kinds, the text style that selects one (with size, colour and
// alignment), the family names under which paragraphs find the faces, and the store that makes each
// face once: two embedded fonts and instances of the variable text font in the maker's support folder.
#pragma once

#include "platform/text/Font.h"
#include "platform/text/FontCollection.h"
#include "platform/text/Typeface.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace juce
{

/** Kinds 0, 1, 2 and 7 to 10 are instances of the variable text font; 3, 4 and 5 are one embedded
    face (shaped differently); 6 the embedded symbols face. Any other value means kind 0. */
enum class KivTypeface : std::int32_t
{
    TextRegular = 0,
    TextItalic = 1,
    TextBold = 2,
    Symbols = 3,
    Numbers = 4,
    NumbersNarrow = 5,
    PluginSymbols = 6,
    TextBoldNarrow = 7,
    TextBoldNumbers = 8,
    TextNarrowest = 9,
    TextTableNumbers = 10
};

/** Horizontal alignment; where a drawing function places text vertically, Right means the bottom. */
enum class KivAlign : std::int32_t
{
    Left = 0,
    Centre = 1,
    Right = 2
};

/** The style of a run of text. Ordered field by field (kind, size, colour, alignment), so that text
    and style together can key an ordered map. */
struct KivTextStyle
{
    KivTypeface typeface = KivTypeface::TextRegular;
    float size = 24.0f;               // canvas pixels
    std::uint32_t color = 0xFF111111; // ARGB
    KivAlign align = KivAlign::Centre;

    /** The kind's face at size, grayscale anti-aliased, unhinted, at subpixel positions. A kind whose
        face could not be made gives a font without face, which draws in the default sans face. */
    gfx::Font getFont() const;

    friend bool operator<(const KivTextStyle& a, const KivTextStyle& b)
    {
        return std::tuple(std::int32_t(a.typeface), a.size, a.color, std::int32_t(a.align)) <
               std::tuple(std::int32_t(b.typeface), b.size, b.color, std::int32_t(b.align));
    }
    friend bool operator==(const KivTextStyle& a, const KivTextStyle& b)
    {
        return a.typeface == b.typeface && a.size == b.size && a.color == b.color && a.align == b.align;
    }
};

/** The paragraph family names of kinds 0 to 9, in kind order. */
extern const std::array<std::string, 10>& TypeFaceNames;

/** The family name of a kind: its own for 0 to 9, "KivTextRegular" for any other (kind 10 has none
    of its own). */
const std::string& KivTypefaceFamilyName(KivTypeface kind);

/** The shared face of a kind, made on the first request (once, also when threads ask together); null
    when its source cannot be loaded. Kinds 3, 4 and 5 give one face. */
std::shared_ptr<const gfx::Typeface> KivTypefaceFind(KivTypeface kind);

/** The paragraphs' font collection: the faces of kinds 0 to 9 under their family names, the system's
    fonts after them. Built on the first call. */
std::shared_ptr<gfx::FontCollection> GlobalFontCollection();

/** Makes and keeps the faces and the font collection. The process has one (current()); a face made
    empty stays empty, and a variable font installed later is not picked up. */
class KivTypefaceStore
{
  public:
    /** The variable font and its older, axis-less form, below the maker's support folder. */
    static constexpr const char* variableFontFile = ".assets/.textv.1";
    static constexpr const char* olderTextFontFile = ".assets/.textvi.1";

    KivTypefaceStore();
    KivTypefaceStore(const KivTypefaceStore&) = delete;
    KivTypefaceStore& operator=(const KivTypefaceStore&) = delete;

    std::shared_ptr<const gfx::Typeface> find(KivTypeface kind);
    std::shared_ptr<gfx::FontCollection> fontCollection();

    /** The store KivTypefaceFind and GlobalFontCollection use. */
    static KivTypefaceStore& current();

    /** For tests: while one lives, current() is a new, empty store, which asks operatingSystem for
        the system's type. Not for use while other threads look faces up. */
    class ScopedStore
    {
      public:
        explicit ScopedStore(std::function<SystemStats::OperatingSystemType()> operatingSystem = {});
        ~ScopedStore();
        ScopedStore(const ScopedStore&) = delete;
        ScopedStore& operator=(const ScopedStore&) = delete;

      private:
        std::unique_ptr<KivTypefaceStore> mStore;
        KivTypefaceStore* mPrevious;
    };

  private:
    struct Slot
    {
        std::once_flag once;
        std::shared_ptr<const gfx::Typeface> face;
    };

    std::shared_ptr<const gfx::Typeface> makeVariableKind(float weight, float width, float slant) const;

    std::function<SystemStats::OperatingSystemType()> mOperatingSystem;
    std::array<Slot, 9> mSlots;
    std::once_flag mCollectionOnce;
    std::shared_ptr<gfx::FontCollection> mCollection;
};

} // namespace juce
