/*
 * Draws vector paths, singly or as a composite, onto a canvas, and measures and moves composites.
 * Each path paints its fill, then a blurred shadow if it has one, then its stroke. A composite
 * draws its paths in list order, so later ones cover earlier ones, and applies its own alpha to
 * the group.
 */
#include "ui/graphics/KivDrawable.h"

#include <cmath>

void KivDrawablePath::paintFill(gfx::Canvas& canvas) const
{
    if (skFillColor == 0 && skShader == nullptr)
        return;
    // A fill colour carries the shader when there is one (its alpha then scales the shader); a shader
    // alone draws with an opaque paint.
    gfx::Paint paint(skFillColor != 0 ? skFillColor : 0xFF000000u);
    paint.antiAlias = true;
    paint.shader = skShader;
    canvas.drawPath(skPath, paint);
}

void KivDrawablePath::skiaDraw(gfx::Canvas* canvas) const
{
    if (canvas == nullptr)
        return;
    if (shadow.isValid())
    {
        const juce::DropShadow& s = shadow.get();
        // The save confines the clip and the offset below to fill and shadow; the stroke is drawn
        // after the restore, unclipped and unshifted.
        canvas->save();
        const float left = float(shadowClip.getX()), top = float(shadowClip.getY());
        canvas->clipRect(gfx::Rect::makeLTRB(left, top, left + float(shadowClip.getWidth()),
                                             top + float(shadowClip.getHeight())),
                         true);
        paintFill(*canvas);
        gfx::Paint blurred(s.colour.getARGB());
        blurred.antiAlias = true;
        blurred.maskFilter = gfx::MaskFilter::makeBlur(gfx::BlurStyle::normal,
                                                       gfx::blurRadiusToSigma(float(s.radius) * 0.5f), true);
        // Shifting after clipRect moves only the blurred shape: the clip stays where it was set,
        // and the shadow lands over the fill inside it.
        if (s.offset.x != 0 || s.offset.y != 0)
            canvas->translate(float(s.offset.x), float(s.offset.y));
        canvas->drawPath(skPath, blurred);
        canvas->restore();
    }
    else
        paintFill(*canvas);

    if (skStroke.isValid())
    {
        const Stroke& s = skStroke.get();
        gfx::Paint paint(s.color);
        paint.antiAlias = true;
        paint.style = gfx::Paint::Style::stroke;
        paint.strokeWidth = s.width;
        canvas->drawPath(skPath, paint);
    }
}

std::optional<juce::Rectangle<float>> KivDrawableComposite::extent() const
{
    std::optional<juce::Rectangle<float>> united;
    for (const KivDrawablePath& path : paths)
    {
        juce::Rectangle<float> r = path.bounds;
        // Written as a negated test so that NaN sizes also fall back to the path's own bounds.
        if (!(r.getWidth() > 0.0f && r.getHeight() > 0.0f))
            r = path.path.getBounds();
        // A path without area, such as a horizontal line, adds nothing; if no path has area the
        // result is empty.
        if (!(r.getWidth() > 0.0f && r.getHeight() > 0.0f))
            continue;
        united = united ? united->getUnion(r) : r;
    }
    return united;
}

void KivDrawableComposite::translate(float dx, float dy)
{
    for (KivDrawablePath& path : paths)
    {
        path.bounds = path.bounds.translated(dx, dy);
        path.path.applyTransform(juce::AffineTransform::translation(dx, dy));
        // The clip is held in whole pixels, so a dx of 2.5 moves it by 3 while the path moves by
        // 2.5.
        path.shadowClip = path.shadowClip.translated(int(std::lround(dx)), int(std::lround(dy)));
        path.skPath = path.skPath.makeTransform(gfx::Matrix::makeTranslate(dx, dy));
    }
}

void KivDrawableComposite::skiaDraw(gfx::Canvas* canvas) const
{
    if (canvas == nullptr)
        return;
    const int saved = canvas->save();
    // The layer fades the paths as one picture, so overlaps don't show through each other;
    // restoreToCount closes it along with the save.
    if (alpha != 1.0f)
        canvas->saveLayerAlpha(nullptr, gfx::alphaByteRoundHalfUp(alpha));
    for (const KivDrawablePath& path : paths)
        path.skiaDraw(canvas);
    canvas->restoreToCount(saved);
}
