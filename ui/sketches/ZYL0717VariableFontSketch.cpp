// ZYL0717VariableFontSketch: reading the glyph document, interpolating and colouring the words.
#include "ui/sketches/ZYL0717VariableFontSketch.h"

#include "core/tables/KiSketches.h"
#include "ui/sketches/KivJuceToSkia.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Turns a JSON glyph document into four drawable words whose shape and colour follow parameter
// values. The constructor parses each word's outlines into a cache by weight, drops caches that
// cannot be interpolated, and calls updateWGHT for a first state. Each updateWGHT asks
// pathDataForValue for outline text, converts it to a JUCE path and a Skia path, and sets the
// fills; updateSkiaBackground then paints the stored words. Interpolated outlines also pass
// through text, so their coordinates carry two decimals.
bool isLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

// Interpolating outlines of different structure would read past the end of one of them.
void ZYL0717VariableFontSketch::refuseIncompatible(PathCache& cache)
{
    if (cache.weights.empty())
        return;
    // The map is sorted, so its first key is the lowest weight. pathDataForValue starts its lower
    // bracket at 0 and fetches it with at(), which would throw if 0 were not stored.
    bool ok = cache.weights.begin()->first == 0;
    const auto& first = cache.weights.begin()->second;
    for (const auto& [weight, outline] : cache.weights)
        ok = ok && outline.sameStructure(first);
    if (!ok)
        cache.weights.clear();
}

namespace
{

// Empty text gives an empty path, which is how a word without an outline disappears.
void setOutline(KivDrawablePath& word, const std::string& text)
{
    juce::Path path;
    if (!text.empty())
        path.restoreFromString(juce::String(text));
    // The Skia copy is made before the move, which would leave nothing dependable in path to
    // convert.
    word.skPath = juce::JuceToSkia(path);
    word.path = std::move(path);
}
} // namespace

const std::string& ZYL0717VariableFontSketch::FontPathCache::toString()
{
    std::string out;
    try
    {
        char number[64];
        for (const auto& sub : subPaths)
        {
            out.push_back(sub.command);
            out.push_back(' ');
            for (float v : sub.values)
            {
                // snprintf returns the full length even when it cuts the text, so the append is
                // limited to what the buffer holds.
                const int n = std::snprintf(number, sizeof number, "%.2f ", double(v));
                if (n > 0)
                    out.append(number, std::size_t(std::min(n, int(sizeof number) - 1)));
            }
            if (sub.closed)
                out.append("z ");
        }
    }
    catch (...)
    {
    }
    // After an exception the part built so far is still stored, and the caller sees no error.
    text = std::move(out);
    return text;
}

void ZYL0717VariableFontSketch::FontPathCache::parse(std::string source)
{
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // The trailing space written by toString yields no empty token, because start then equals the
    // size and the loop ends. Two spaces in a row do yield one, which stops the reading below.
    while (start < source.size())
    {
        const auto space = source.find(' ', start);
        if (space == std::string::npos)
        {
            tokens.push_back(source.substr(start));
            break;
        }
        tokens.push_back(source.substr(start, space - start));
        start = space + 1;
    }
    if (tokens.size() < 5)
        return;
    for (const auto& token : tokens)
    {
        if (token.empty())
            return;
        // Only the first character is tested, so letters and numbers must be separate tokens. For
        // example, "M 1 2 z" gives one closed sub-path M with two values.
        if (isLetter(token[0]))
        {
            if (token[0] == 'z')
            {
                if (subPaths.empty())
                    return; // a close before any sub-path: nothing to close
                subPaths.back().closed = true;
            }
            else
                subPaths.push_back({token[0], {}, false});
            continue;
        }
        char* end = nullptr;
        // strtof sets errno on a range error but does not clear it on success, so an old ERANGE
        // would otherwise reject a good number.
        errno = 0;
        const float v = std::strtof(token.c_str(), &end);
        if (end == token.c_str() || errno == ERANGE || subPaths.empty())
            return;
        // Values go to the latest sub-path; the check above stops at a number that comes before
        // any letter.
        subPaths.back().values.push_back(v);
    }
    toString();
}

bool ZYL0717VariableFontSketch::FontPathCache::sameStructure(const FontPathCache& other) const noexcept
{
    if (subPaths.size() != other.subPaths.size())
        return false;
    for (std::size_t i = 0; i < subPaths.size(); ++i)
    {
        const auto& a = subPaths[i];
        const auto& b = other.subPaths[i];
        if (a.command != b.command || a.closed != b.closed || a.values.size() != b.values.size())
            return false;
    }
    return true;
}

ZYL0717VariableFontSketch::ZYL0717VariableFontSketch(std::int32_t id) : ZYLSketch(id)
{
    layer = 10;
    const KiSketch copy = Ki_Sketches.at(id);
    glyphs = nlohmann::json::parse(copy.glyphData, nullptr, true, false);
    // Names and caches are paired by index, so the two lists must keep the same order.
    const char* names[] = {"2", "7", "45", "13"};
    PathCache* caches[] = {&tubeCache, &tapeCache, &wowCache, &optoCache};
    // A missing word becomes null, which the loop below skips, leaving its cache empty.
    for (const char* name : names)
        if (glyphs.is_object() && !glyphs.contains(name))
            glyphs[name] = nullptr;
    for (int w = 0; w < 4; ++w)
    {
        const auto& member = glyphs[names[w]];
        auto read = [&](const std::string& weightName, const nlohmann::json& value)
        {
            const auto weight = std::int32_t(std::stoi(weightName, nullptr, 10));
            caches[w]->weights[weight].parse(value.get<std::string>());
        };
        if (member.is_object())
            for (const auto& [key, value] : member.items())
                read(key, value);
        else if (member.is_array())
            for (std::size_t i = 0; i < member.size(); ++i)
                read(std::to_string(i), member[i]);
        else if (!member.is_null())
            read(std::string(), member);
        // This must precede the updateWGHT call below, which may interpolate between the outlines.
        refuseIncompatible(*caches[w]);
    }
    tubeWord = tapeWord = wowWord = optoWord = KivDrawablePath{};
    updateWGHT(0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

ZYL0717VariableFontSketch::~ZYL0717VariableFontSketch() = default;

std::string ZYL0717VariableFontSketch::pathDataForValue(PathCache& cache, float value)
{
    // Repeating the last interpolated value returns its text without new work. Values that hit a
    // stored weight do not update this memory.
    if (value == cache.currentValue)
        return cache.current.text;
    if (cache.weights.empty())
        return {};
    // Converting a float outside the integer range is undefined, so such values and NaN become
    // INT_MIN, which lies below the brackets.
    const std::int32_t t = (value >= -2147483648.0f && value < 2147483648.0f) ? std::int32_t(value) : INT_MIN;
    std::int32_t lower = 0;
    for (const auto& [w, outline] : cache.weights)
    {
        // The fraction is ignored here: with a weight of 100 stored, 100.7 returns that outline
        // unblended.
        if (t == w)
            return outline.text;
        if (lower < t && t < w)
        {
            const auto& lo = cache.weights.at(lower);
            const auto& hi = outline;
            // With weights 0, 100 and 200, a value of 150 reaches w = 200 with lower = 100, so f
            // is 0.5 and each number lies halfway.
            const float f = (value - float(lower)) / float(w - lower);
            auto& cur = cache.current.subPaths;
            cur.resize(lo.subPaths.size());
            for (std::size_t i = 0; i < cur.size(); ++i)
            {
                const auto& l = lo.subPaths[i];
                const auto& u = hi.subPaths[i];
                cur[i].command = l.command;
                cur[i].closed = l.closed;
                cur[i].values.resize(l.values.size());
                // Words with outlines of different structure were refused when read; the bound
                // keeps a hand-made cache from reading past the upper outline.
                const std::size_t n = std::min(l.values.size(), u.values.size());
                for (std::size_t k = 0; k < l.values.size(); ++k)
                    cur[i].values[k] = k < n ? l.values[k] + (u.values[k] - l.values[k]) * f : l.values[k];
            }
            cache.currentValue = value;
            return cache.current.toString();
        }
        lower = w;
    }
    return {};
}

void ZYL0717VariableFontSketch::updateWGHT(float tubeAmount, float tapeAmount, float drive, float tubeOn,
                                           float tapeOn, float wowAmount, float optoAmount, float optoOn,
                                           float power)
{
    setOutline(tubeWord, pathDataForValue(tubeCache, tubeAmount));
    setOutline(tapeWord, pathDataForValue(tapeCache, tapeAmount));
    setOutline(wowWord, pathDataForValue(wowCache, wowAmount));
    setOutline(optoWord, pathDataForValue(optoCache, optoAmount));

    // The mode is read here and baked into the fills, so a change of darkMode needs another call
    // to recolour the words.
    const auto& c = darkMode ? row->darkColor : row->color;
    const juce::Colour base(juce::uint8(ZYLRGBColor::toByte(c.red)),
                            juce::uint8(ZYLRGBColor::toByte(c.green)),
                            juce::uint8(ZYLRGBColor::toByte(c.blue)), juce::uint8(255));
    const juce::Colour background(darkMode ? 0xFF333333u : 0xFFF2F2F2u);
    // With power at 1, drive from -100 to 100 gives e from 0 to 1; power 0 gives e = 0 at any
    // finite drive.
    const float e = (drive + 100.0f) / 200.0f * power;
    // At e = 0 a tenth of the word's own colour remains in the mix; at e = 1 there is no
    // background in it.
    const juce::Colour mixed = base.interpolatedWith(background, 1.0f - (0.9f * e + 0.1f));
    const float s = std::sqrt(0.65f * e + 0.35f);
    const float a = float(mixed.getAlpha());
    auto fill = [&](KivDrawablePath& word, float factor)
    {
        // The limits keep the conversion to a byte in range, and NaN ends as 0. With factor 1 and
        // e = 0, s is about 0.59 and alpha becomes 151.
        const float alpha = std::min(std::nearbyint(factor * s * a), 255.0f);
        const auto colour = mixed.withAlpha(juce::uint8(alpha > 0.0f ? alpha : 0.0f));
        word.fill = juce::FillType(colour);
        word.skFillColor = colour.getARGB();
    };
    fill(tubeWord, tubeOn);
    fill(tapeWord, tapeOn);
    fill(optoWord, optoOn);
    // The wow word has no on value among the parameters, so its fade depends on drive and power
    // alone.
    fill(wowWord, 1.0f);
    dirty = usesSkiaLayer;
}

void ZYL0717VariableFontSketch::draw(juce::KivOpenGLContext*) {}

void ZYL0717VariableFontSketch::updateSkiaBackground(gfx::Canvas* canvas)
{
    tubeWord.skiaDraw(canvas);
    tapeWord.skiaDraw(canvas);
    wowWord.skiaDraw(canvas);
    optoWord.skiaDraw(canvas);
}

// Outlines and fills come from parameter values, not from a running signal, so they are kept.
void ZYL0717VariableFontSketch::reset() {}
