// KivShapedText: shaping through the run iterators, drawing aligned, outlines; its run handler.
#include "ui/graphics/KivShapedText.h"

#include "platform/NeverDestroyed.h"
#include "platform/text/TextDraw.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace juce
{

// Turns one line of UTF-8 into positioned glyph runs, then draws them or returns their outlines.
// shape makes four run iterators and hands them to the shaper, which calls back into the run
// handler. The handler keeps a pen and the tallest cap height, from which shape takes the blob and
// its bounds. draw and asPath read only that stored result, so shape must run first for them to
// yield glyphs.
void KivSkTextBlobBuilderRunHandler::beginLine()
{
    mPen = {0.0f, 0.0f};
    mCapHeight = 0.0f;
}

void KivSkTextBlobBuilderRunHandler::runInfo(const RunInfo& info)
{
    mCapHeight = std::max(mCapHeight, info.font.getMetrics().capHeight);
}

gfx::Shaper::RunHandler::Buffer KivSkTextBlobBuilderRunHandler::runBuffer(const RunInfo& info)
{
    // Both counts are capped at INT_MAX before narrowing, since a larger size_t could turn
    // negative as an int.
    const auto glyphs = int(std::min<std::size_t>(info.glyphCount, INT_MAX));
    const auto textBytes = int(std::min<std::size_t>(info.utf8Range.size, INT_MAX));
    mLastBuffer = mBuilder.allocRunTextPos(info.font, glyphs, textBytes);
    if (mLastBuffer.utf8text != nullptr && mText != nullptr)
        std::memcpy(mLastBuffer.utf8text, mText + info.utf8Range.begin, std::size_t(textBytes));
    mClusters = mLastBuffer.clusters;
    mGlyphCount = glyphs;
    mClusterOffset = std::int32_t(std::min<std::size_t>(info.utf8Range.begin, INT_MAX));
    // Handing over the pen makes this run start where the previous one's advance ended.
    return {mLastBuffer.glyphs, mLastBuffer.positions, nullptr, mLastBuffer.clusters, mPen};
}

// The shaper has filled in clusters counted from the start of the whole text; they are rebased to
// the run's own slice. In a run that begins at byte 5, cluster 7 becomes 2.
void KivSkTextBlobBuilderRunHandler::commitRunBuffer(const RunInfo& info)
{
    if (mClusters != nullptr)
        for (std::int32_t i = 0; i < mGlyphCount; ++i)
            mClusters[i] -= std::uint32_t(mClusterOffset);
    mPen.x += info.advance.x;
    mPen.y += info.advance.y;
}

KivShapedText::RunIteratorMakers KivShapedText::RunIteratorMakers::standard()
{
    return {&gfx::Shaper::makeBiDiRunIterator, &gfx::Shaper::makeStdLanguageRunIterator,
            &gfx::Shaper::makeScriptRunIterator, &gfx::Shaper::makeFontRunIterator};
}

KivShapedText::RunIteratorMakers& KivShapedText::runIteratorMakers()
{
    // Never destroyed: the editor may still shape text while the exit handlers run.
    static NeverDestroyed<RunIteratorMakers> makers{RunIteratorMakers::standard()};
    return makers.get();
}

std::vector<gfx::Shaper::Feature> KivShapedText::featuresFor(KivTypeface kind)
{
    // Tag, value (1 turns the feature on), then the first byte and the end of the range.
    static const gfx::Shaper::Feature feature_ss01{gfx::fourCharTag("ss01"), 1, 0, 100};
    static const gfx::Shaper::Feature feature_tnum{gfx::fourCharTag("tnum"), 1, 0, 100};
    static const gfx::Shaper::Feature feature_kerned{gfx::fourCharTag("kern"), 1, 0, 1000};
    if (kind == KivTypeface::NumbersNarrow)
        return {feature_ss01};
    return {feature_tnum, feature_kerned};
}

void KivShapedText::shape(std::string newText, KivTextStyle newStyle, gfx::Point origin)
{
    text = std::move(newText);
    style = newStyle;
    gfx::Shaper::purgeCaches();
    // The handler keeps this raw pointer, so text must already hold the new string and stay
    // unchanged until shaping ends.
    KivSkTextBlobBuilderRunHandler handler(text.c_str());
    font = style.getFont();

    const auto& makers = runIteratorMakers();
    const char* utf8 = text.c_str();
    const std::size_t bytes = text.size();
    auto bidi = makers.bidi(utf8, bytes, gfx::bidiLevelAutoLeftToRight);
    if (bidi == nullptr)
        std::puts("no bidi");
    auto language = makers.language(utf8, bytes);
    if (language == nullptr)
        std::puts("no lang");
    auto script = makers.script(utf8, bytes, gfx::fourCharTag("Zyyy"));
    if (script == nullptr)
        std::puts("no script");
    // Takes the language iterator, so that one has to be made earlier.
    auto fonts = makers.font(utf8, bytes, font, gfx::FontManager::refDefault(), "Times",
                             gfx::FontStyle::bold(), language.get());
    if (fonts == nullptr)
        std::puts("no font");

    // Dropped first, so a failed stage cannot leave the previous text's glyphs behind.
    blob = nullptr;
    if (bidi != nullptr && language != nullptr && script != nullptr && fonts != nullptr)
    {
        const auto features = featuresFor(style.typeface);
        gfx::Shaper::make()->shape(utf8, bytes, *fonts, *bidi, *script, *language, features.data(),
                                   features.size(), &handler);
        blob = handler.makeBlob();
    }
    // The bottom edge is the baseline, so descenders hang below the box. Origin (10, 20), cap
    // height 7 and advance 30 give left 10, top 13, right 40, bottom 20.
    bounds = gfx::Rect::makeLTRB(origin.x, origin.y - handler.capHeight(), origin.x + handler.endPoint().x,
                                 origin.y);
}

gfx::Rect KivShapedText::draw(gfx::Canvas* canvas, gfx::Point offset, gfx::Rect target) const
{
    if (!target.isEmpty())
    {
        switch (style.align)
        {
        case KivAlign::Left:
            offset.x += target.left - bounds.left;
            break;
        case KivAlign::Right:
            offset.x += target.right - bounds.right;
            break;
        default:
            // Centring adds to the caller's offset. A target from 0 to 100 and bounds from 10 to
            // 40 add 0 + 50 - 10 - 15 = 25, so the line spans 35 to 65.
            offset.x += target.left + target.width() * 0.5f - bounds.left - bounds.width() * 0.5f;
            break;
        }
        offset.y += target.top - bounds.top + target.height() * 0.5f - bounds.height() * 0.5f;
    }
    if (blob != nullptr && canvas != nullptr)
    {
        gfx::Paint paint(style.color);
        paint.antiAlias = true;
        // The blob's pen began at zero, so the origin given to shape enters here through bounds.
        gfx::drawTextBlob(*canvas, *blob, offset.x + bounds.left, offset.y + bounds.bottom, paint);
    }
    // Returned even when nothing is drawn, so a null canvas just measures the placement.
    return bounds.makeOffset(offset.x, offset.y);
}

// Ignores bounds: the origin given to shape has no effect on the outlines, only the one passed
// here.
gfx::Path KivShapedText::asPath(gfx::Point origin) const
{
    gfx::Path path;
    if (blob == nullptr)
        return path;
    for (const gfx::GlyphRun& run : blob->runs())
        path.addPath(
            gfx::glyphsPath(run.font, run.glyphs.data(), run.positions.data(), run.glyphs.size(), origin));
    return path;
}

} // namespace juce
