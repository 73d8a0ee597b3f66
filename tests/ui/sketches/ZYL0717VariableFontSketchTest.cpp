// The lettering: reading and writing outline text, weight interpolation over the stored glyph document,
// the words' colours from Drive, power and the section switches, the path conversion, refusal of
// outlines that cannot be interpolated, and the ink the words lay down.
#include "SketchTestSupport.h"

#include "core/parameters/KiParameters.h"
#include "ui/sketches/KivJuceToSkia.h"
#include "ui/sketches/ZYL0717KivSketch.h"
#include "ui/sketches/ZYL0717VariableFontSketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace
{
using Sketch = ZYL0717VariableFontSketch;

// Drops the command letters and keeps the coordinates in order, so two outlines of the same
// structure can be compared index by index. A token that is neither a letter nor a number makes
// std::stof throw.
std::vector<float> numbersOf(const std::string& text)
{
    std::vector<float> out;
    std::istringstream in(text);
    std::string token;
    // The cast is needed because std::isalpha is undefined for a negative char.
    while (in >> token)
        if (!std::isalpha(static_cast<unsigned char>(token[0])))
            out.push_back(std::stof(token));
    return out;
}

// The sum of the layer's alpha, a measure of the ink laid down.
double inkOf(Sketch& sketch, float scale)
{
    // A larger scale has more pixels and so a larger sum: compare results only at the same scale.
    auto surface = sketchtest::drawLayer(sketch, scale);
    double sum = 0.0;
    for (int y = 0; y < surface->height(); ++y)
        for (int x = 0; x < surface->width(); ++x)
            sum += sketchtest::alphaOf(surface->pixelAt(x, y));
    return sum;
}

// Varies the tube word and the colour inputs alone. The tape, wow and opto values stay 0; for tape
// and opto that is a stored weight, so those words keep an outline.
void update(Sketch& s, float tube, float drive = 100.0f, float tubeOn = 1.0f, float power = 1.0f)
{
    s.updateWGHT(tube, 0.0f, drive, tubeOn, 1.0f, 0.0f, 0.0f, 1.0f, power);
}
} // namespace

TEST(ZYL0717VariableFontSketch, ParseAndToString)
{
    Sketch::FontPathCache four;
    four.parse("m 1 2 z");
    EXPECT_TRUE(four.subPaths.empty()) << "fewer than five tokens read nothing";

    // The z adds no entry of its own but closes the one before it, so two commands give two
    // entries. A whole reading then rebuilds the text with two decimals and a space after each
    // token.
    Sketch::FontPathCache seven;
    seven.parse("m 1 2 l 3 4 z");
    ASSERT_EQ(seven.subPaths.size(), 2u);
    EXPECT_EQ(seven.subPaths[0].command, 'm');
    EXPECT_EQ(seven.subPaths[0].values, (std::vector<float>{1, 2}));
    EXPECT_FALSE(seven.subPaths[0].closed);
    EXPECT_EQ(seven.subPaths[1].values, (std::vector<float>{3, 4}));
    EXPECT_TRUE(seven.subPaths[1].closed);
    EXPECT_EQ(seven.text, "m 1.00 2.00 l 3.00 4.00 z ");

    // The reading stops at the #, keeping the 3 already read for the line; the 4 after it is not
    // reached.
    Sketch::FontPathCache bad;
    bad.text = "before";
    bad.parse("m 1 2 l 3 # 4");
    ASSERT_EQ(bad.subPaths.size(), 2u);
    EXPECT_EQ(bad.subPaths[1].values, (std::vector<float>{3}));
    EXPECT_EQ(bad.text, "before") << "a stopped reading leaves the text";

    // Tokens are split at single spaces, so the double space yields an empty token after "m 1 2"
    // and the line is lost.
    Sketch::FontPathCache doubleSpace;
    doubleSpace.parse("m 1 2  l 3 4 z");
    EXPECT_EQ(doubleSpace.subPaths.size(), 1u) << "an empty token stops the reading";
    EXPECT_TRUE(doubleSpace.text.empty());

    // Exponents are understood (1e1 is 10), the third decimal is rounded away, and a space at the
    // end does not count as a stopped reading.
    Sketch::FontPathCache negative;
    negative.parse("m -3.5 168.614 l 0 1e1 z ");
    EXPECT_EQ(negative.text, "m -3.50 168.61 l 0.00 10.00 z ");

    Sketch::FontPathCache empty;
    EXPECT_EQ(empty.toString(), "");
}

TEST(ZYL0717VariableFontSketch, WeightsFromTheStoredOutlines)
{
    Sketch s(3);
    auto& cache = s.tubeCache;
    ASSERT_EQ(cache.weights.size(), 3u);
    const auto w0 = numbersOf(cache.weights.at(0).text);
    const auto w100 = numbersOf(cache.weights.at(100).text);
    const auto w200 = numbersOf(cache.weights.at(200).text);
    ASSERT_EQ(w0.size(), w100.size());

    // A value on a stored weight returns the stored text itself. The fraction is dropped first:
    // 100.75 gives the outline of 100 and 0.5 that of 0, with no interpolation towards the next
    // weight.
    EXPECT_EQ(Sketch::pathDataForValue(cache, 100.0f), cache.weights.at(100).text);
    EXPECT_EQ(Sketch::pathDataForValue(cache, 100.75f), cache.weights.at(100).text);
    EXPECT_EQ(Sketch::pathDataForValue(cache, 0.5f), cache.weights.at(0).text);

    const struct
    {
        float value;
        const std::vector<float>& lo;
        const std::vector<float>& hi;
    } halfways[] = {{50.0f, w0, w100}, {150.0f, w100, w200}};
    for (const auto& h : halfways)
    {
        const auto mid = numbersOf(Sketch::pathDataForValue(cache, h.value));
        // The sizes must agree before the loop indexes both neighbours with the same k.
        ASSERT_EQ(mid.size(), h.lo.size()) << h.value;
        // The result has passed through two-decimal text, which can shift a number by 0.005; the
        // rest of the tolerance covers float error.
        for (std::size_t k = 0; k < mid.size(); ++k)
            ASSERT_NEAR(mid[k], (h.lo[k] + h.hi[k]) / 2.0f, 0.0051f) << h.value << " number " << k;
    }

    // Neither 1e12 nor NaN can be converted to int with a defined result, and NaN is false in both
    // "below the first" and "above the last" comparisons, so the range check has to refuse them
    // explicitly.
    for (const float outside : {201.0f, -1.0f, 1e12f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(Sketch::pathDataForValue(cache, outside), "") << outside;
}

TEST(ZYL0717VariableFontSketch, AnExactWeightBetweenTwoEqualValuesKeepsTheCache)
{
    Sketch s(3);
    auto& cache = s.tapeCache;
    // Interpolating fills the cache's current outline and records 50 as its value.
    const auto first = Sketch::pathDataForValue(cache, 50.0f);
    EXPECT_EQ(cache.currentValue, 50.0f);
    cache.current.text = "cached"; // a recomputation would overwrite this
    // A stored weight is answered from its own entry and leaves the interpolated one alone, so
    // returning to 50 finds the planted text.
    EXPECT_EQ(Sketch::pathDataForValue(cache, 100.0f), cache.weights.at(100).text);
    EXPECT_EQ(cache.currentValue, 50.0f);
    EXPECT_EQ(Sketch::pathDataForValue(cache, 50.0f), "cached");
    EXPECT_FALSE(first.empty());
}

TEST(ZYL0717VariableFontSketch, WordsEmptyOutsideTheWeightsAndTheWowWordNever)
{
    Sketch s(3);
    // With no stored outlines each lookup for this word gives empty text, and so an empty path, at
    // any wow value.
    EXPECT_TRUE(s.wowCache.weights.empty());
    for (const float wow : {0.0f, 50.0f, 100.0f})
    {
        s.updateWGHT(100, 100, 0, 1, 1, wow, 100, 1, 1);
        EXPECT_TRUE(s.wowWord.skPath.isEmpty()) << wow;
        EXPECT_FALSE(s.tubeWord.skPath.isEmpty());
    }
    // A value outside the weights empties its own word only; the tape word stays at weight 0.
    for (const float bad : {201.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        update(s, bad);
        EXPECT_TRUE(s.tubeWord.skPath.isEmpty()) << bad;
        EXPECT_FALSE(s.tapeWord.skPath.isEmpty());
    }
}

TEST(ZYL0717VariableFontSketch, ColoursFromDrivePowerAndSwitches)
{
    Sketch s(3);
    EXPECT_EQ(s.tubeWord.skFillColor >> 24, 210u) << "the constructor's drive 0.5";
    const struct
    {
        // At full drive alpha is 255, at drive 0 it is 210 and at -100 it is 151. Power off gives
        // the same 151 even at drive 100, and the tube switch off makes the tube word fully
        // transparent.
        bool dark;
        float drive, tubeOn, power;
        std::uint32_t tube; // expected ARGB, or alpha only when rgb is 0
    } cases[] = {
        {false, 100, 1, 1, 0xFFE48267u}, {true, 100, 1, 1, 0xFF744A3Eu}, {false, 100, 1, 0, 151u << 24},
        {false, -100, 1, 1, 151u << 24}, {false, 0, 1, 1, 210u << 24},   {false, 100, 0, 1, 0u},
    };
    for (const auto& c : cases)
    {
        s.setDarkMode(c.dark);
        update(s, 0.0f, c.drive, c.tubeOn, c.power);
        // Entries such as 151u << 24 have no colour bits, so just their top byte is compared.
        if ((c.tube & 0xFFFFFFu) != 0)
            EXPECT_EQ(s.tubeWord.skFillColor, c.tube) << c.drive;
        else
            EXPECT_EQ(s.tubeWord.skFillColor >> 24, c.tube >> 24)
                << c.drive << " " << c.tubeOn << " " << c.power;
        // The colour is held twice, in the fill and as the packed value, and the two must agree
        // after each update.
        EXPECT_EQ(s.tubeWord.fill.colour.getARGB(), s.tubeWord.skFillColor);
    }
    // Tube off leaves the other words their alpha; with e = 0 the colour lies nine tenths of the way to
    // the background.
    EXPECT_EQ(s.tapeWord.skFillColor, 0xFFE48267u);
    s.setDarkMode(false);
    update(s, 0.0f, -100.0f);
    // The alpha is masked out of the comparison: the mixture of two opaque colours is opaque,
    // while the word carries alpha 151 at this drive.
    const auto mixed = juce::Colour(0xFFE48267u).interpolatedWith(juce::Colour(0xFFF2F2F2u), 0.9f);
    EXPECT_EQ(s.tapeWord.skFillColor & 0xFFFFFFu, mixed.getARGB() & 0xFFFFFFu);
    EXPECT_TRUE(s.dirty);
}

TEST(ZYL0717VariableFontSketch, JuceToSkiaKeepsTheContoursInOrder)
{
    juce::Path two;
    two.startNewSubPath(1, 2);
    two.lineTo(3, 4);
    two.quadraticTo(5, 6, 7, 8);
    two.closeSubPath();
    two.startNewSubPath(10, 11);
    two.cubicTo(12, 13, 14, 15, 16, 17);
    const auto path = juce::JuceToSkia(two);
    using V = gfx::PathVerb;
    const std::vector<V> verbs(path.verbs(), path.verbs() + path.countVerbs());
    EXPECT_EQ(verbs, (std::vector<V>{V::move, V::line, V::quad, V::close, V::move, V::cubic}));
    // Move and line take one point each, the quad two, the close none, the second move one and the
    // cubic three: 1 + 1 + 2 + 0 + 1 + 3 = 8. Index 3 is therefore the quad's end, 4 the second
    // contour's start and 7 the cubic's end.
    ASSERT_EQ(path.countPoints(), 8);
    EXPECT_EQ(path.points()[3].x, 7.0f);
    EXPECT_EQ(path.points()[4].x, 10.0f);
    EXPECT_EQ(path.points()[7].y, 17.0f);
    EXPECT_TRUE(juce::JuceToSkia(juce::Path()).isEmpty());
}

TEST(ZYL0717VariableFontSketch, OutlinesOfDifferentStructureAreRefused)
{
    const char* broken[][2] = {
        {"m 0 0 l 1 1 z ", "m 0 0 l 1 1 2 2 z "}, // a line of more points
        {"m 0 0 l 1 1 z ", "m 0 0 c 1 1 z "},     // another command
        {"m 0 0 l 1 1 z ", "m 0 0 l 1 1 "},       // not closed
    };
    // Interpolation pairs the numbers of two outlines by position, so commands, value counts and
    // closing must match. One mismatch empties the whole cache, and each later lookup gives empty
    // text.
    for (const auto& pair : broken)
    {
        Sketch::PathCache cache;
        cache.weights[0].parse(pair[0]);
        cache.weights[100].parse(pair[1]);
        Sketch::refuseIncompatible(cache);
        EXPECT_TRUE(cache.weights.empty()) << pair[1];
        EXPECT_EQ(Sketch::pathDataForValue(cache, 50.0f), "");
    }
    // With 10 as the lowest weight, values from 0 up to 10 would have no lower neighbour to
    // interpolate from.
    Sketch::PathCache late;
    late.weights[10].parse("m 0 0 l 1 1 z ");
    Sketch::refuseIncompatible(late);
    EXPECT_TRUE(late.weights.empty()) << "weights start at 0";

    // Halfway between 0 and 2 is 1, and between 1 and 3 is 2.
    Sketch::PathCache fine;
    fine.weights[0].parse("m 0 0 l 1 1 z ");
    fine.weights[100].parse("m 2 2 l 3 3 z ");
    Sketch::refuseIncompatible(fine);
    EXPECT_EQ(Sketch::pathDataForValue(fine, 50.0f), "m 1.00 1.00 l 2.00 2.00 z ");
}

TEST(ZYL0717VariableFontSketch, InkGrowsWithWeightAndWordsLieApart)
{
    Sketch s(3);
    // The value -1 lies below the weights and empties a word, which the steps below use to draw
    // one word at a time.
    const double base = [&]
    {
        s.updateWGHT(-1, -1, 100, 1, 1, 0, -1, 1, 1);
        return inkOf(s, 1.0f);
    }();
    EXPECT_EQ(base, 0.0);
    // Word by word: each stored weight lays down at least a tenth more ink than the one below.
    for (int word = 0; word < 3; ++word)
    {
        // Starting from 0, the first weight has to lay down some ink; each later one must exceed
        // 1.1 times the ink before it.
        double last = 0.0;
        for (const float weight : {0.0f, 100.0f, 200.0f})
        {
            const float tube = word == 0 ? weight : -1.0f, tape = word == 1 ? weight : -1.0f,
                        opto = word == 2 ? weight : -1.0f;
            s.updateWGHT(tube, tape, 100, 1, 1, 0, opto, 1, 1);
            const double ink = inkOf(s, 1.0f);
            EXPECT_GT(ink, last * 1.1) << "word " << word << " at " << weight;
            last = ink;
        }
    }
    // Each word on its own at weight 200 lays down ink in its own band of rows, apart from the others
    // and inside the rows of its section's amount slider (the opto row is the narrowest).
    std::vector<std::pair<int, int>> rows;
    // Parameter indices of the tube, tape and opto amounts, in the same order as the words in the
    // loop.
    const std::uint32_t amountOf[] = {2, 7, 13};
    for (int w = 0; w < 3; ++w)
    {
        s.updateWGHT(w == 0 ? 200.f : -1.f, w == 1 ? 200.f : -1.f, 100, 1, 1, 0, w == 2 ? 200.f : -1.f, 1, 1);
        auto surface = sketchtest::drawLayer(s, 1.0f);
        // Starting values that cross: if no pixel is inked, top stays at the height and bottom at
        // -1, and the check after the scan fails.
        int top = surface->height(), bottom = -1;
        for (int y = 0; y < surface->height(); ++y)
            for (int x = 0; x < surface->width(); ++x)
                if (sketchtest::alphaOf(surface->pixelAt(x, y)) != 0)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_LT(top, bottom) << w;
        // Pixel rows can be compared with the slider's bounds because the layer is drawn at scale
        // 1.
        const auto& slider = Ki_Parameters[amountOf[w]].bounds;
        EXPECT_GE(top, int(slider.y)) << "word " << w;
        EXPECT_LT(bottom, int(slider.y + slider.height)) << "word " << w;
        rows.emplace_back(top, bottom);
    }
    // Each bottom is the last inked row, so a strict comparison means that no row is shared. The
    // words follow each other downwards: tube, tape, opto.
    EXPECT_LT(rows[0].second, rows[1].first);
    EXPECT_LT(rows[1].second, rows[2].first);
}

TEST(ZYL0717VariableFontSketch, PicturesForReview)
{
    Sketch s(3);
    for (const bool dark : {false, true})
        for (const float scale : {1.0f, 2.0f})
        {
            s.setDarkMode(dark);
            // Each of the three stored weights appears once in the picture: tube at 0, tape at
            // 100, opto at 200.
            s.updateWGHT(0, 100, 100, 1, 1, 0, 200, 1, 1);
            auto surface = sketchtest::drawLayer(s, scale, dark ? 0xFF333333u : 0xFFF2F2F2u);
            const auto name = std::string("lettering") + (dark ? "-dark" : "-light") + "-x" +
                              std::to_string(int(scale)) + ".png";
            EXPECT_TRUE(sketchtest::writePicture(*surface, name.c_str())) << name;
        }
}

TEST(ZYL0717VariableFontSketch, TheSetHandsValuesOnlyWhenDirtyOrChanged)
{
    ZYL0717KivSketch set({826, 428, false}, ZYLSketch::defaultAudioParams(), nullptr);
    auto& lettering = *set.lettering;
    // One frame of the set. Both reasons for an update, the dirty layer and the change flags, are
    // cleared at its end, so the next frame updates only for what the test sets in between.
    auto frame = [&]
    {
        set.prepareForDrawing(1.0f / 60.0f);
        lettering.dirty = false; // the set's texture pass redraws the layer
        set.displayedChanged.fill(false);
    };
    // Counted from here, since the count may not be 0 once the set is constructed.
    const auto before = set.letteringUpdates;
    frame(); // the constructor left the layer dirty
    EXPECT_EQ(set.letteringUpdates, before + 1);
    frame();
    frame();
    EXPECT_EQ(set.letteringUpdates, before + 1) << "nothing changed";
    // Each id is flagged alone in its own frame: nine updates on top of the first make ten.
    for (const std::size_t id : {2u, 7u, 1u, 16u, 17u, 45u, 13u, 18u, 0u})
    {
        set.displayedChanged[id] = true;
        frame();
    }
    EXPECT_EQ(set.letteringUpdates, before + 10);
    set.displayedChanged[3] = true; // not one of its parameters
    frame();
    // The frame with id 3 adds nothing and the one after the mode change adds one, which makes
    // eleven.
    lettering.setDarkMode(true); // dirty again
    frame();
    EXPECT_EQ(set.letteringUpdates, before + 11);

    // Only id 2 is flagged below; the values written for 1, 16 and 0 are expected to be read in
    // that same update. Full drive with the switches on in dark mode gives the 0xFF744A3E of the
    // colour test.
    set.displayedRaw[2] = 200.0f;
    set.displayedRaw[1] = 100.0f;
    set.displayedRaw[16] = set.displayedRaw[0] = 1.0f;
    set.displayedChanged[2] = true;
    frame();
    EXPECT_EQ(lettering.tubeWord.skPath.countVerbs(),
              juce::JuceToSkia(
                  [&]
                  {
                      juce::Path p;
                      p.restoreFromString(lettering.tubeCache.weights.at(200).text);
                      return p;
                  }())
                  .countVerbs());
    EXPECT_EQ(lettering.tubeWord.skFillColor, 0xFF744A3Eu);
}

TEST(ZYL0717VariableFontSketch, EveryStoredOutlineIsReadWhole)
{
    Sketch s(3);
    const auto glyphs = nlohmann::json::parse(s.row->glyphData);
    // The document is keyed by the parameter index of each word's amount, then by weight. A
    // refused outline would have emptied its cache, and at() would throw below.
    const std::pair<const char*, Sketch::PathCache*> words[] = {
        {"2", &s.tubeCache}, {"7", &s.tapeCache}, {"13", &s.optoCache}};
    for (const auto& [key, cache] : words)
        for (const char* value : {"0", "100", "200"})
            // A whole reading rebuilds the text, which the document already holds in its two-decimal form.
            EXPECT_EQ(cache->weights.at(std::stoi(value)).text, glyphs[key][value].get<std::string>())
                << key << "/" << value;
}
