// KivControl::Painter: hover marks, dimming layer, lock pattern and label drawings of every control.
#include "ui/controls/KivControlPainter.h"

#include "core/tables/KiSketches.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/graphics/KiDrawingData.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace juce
{
namespace
{

/** The sketch whose parameter list holds a parameter, if any. */
const KiSketch* sketchOf(std::uint32_t parameterIndex)
{
    for (const auto& [id, sketch] : Ki_Sketches)
        if (std::find(sketch.parameterIds.begin(), sketch.parameterIds.end(), parameterIndex) !=
            sketch.parameterIds.end())
            return &sketch;
    return nullptr;
}

gfx::Color argbOf(const ZYLRGBColor& colour, float opacity)
{
    // The colour's own alpha is masked out and replaced: an opacity of 0.65 puts 166 in the top
    // byte.
    return ZYLRGBColor::toByte(opacity) << 24 | (colour.toARGB() & 0x00FFFFFFu);
}

} // namespace

KivControl::Painter::Painter(KivSkiaComponent* component, std::uint32_t numAnimationsIn, const KiParameter* record,
                             float initialValue)
    : PainterBase(component, numAnimationsIn), mRecord(record),
      mLockable(record->index != 0 && record->shownByValue.empty() && record->hiddenByValue.empty())
{
    // Published at once, because skPaint gives up on a frame for which there is no data.
    mDataMover.getStaged().value = initialValue;
    mDataMover.performUpdate();

    // A painter may have fewer records, so each index is checked here. One that shows hover marks
    // needs all six, as drawHoverMarks indexes the sixth.
    if (animations.size() > hoverAnimation)
        animations[hoverAnimation].setDuration(hoverFadeMs);
    for (auto index : {dimAnimation, coveredAnimation})
        if (animations.size() > index)
            animations[index].animates = false;
    for (auto& animation : animations)
        animation.start();
}

gfx::Path KivControl::Painter::makeLockPattern(const KiParameter& record)
{
    gfx::Path pattern;
    // The controls of one sketch share its display: only the first of its parameters draws.
    if (record.controlKind == 12)
        if (const KiSketch* sketch = sketchOf(record.index);
            sketch == nullptr || sketch->parameterIds.front() != record.index)
            return pattern;

    const float w = record.bounds.width;
    const float h = record.bounds.height;
    const auto& t = record.activeArea;
    const float top = t.y;
    const float left = t.x;
    const float bottom = h - (t.y + t.height);
    const float right = w - (t.x + t.width);
    // Takes the smaller margin of each opposite pair, then the larger of those two, held to 3..6:
    // margins of 2 above and below and 10 at the sides give 10, cut to 6.
    const float d = std::clamp(std::max(std::min(top, bottom), std::min(left, right)), 3.0f, 6.0f);

    // The ticks divide the edge between the corners evenly, about 2.5 apart. With h = 40 and d =
    // 4, u is 32, n is 13 and the spacing 2.46, which gives 12 ticks on each side. Below n = 2
    // there are none, which also covers an edge too short for its corners.
    float u = h - 2.0f * d;
    float n = std::round(u / 2.5f);
    if (n >= 2.0f)
        for (int i = 1; i < int(n); ++i)
        {
            const float y = float(i) * (u / n) + d;
            pattern.moveTo(0.0f, y).lineTo(d, y);
            pattern.moveTo(w - d, y).lineTo(w, y);
        }
    u = w - 2.0f * d;
    n = std::round(u / 2.5f);
    if (n >= 2.0f)
        for (int i = 1; i < int(n); ++i)
        {
            const float x = float(i) * (u / n) + d;
            pattern.moveTo(x, 0.0f).lineTo(x, d);
            pattern.moveTo(x, h - d).lineTo(x, h);
        }
    // Nested corner strokes: d = 6 gives c = 5.5 and 3.0, d = 4 gives 3.5 alone. As d is at least
    // 3, each corner gets at least one.
    for (float c = d - 0.5f; c >= 2.0f; c -= 2.5f)
    {
        pattern.moveTo(c, 0.0f).lineTo(c, c).lineTo(0.0f, c);
        pattern.moveTo(w - c, 0.0f).lineTo(w - c, c).lineTo(w, c);
        pattern.moveTo(c, h).lineTo(c, h - c).lineTo(0.0f, h - c);
        pattern.moveTo(w - c, h).lineTo(w - c, h - c).lineTo(w, h - c);
    }
    return pattern;
}

void KivControl::Painter::drawHoverMarks(gfx::Canvas* canvas, const Data& data)
{
    const float target = data.hover ? 1.0f : 0.0f;
    auto& fade = animations[hoverAnimation];
    // ease is given the alpha of the last frame besides the target, and its result is kept for the
    // next frame. Once the fade is over, the alpha is set to the target exactly.
    if (fade.running.load() && fade.progress.load() < 1.0f)
        mHoverAlpha = fade.ease(target, mHoverAlpha);
    else
        mHoverAlpha = target;

    gfx::Paint paint(argbOf(mRecord->colorFor(data.darkMode == KivUserPrefs::DarkMode::On, 1), 0.65f * mHoverAlpha));
    paint.style = gfx::Paint::Style::stroke;
    paint.strokeWidth = 1.0f;
    paint.antiAlias = true;
    const auto& r = mRecord->activeArea;
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Each row holds the three points of one mark: an arm's end, the corner, the other arm's end.
    // The arms are 5 long across and 6 long down.
    const float corners[4][6] = {
        {x + 5.0f, y, x, y, x, y + 6.0f},
        {x, y + h - 6.0f, x, y + h, x + 5.0f, y + h},
        {x + w, y + h - 6.0f, x + w, y + h, x + w - 5.0f, y + h},
        {x + w - 5.0f, y, x + w, y, x + w, y + 6.0f},
    };
    for (const auto& c : corners)
    {
        gfx::Path mark;
        mark.moveTo(c[0], c[1]).lineTo(c[2], c[3]).lineTo(c[4], c[5]);
        canvas->drawPath(mark, paint);
    }
}

void KivControl::Painter::skPaint(gfx::Canvas* canvas)
{
    const auto taken = mDataMover.take();
    if (taken.data == nullptr)
        return;
    const Data& data = *taken.data;
    if (taken.kind == ZYLDataMover<Data>::Take::New && data.textData != nullptr)
    {
        // Full dimming sets the texts to 0.75. cacheText publishes a new TextData each time, so
        // the opacity has to be set again whenever new data arrives.
        const float opacity = 1.0f - 0.25f * data.dimAmount;
        data.textData->valueText.opacity = opacity;
        data.textData->unitText.opacity = opacity;
    }

    // Drawn before the layer opens, so that dimming does not fade the marks.
    if (data.hoverMarkers)
        drawHoverMarks(canvas, data);

    const int saved = canvas->save();
    const bool noPartner = mRecord->keptAboveParameter == -1 && mRecord->keptBelowParameter == -1;
    // Full dimming gives 0.4, a layer alpha of 102. A control whose record names a parameter to
    // keep above or below gets neither this layer nor its label here.
    const float layerAlpha = 1.0f - 0.6f * data.dimAmount;
    if (noPartner && layerAlpha != 1.0f && mRecord->controlStyle != 3)
        canvas->saveLayerAlpha(nullptr, ZYLRGBColor::toByte(layerAlpha));

    if (mLockable && data.locked)
    {
        // Built on the first locked frame and then kept, since the record it is made from stays
        // the same.
        if (!mLockPatternBuilt)
        {
            mLockPattern = makeLockPattern(*mRecord);
            mLockPatternBuilt = true;
        }
        gfx::Paint paint(mRecord->pane == 1 || mRecord->pane == 3 ? 0x73FFFFFFu : 0x73808080u);
        paint.style = gfx::Paint::Style::stroke;
        paint.strokeWidth = 1.0f;
        paint.antiAlias = true;
        canvas->drawPath(mLockPattern, paint);
    }

    if (noPartner)
        skiaDrawLabel(canvas, data);
    skPaintControl(canvas, data);
    // Advanced after the drawing, so the frame's own drawing comes before the next progress. A
    // frame without data advances nothing.
    for (auto& animation : animations)
        animation.advance();
    // Closes the dimming layer, if one was opened, along with the save.
    canvas->restoreToCount(saved);
}

void KivControl::Painter::skiaDrawLabel(gfx::Canvas* canvas, ZYLChecked<Data> given)
{
    Data data;
    if (given.isValid())
        data = given.get();
    else if (const auto taken = mDataMover.take(); taken.data != nullptr)
        data = *taken.data;

    const std::int32_t darkMode = std::int32_t(data.darkMode);
    // mLabelsBuilt forces the first build even when the data happens to equal the initial values
    // of the remembered settings.
    if (!mLabelsBuilt || data.language != mLabelLanguage || darkMode != mLabelDarkMode ||
        data.hoverMarkers != mLabelHoverMarkers)
    {
        mLabelLanguage = data.language;
        mLabelDarkMode = darkMode;
        mLabelHoverMarkers = data.hoverMarkers;
        mLabelsBuilt = true;
        ++labelBuilds;

        const std::string style = darkMode == 1 ? "dark" : "default";
        const std::string id = std::to_string(mRecord->index);
        auto document = mDrawingJSON->load();
        mBackgrounds = KiDrawingData::getDrawableComposite(KiDrawingJSON::lookup(*document, {"param-bgs", id}), style);
        if (data.language != KivLanguage::English)
        {
            mDrawingJSON->parseOnLangChange(data.language);
            // Loaded again because the document fetched above was taken before this language was
            // parsed.
            document = mDrawingJSON->load();
        }
        mLabels = KiDrawingData::getDrawableComposite(
            KiDrawingJSON::lookup(*document, {"param-labels", id, KivLanguage::codeOf(data.language)}), style);
    }
    mBackgrounds.skiaDraw(canvas);
    mLabels.skiaDraw(canvas);
}

} // namespace juce
