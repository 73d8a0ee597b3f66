// Shaping one line of text with HarfBuzz: the text is cut where the bidi level, the script, the
// language or the font changes (runs found by iterators, each of which may be replaced), each piece
// is shaped with its direction, script, language and OpenType features, and the runs go to a
// handler in visual order.
#pragma once

#include "platform/canvas/Geometry.h"
#include "platform/text/Font.h"
#include "platform/text/FontManager.h"
#include "platform/text/HarfBuzzShape.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace gfx
{

/** Bidi levels that ask for the paragraph direction of the first strong character, left to right
    (or right to left) when no character decides. */
inline constexpr std::uint8_t bidiLevelAutoLeftToRight = shaping::autoLeftToRight;
inline constexpr std::uint8_t bidiLevelAutoRightToLeft = shaping::autoRightToLeft;

/** The process locale's language as a BCP 47 tag ("en-US" for en_US.UTF-8; "en" for the C and POSIX
    locales); empty when the locale cannot be read. Read once. */
const std::string& processLanguage();

class Shaper
{
  public:
    /** Runs over the bytes of a text. consume() moves to the next run (it is called before the first
        read); endOfCurrentRun() is the byte offset where the current run ends. */
    class RunIterator
    {
      public:
        virtual ~RunIterator() = default;
        virtual void consume() = 0;
        virtual std::size_t endOfCurrentRun() const = 0;
        virtual bool atEnd() const = 0;
    };
    class FontRunIterator : public RunIterator
    {
      public:
        virtual const Font& currentFont() const = 0;
    };
    class BiDiRunIterator : public RunIterator
    {
      public:
        /** Even left to right, odd right to left. */
        virtual std::uint8_t currentLevel() const = 0;
    };
    class ScriptRunIterator : public RunIterator
    {
      public:
        /** The ISO 15924 code as a four-character tag ("Latn", "Zyyy"). */
        virtual std::uint32_t currentScript() const = 0;
    };
    class LanguageRunIterator : public RunIterator
    {
      public:
        /** A BCP 47 tag. */
        virtual const char* currentLanguage() const = 0;
    };

    /** An OpenType feature with its value over the bytes [start, end) of the text. */
    struct Feature
    {
        std::uint32_t tag = 0;
        std::uint32_t value = 0;
        std::size_t start = 0;
        std::size_t end = 0;
    };

    /** Receives a shaped line: beginLine, runInfo for every run, commitRunInfo, then runBuffer and
        commitRunBuffer for every run, commitLine. Runs come in visual order (left to right). */
    class RunHandler
    {
      public:
        struct Range
        {
            std::size_t begin = 0;
            std::size_t size = 0;
        };
        struct RunInfo
        {
            const Font& font;
            std::uint8_t bidiLevel;
            Point advance;
            std::size_t glyphCount;
            Range utf8Range; // the bytes of the text this run shows
        };
        /** Where the shaper writes a run: glyphs, positions (from point), offsets (may be null: then
            they are added to the positions) and clusters (may be null), each glyphCount long. A
            cluster is the byte offset in the whole text of the first character of the glyph's
            cluster. */
        struct Buffer
        {
            GlyphID* glyphs = nullptr;
            Point* positions = nullptr;
            Point* offsets = nullptr;
            std::uint32_t* clusters = nullptr;
            Point point;
        };

        virtual ~RunHandler() = default;
        virtual void beginLine() = 0;
        virtual void runInfo(const RunInfo&) = 0;
        virtual void commitRunInfo() = 0;
        virtual Buffer runBuffer(const RunInfo&) = 0;
        virtual void commitRunBuffer(const RunInfo&) = 0;
        virtual void commitLine() = 0;
    };

    /** Bidi runs (fribidi) at a level: even or odd for a fixed direction, or one of the automatic
        levels above. Null when the text cannot be read. */
    static std::unique_ptr<BiDiRunIterator> makeBiDiRunIterator(const char* utf8, std::size_t bytes,
                                                                std::uint8_t bidiLevel);
    /** Script runs: characters of the common and inherited scripts join the run around them; a text
        of such characters alone has defaultScript. */
    static std::unique_ptr<ScriptRunIterator> makeScriptRunIterator(const char* utf8, std::size_t bytes,
                                                                    std::uint32_t defaultScript);
    /** One run in the process locale's language; null when the locale cannot be read. */
    static std::unique_ptr<LanguageRunIterator> makeStdLanguageRunIterator(const char* utf8,
                                                                           std::size_t bytes);
    /** Font runs: the font's face where it maps the character, else a face that fallback finds for
        requestName and requestStyle in the language (may be null), else the font's face. Marks stay
        with the face of the character they follow when it maps them. Null without a font manager. */
    static std::unique_ptr<FontRunIterator>
    makeFontRunIterator(const char* utf8, std::size_t bytes, const Font& font,
                        std::shared_ptr<FontManager> fallback, const char* requestName,
                        FontStyle requestStyle, const LanguageRunIterator* language);

    static std::unique_ptr<Shaper> make();
    /** Releases the HarfBuzz fonts kept for shaping; safe while other threads shape. */
    static void purgeCaches();

    /** Shapes the whole text as one line (it is never wrapped) into handler. The iterators must run
        over the same text. */
    void shape(const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
               ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
               std::size_t featureCount, RunHandler* handler) const;
};

} // namespace gfx
