/*
 * Cuts a text into pieces of uniform font, level, script and language, shapes them and reports the
 * result to a handler. shape collects the pieces in logical order first, because their visual
 * order can be found only once all levels are known. It then goes through that order twice, first
 * to announce the runs and then to fill the handler's buffers. The iterators are moved forward on
 * the way, so another call needs fresh ones.
 */
#include "platform/text/Shaper.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <vector>

namespace gfx
{

std::unique_ptr<Shaper> Shaper::make()
{
    return std::make_unique<Shaper>();
}

void Shaper::purgeCaches()
{
    shaping::purgeShapingFonts();
}

namespace
{
/** Moves the iterator on until its current run reaches past position. */
void advancePast(Shaper::RunIterator& it, std::size_t position)
{
    // An iterator not yet consumed ends at 0, so the first call, at position 0, also performs its
    // first consume.
    while (it.endOfCurrentRun() <= position && !it.atEnd())
        it.consume();
}
} // namespace

void Shaper::shape(const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
                   ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
                   std::size_t featureCount, RunHandler* handler) const
{
    if (handler == nullptr)
        return;
    const auto text = utf8::decode(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? bytes : 0);
    std::vector<shaping::ByteRangeFeature> byteFeatures;
    for (std::size_t i = 0; i < featureCount; ++i)
        byteFeatures.push_back({features[i].tag, features[i].value, features[i].start, features[i].end});

    // Pieces where no iterator changes, in logical order.
    std::vector<shaping::ShapedRun> runs;
    RunIterator* iterators[] = {&font, &bidi, &script, &language};
    std::size_t position = 0;
    std::size_t codePoint = 0;
    const std::size_t total = text.byteOffsets.back();
    while (position < total)
    {
        std::size_t end = total;
        for (RunIterator* it : iterators)
        {
            advancePast(*it, position);
            // The nearest end wins: with a script run ending at 3, a font run at 5 and the rest at
            // 10, the pieces end at 3, 5 and 10. An exhausted iterator yields position itself,
            // which triggers the break below.
            end = std::min(end, std::max(it->endOfCurrentRun(), position));
        }
        if (end <= position)
            break; // an iterator ended before the text did
        std::size_t last = codePoint;
        // An end inside a character is rounded up to that character's end: with offsets 0, 1, 3
        // and end 2, last becomes 2 and position 3. Each piece therefore holds at least one
        // character.
        while (last < text.size() && text.byteOffsets[last] < end)
            ++last;
        runs.push_back(shaping::shapeRun(text, codePoint, last, font.currentFont(), bidi.currentLevel(),
                                         script.currentScript(), language.currentLanguage(),
                                         byteFeatures.data(), byteFeatures.size()));
        codePoint = last;
        position = text.byteOffsets[last];
    }

    std::vector<std::uint8_t> levels;
    for (const auto& run : runs)
        levels.push_back(run.level);
    const auto order = shaping::visualOrder(levels);

    // RunInfo refers to the font instead of holding it, so a handler that needs the font after
    // shape returns must copy it.
    const auto infoOf = [&text](const shaping::ShapedRun& run)
    {
        const std::size_t begin = text.byteOffsets[run.begin];
        return RunHandler::RunInfo{
            run.font, run.level, run.advance, run.glyphs.size(), {begin, text.byteOffsets[run.end] - begin}};
    };
    // An empty text still produces beginLine, commitRunInfo and commitLine, with no runs between
    // them.
    handler->beginLine();
    for (std::size_t index : order)
        handler->runInfo(infoOf(runs[index]));
    handler->commitRunInfo();
    for (std::size_t index : order)
    {
        const shaping::ShapedRun& run = runs[index];
        const RunHandler::RunInfo info = infoOf(run);
        const RunHandler::Buffer buffer = handler->runBuffer(info);
        // Each run starts at the point its handler returned, so placing runs one after another is
        // the handler's task.
        Point pen = buffer.point;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g)
        {
            if (buffer.glyphs != nullptr)
                buffer.glyphs[g] = run.glyphs[g];
            // With the pen at (10, 0) and an offset of (1, -2), a handler with an offsets array
            // gets both values apart; without one it gets the position (11, -2). The pen itself
            // moves by the advances alone.
            if (buffer.offsets != nullptr)
            {
                buffer.offsets[g] = run.offsets[g];
                if (buffer.positions != nullptr)
                    buffer.positions[g] = pen;
            }
            else if (buffer.positions != nullptr)
                buffer.positions[g] = {pen.x + run.offsets[g].x, pen.y + run.offsets[g].y};
            if (buffer.clusters != nullptr)
                buffer.clusters[g] = text.byteOffsets[run.clusters[g]];
            pen.x += run.advances[g].x;
            pen.y += run.advances[g].y;
        }
        handler->commitRunBuffer(info);
    }
    handler->commitLine();
}

} // namespace gfx
