// The line shaper against HarfBuzz called directly: each run of a line holds exactly what hb_shape
// gives for that run's text with the run's direction, script and language; runs come in visual
// order with the paragraph direction of the first strong character; fonts fall back through
// fontconfig where the face lacks a character.
#include "platform/text/Shaper.h"

#include "TextTestSupport.h"

#include <hb.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using gfx::fourCharTag;

// One shaped run, copied out of the shaper's callbacks so that it outlives the shaping.
// Recorder::runBuffer fills the descriptive fields and sizes the four arrays, and the shaper then
// writes the glyph data straight into them.
struct RecordedRun
{
    std::string text;
    std::size_t begin = 0; // byte offset of the run's text
    // Bidi embedding level: even runs read left to right, odd ones right to left, so the tests
    // look only at the lowest bit.
    std::uint8_t level = 0;
    std::string family;
    std::vector<gfx::GlyphID> glyphs;
    std::vector<gfx::Point> positions; // pen positions, from the run's start point
    std::vector<gfx::Point> offsets;
    std::vector<std::uint32_t> clusters;
    gfx::Point advance;
    gfx::Point start;
};

/** Records every run, asking for offsets apart from positions. */
class Recorder final : public gfx::Shaper::RunHandler
{
  public:
    // Keeps only the pointer, so the text must stay alive until shaping is over; runBuffer reads
    // the bytes of each run through it.
    explicit Recorder(const char* text) : mText(text) {}
    std::vector<RecordedRun> runs;
    int lines = 0;
    int infos = 0;

    void beginLine() override { ++lines; }
    void runInfo(const RunInfo&) override { ++infos; }
    void commitRunInfo() override {}
    Buffer runBuffer(const RunInfo& info) override
    {
        // Growing the list may move earlier records, but a moved vector keeps its heap storage, so
        // array pointers already handed out stay valid.
        RecordedRun& run = runs.emplace_back();
        run.text.assign(mText + info.utf8Range.begin, info.utf8Range.size);
        run.begin = info.utf8Range.begin;
        run.level = info.bidiLevel;
        run.family = info.font.typefaceOrDefault()->familyName();
        run.glyphs.resize(info.glyphCount);
        run.positions.resize(info.glyphCount);
        run.offsets.resize(info.glyphCount);
        run.clusters.resize(info.glyphCount);
        run.advance = info.advance;
        run.start = mPen;
        // The last member is the point the run starts from. The shaper adds it to the positions,
        // which is why the tests expect the first glyph at run.start and not at zero.
        return {run.glyphs.data(), run.positions.data(), run.offsets.data(), run.clusters.data(), mPen};
    }
    void commitRunBuffer(const RunInfo& info) override
    {
        // The pen moves on only at commit, so the next runBuffer call sees the end of this run as
        // its start.
        mPen.x += info.advance.x;
        mPen.y += info.advance.y;
    }
    void commitLine() override {}

  private:
    const char* mText;
    // A start other than zero shows that positions honour the given point. The expected pen in the
    // first test starts from the same 5.
    gfx::Point mPen{5.0f, 0.0f};
};

// Shapes the text as one line and returns its runs in the order the shaper delivered them, which
// is visual order. Features are optional and carry byte ranges into the text.
std::vector<RecordedRun> shape(const std::string& text, const gfx::Font& font, std::uint8_t level,
                               const std::vector<gfx::Shaper::Feature>& features = {})
{
    // The iterators and the recorder all work on this one buffer. The records returned own copies
    // of their text, so they don't depend on it afterwards.
    const char* utf8 = text.c_str();
    const auto bidi = gfx::Shaper::makeBiDiRunIterator(utf8, text.size(), level);
    const auto language = gfx::Shaper::makeStdLanguageRunIterator(utf8, text.size());
    // Zyyy is the ISO 15924 code for common characters. It stays the script of a text with no
    // letters, as the "12 / 34" case expects.
    const auto script = gfx::Shaper::makeScriptRunIterator(utf8, text.size(), fourCharTag("Zyyy"));
    // The language iterator goes in as a raw pointer, so it has to be made before this one; being
    // declared earlier, it is also destroyed later.
    const auto fonts =
        gfx::Shaper::makeFontRunIterator(utf8, text.size(), font, gfx::FontManager::refDefault(), "Times",
                                         gfx::FontStyle::bold(), language.get());
    Recorder recorder(utf8);
    gfx::Shaper::make()->shape(utf8, text.size(), *fonts, *bidi, *script, *language, features.data(),
                               features.size(), &recorder);
    // Holds for the empty text too, which must still begin exactly one line.
    EXPECT_EQ(recorder.lines, 1);
    EXPECT_EQ(std::size_t(recorder.infos), recorder.runs.size());
    return recorder.runs;
}

/** hb_shape of the text alone, in font units, with the given direction, script and language. */
struct Reference
{
    // Copies of HarfBuzz's output in its own order, which for right-to-left text is already
    // visual: the last letter comes first.
    std::vector<hb_glyph_info_t> infos;
    std::vector<hb_glyph_position_t> positions;
};

// Shapes the run's text in a buffer of its own, so clusters count from the run's first byte and
// the caller has to add the run's offset in the line.
Reference harfBuzz(const std::string& text, bool rightToLeft, std::uint32_t script,
                   const std::string& language)
{
    hb_blob_t* blob = hb_blob_create_from_file(texttest::dejaVuSans().c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    // With the scale set to the units per em, positions come out as plain font units, and the
    // caller alone converts them to pixels.
    hb_font_set_scale(font, int(hb_face_get_upem(face)), int(hb_face_get_upem(face)));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(script));
    // A length of -1 tells HarfBuzz that the string ends at its null byte.
    hb_buffer_set_language(buffer, hb_language_from_string(language.c_str(), -1));
    // No feature list means HarfBuzz's default features, such as kerning and ligatures, just as
    // shape() passes none in this comparison.
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // The two arrays belong to the buffer, so they must be copied before it is destroyed below.
    Reference out{{infos, infos + count}, {positions, positions + count}};
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

struct ExpectedRun
{
    std::string text;
    bool rightToLeft;
    // Goes to the reference shaping only; RecordedRun has no script, so a wrong one shows up
    // through differing glyphs or positions.
    std::uint32_t script;
};
} // namespace

TEST(Shaper, EachRunIsHarfBuzzsShapingOfItsText)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::uint8_t level;
        std::vector<ExpectedRun> visualRuns;
    };
    // In the first case the runs "abc ", Hebrew with its space, and "123" have levels 0, 1 and 2,
    // so the digits come before the Hebrew on screen. Digits and spaces take the script of the
    // letters before them: "123" counts as Hebrew, and the space after the Arabic word is a run of
    // its own because its script differs from that of "two" and its direction from that of the
    // word.
    const std::vector<Case> cases = {
        {"Hebrew between Latin and numbers",
         "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123",
         gfx::bidiLevelAutoLeftToRight,
         {{"abc ", false, fourCharTag("Latn")},
          {"123", false, fourCharTag("Hebr")},
          {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", true, fourCharTag("Hebr")}}},
        {"Arabic word between Latin words",
         "one \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 two",
         gfx::bidiLevelAutoLeftToRight,
         {{"one ", false, fourCharTag("Latn")},
          {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true, fourCharTag("Arab")},
          {" ", false, fourCharTag("Arab")},
          {"two", false, fourCharTag("Latn")}}},
        {"e with a combining acute",
         "e\xCC\x81",
         gfx::bidiLevelAutoLeftToRight,
         {{"e\xCC\x81", false, fourCharTag("Latn")}}},
        {"Greek among Latin",
         "alpha \xCE\xB1\xCE\xB2\xCE\xB3 beta",
         gfx::bidiLevelAutoLeftToRight,
         {{"alpha ", false, fourCharTag("Latn")},
          {"\xCE\xB1\xCE\xB2\xCE\xB3 ", false, fourCharTag("Grek")},
          {"beta", false, fourCharTag("Latn")}}},
        {"right to left from the first strong character",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc",
         gfx::bidiLevelAutoLeftToRight,
         {{"abc", false, fourCharTag("Latn")},
          {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", true, fourCharTag("Hebr")}}},
        {"left to right where nothing decides",
         "12 / 34",
         gfx::bidiLevelAutoLeftToRight,
         {{"12 / 34", false, fourCharTag("Zyyy")}}},
    };
    const float size = 20.0f;
    const gfx::Font font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), size);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto runs = shape(c.text, font, c.level);
        // Must stop the test on a mismatch, since the loop indexes visualRuns by the run number.
        ASSERT_EQ(runs.size(), c.visualRuns.size());
        float pen = 5.0f;
        for (std::size_t r = 0; r < runs.size(); ++r)
        {
            const RecordedRun& run = runs[r];
            const ExpectedRun& expected = c.visualRuns[r];
            SCOPED_TRACE(expected.text);
            EXPECT_EQ(run.text, expected.text);
            EXPECT_EQ((run.level & 1) != 0, expected.rightToLeft);
            // Exact equality works because pen adds the same floats in the same order as the
            // recorder's own pen.
            EXPECT_EQ(run.start.x, pen);
            const auto reference =
                harfBuzz(expected.text, expected.rightToLeft, expected.script, gfx::processLanguage());
            ASSERT_EQ(run.glyphs.size(), reference.infos.size());
            // DejaVu Sans has 2048 units to the em, so an advance of 1024 units is 10 pixels at
            // size 20.
            const float scale = size / 2048.0f;
            float x = run.start.x;
            for (std::size_t g = 0; g < run.glyphs.size(); ++g)
            {
                // After hb_shape the codepoint field holds a glyph index, no longer a character.
                EXPECT_EQ(run.glyphs[g], reference.infos[g].codepoint);
                // The expected x sums advances alone. The recorder asked for offsets separately,
                // so an offset mixed into the position would fail here.
                EXPECT_NEAR(run.positions[g].x, x, 1e-3);
                EXPECT_NEAR(run.offsets[g].x, reference.positions[g].x_offset * scale, 1e-3);
                // HarfBuzz's y axis points up and the canvas's points down, hence the sign.
                EXPECT_NEAR(run.offsets[g].y, -reference.positions[g].y_offset * scale, 1e-3);
                x += reference.positions[g].x_advance * scale;
                // Clusters are byte offsets into the whole text.
                EXPECT_EQ(run.clusters[g], run.begin + reference.infos[g].cluster);
            }
            EXPECT_NEAR(run.advance.x, x - run.start.x, 1e-3);
            pen += run.advance.x;
        }
    }
}

TEST(Shaper, ClustersAreByteOffsetsIntoTheWholeTextInGlyphOrder)
{
    // Bytes 0 to 2 are "ab" and the space; the two Hebrew letters take two bytes each, starting at
    // 3 and 5.
    const std::string text = "ab \xD7\xA9\xD7\x9C";
    const auto runs = shape(text, gfx::Font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 12.0f),
                            gfx::bidiLevelAutoLeftToRight);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].clusters, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(runs[1].clusters, (std::vector<std::uint32_t>{5, 3})); // right to left: the last letter first
}

TEST(Shaper, ArabicLettersTakeTheirJoiningForms)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    const std::string word = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"; // four letters, all joining
    const auto runs = shape("one " + word + " two", gfx::Font(face, 16.0f), gfx::bidiLevelAutoLeftToRight);
    // The runs are "one ", the word, a space and "two", so index 1 below is the Arabic word.
    ASSERT_EQ(runs.size(), 4u);
    std::vector<gfx::GlyphID> isolated;
    // Inserting at the front reverses the letters, to match the right-to-left glyph order of the
    // run.
    for (char32_t c : {U'\u0633', U'\u0644', U'\u0627', U'\u0645'})
        isolated.insert(isolated.begin(), face->glyphForCodePoint(c)); // visual order
    // One differing glyph is enough, and so is a differing count, as when lam and alef merge into
    // a ligature.
    EXPECT_NE(runs[1].glyphs, isolated);
}

TEST(Shaper, FeaturesReachTheirByteRangesOnly)
{
    // The fixture's digits are proportional ("1" is 300 units wide) unless tnum makes them 600; a
    // kern pair pulls two proportional "1"s 100 units together.
    const gfx::Font font(gfx::Typeface::makeFromFile(texttest::testFont("TabularFixture.ttf")), 10.0f);
    const std::string ones(150, '1');
    // tnum stops before byte 100, while the kern range reaches far past the 150 bytes of text and
    // must simply end with it.
    const auto runs = shape(ones, font, gfx::bidiLevelAutoLeftToRight,
                            {{fourCharTag("tnum"), 1, 0, 100}, {fourCharTag("kern"), 1, 0, 1000}});
    // A feature that changes in the middle of the text must not split the run.
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].glyphs.size(), 150u);
    // At size 10 a tabular digit advances 600 units, or 6 pixels. From glyph 100 on, each pair
    // advances 300 - 100 = 200 units, or 2 pixels. The last glyph has no successor, so the loop
    // stops one early.
    for (std::size_t g = 0; g + 1 < 150; ++g)
        EXPECT_NEAR(runs[0].positions[g + 1].x - runs[0].positions[g].x, g < 100 ? 6.0f : 2.0f, 1e-4) << g;
    // No features are passed here, so the kern pair applies by default.
    const auto plain = shape("11", font, gfx::bidiLevelAutoLeftToRight);
    EXPECT_NEAR(plain[0].advance.x, 5.0f, 1e-4); // 300 - 100 + 300 units
}

TEST(Shaper, CharactersTheFaceLacksFallBackToASystemFace)
{
    const auto fixture = gfx::Typeface::makeFromFile(texttest::testFont("TabularFixture.ttf"));
    // The last four bytes encode U+10FFFD, a private use character that no ordinary font covers.
    const auto runs = shape("12ab\xF4\x8F\xBF\xBD", gfx::Font(fixture, 10.0f), gfx::bidiLevelAutoLeftToRight);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "12");
    EXPECT_EQ(runs[0].family, "Quandrel Tabular Fixture");
    // Letters: the fallback asked for "Times" in bold, which this system answers with a serif face.
    EXPECT_EQ(runs[1].text, "ab");
    EXPECT_NE(runs[1].family, "Quandrel Tabular Fixture");
    // A glyph other than 0 shows that the fallback face really has the letter, not just a
    // different family name.
    EXPECT_NE(runs[1].glyphs[0], 0);
    // A character no installed font has stays with the face (as its missing glyph).
    EXPECT_EQ(runs[2].family, "Quandrel Tabular Fixture");
    EXPECT_EQ(runs[2].glyphs, std::vector<gfx::GlyphID>{0});
}

TEST(Shaper, IllFormedTextShapesAsReplacementCharacters)
{
    const auto face = gfx::Typeface::makeFromFile(texttest::dejaVuSans());
    // In UTF-8 the byte E9 opens a three-byte sequence, but the text ends there, so the one byte
    // becomes one U+FFFD.
    const std::string latin1 = "Caf\xE9"; // a Latin-1 name passed as UTF-8
    const auto runs = shape(latin1, gfx::Font(face, 12.0f), gfx::bidiLevelAutoLeftToRight);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].glyphs.size(), 4u);
    EXPECT_EQ(runs[0].glyphs[3], face->glyphForCodePoint(0xFFFD));
    EXPECT_EQ(runs[0].clusters[3], 3u);
}

TEST(Shaper, AnEmptyTextGivesAnEmptyLine)
{
    // shape() itself checks that one line was begun; what is left to check is that no run came
    // with it.
    const auto runs = shape("", gfx::Font(gfx::Typeface::makeFromFile(texttest::dejaVuSans()), 12.0f),
                            gfx::bidiLevelAutoLeftToRight);
    EXPECT_TRUE(runs.empty());
}

TEST(Shaper, VisualOrderReversesRunsFromTheHighestLevelDown)
{
    struct Case
    {
        std::vector<std::uint8_t> levels;
        // Logical run indices listed from left to right on screen.
        std::vector<std::size_t> order;
    };
    // For {0, 1, 2, 2, 1, 0}, reversing the stretch at level 2 gives 0 1 3 2 4 5. Reversing
    // everything at level 1 or above then gives 0 4 2 3 1 5, which puts the two level 2 runs back
    // in reading order.
    const std::vector<Case> cases = {
        {{}, {}},
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},
        {{0, 1, 2, 2, 1, 0}, {0, 4, 2, 3, 1, 5}},
        {{2, 1, 2}, {2, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx::shaping::visualOrder(c.levels), c.order);
}
