// KivIndexedControl: the menu of all choices, its display under the value rectangle, and its result.
#include "ui/controls/KivIndexedControl.h"

#include "ui/controls/KivClock.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivDrawableCustomComponent.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace juce
{
namespace
{

/** Every colour of a choice drawing becomes colour: set strokes, fills that show (losing any gradient
    or picture) and fill colours. */
void recolour(KivDrawableComposite& drawing, Colour colour)
{
    const std::uint32_t argb = colour.getARGB();
    for (auto& path : drawing.paths)
    {
        if (path.stroke.isValid())
        {
            auto stroke = path.stroke.get();
            stroke.color = argb;
            path.stroke = stroke;
        }
        if (path.fill.colour.getAlpha() != 0)
        {
            path.fill = FillType(colour);
            path.skShader.reset();
        }
        if (path.skStroke.isValid())
        {
            auto stroke = path.skStroke.get();
            stroke.color = argb;
            path.skStroke = stroke;
        }
        if (path.skFillColor != 0)
            path.skFillColor = argb;
    }
}

/** Where a drawn choice starts in its item, right of the 16 units the item keeps for the tick: where
    the look-and-feel starts an item's text (1 inset, 5 margin, 14 tick column). */
constexpr float choiceTextColumn = 4.0f;
/** Space right of a drawn choice, as a text item keeps right of its text. */
constexpr float choiceRightMargin = 10.0f;
/** Space kept above and below a drawn choice. */
constexpr float choiceMinimumMargin = 4.0f;

/** The document places each choice's drawing where it sits in the editor. In a menu, every drawing
    moves to the item's text column, and all of them onto one line centred in the item's height (the
    choices keep their common baseline); each path's layout box becomes the item's line, so that the
    item measures as tall as a text item of the menu (taller only for a drawing that needs it) and as
    wide as its drawing plus the margins. */
void placeInMenuItems(std::vector<KivDrawableComposite>& drawings)
{
    std::optional<Rectangle<float>> line;
    for (const auto& drawing : drawings)
        if (const auto extent = drawing.extent())
            line = line ? line->getUnion(*extent) : *extent;
    if (!line)
        return;
    // A drawing taller than a line of text (a symbol) keeps a margin of 4 above and below.
    const float itemHeight =
        std::max(float(KivIndexedControl::choiceItemHeight), std::ceil(line->getHeight()) + 2.0f * choiceMinimumMargin);
    const float dy = std::round((itemHeight - line->getHeight()) / 2.0f - line->getY());
    for (auto& drawing : drawings)
    {
        const auto extent = drawing.extent();
        if (!extent)
            continue;
        drawing.translate(std::round(choiceTextColumn - extent->getX()), dy);
        for (auto& path : drawing.paths)
            path.bounds = {choiceTextColumn, 0.0f, extent->getWidth() + choiceRightMargin, itemHeight};
    }
}

} // namespace

const std::vector<KivDrawableComposite>& KivIndexedControl::menuDrawings()
{
    const auto& staged = mPainter->mDataMover.getStaged();
    const std::uint32_t colour = scaffold->findColorInPalette(KivLookAndFeel::textColorId).getARGB();
    auto& cache = mMenuDrawings;
    if (cache.built && cache.language == staged.language && cache.darkMode == staged.darkMode && cache.colour == colour)
        return cache.drawings;

    cache.built = true;
    cache.language = staged.language;
    cache.darkMode = staged.darkMode;
    cache.colour = colour;
    cache.drawings.clear();
    const auto& hidden = mRecord.excludedValues;
    KiDrawingData drawings;
    for (int i = 0; float(i) <= mRecord.maxValue; ++i)
    {
        const auto position = std::size_t(std::round(float(i)));
        if (!hidden.empty() && position < hidden.size() && hidden[position])
        {
            cache.drawings.emplace_back();
            continue;
        }
        auto drawing = drawings.StringTranslationComposite(int(mRecord.index), i, staged.language, staged.darkMode);
        if (mRecord.tintChoiceDrawings)
            recolour(drawing, Colour(colour));
        else
            drawing.paths.clear(); // shown as texts
        cache.drawings.push_back(std::move(drawing));
    }
    placeInMenuItems(cache.drawings);
    return cache.drawings;
}

KivPopupMenu KivIndexedControl::buildChoicesMenu()
{
    const int current = int(currentParameterValue());
    const auto& staged = mPainter->mDataMover.getStaged();
    const auto& hidden = mRecord.excludedValues;
    const auto& drawings = menuDrawings();
    KivPopupMenu menu;
    for (int i = 0; float(i) <= mRecord.maxValue; ++i)
    {
        const auto position = std::size_t(std::round(float(i)));
        if (!hidden.empty() && position < hidden.size() && hidden[position])
            continue;
        PopupMenu::Item item;
        item.itemID = i + 1;
        item.isEnabled = mParameter.isValueAllowed(float(i));
        item.isTicked = i == current;
        if (std::size_t(i) < drawings.size() && !drawings[std::size_t(i)].paths.empty())
        {
            const auto& drawing = drawings[std::size_t(i)];
            item.customComponent = new KivDrawableCustomComponent(item, drawing, drawing);
        }
        else
            item.text = KivAudioParameter::getStringForValue(mParameterIndex, float(i), false, staged.language,
                                                             KivAudioParameter::Control);
        menu.addItem(std::move(item));
    }
    return menu;
}

void KivIndexedControl::showChoicesMenu()
{
    const int current = int(currentParameterValue());
    auto menu = buildChoicesMenu();

    const auto anchor = mMenuAnchor.getScreenBounds();
    PopupMenu::dismissAllActiveMenus();
    mPopupShowingSignal(true);

    const auto options = PopupMenu::Options()
                             .withTargetComponent(this)
                             .withTargetScreenArea(anchor)
                             .withItemThatMustBeVisible(0)
                             .withMinimumWidth(std::max(int(mValueRect.getWidth()), 0))
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(choiceItemHeight)
                             .withInitiallySelectedItem(current + 1);
    menu.showMenuAsync(options, ModalCallbackFunction::forComponent(comboBoxPopupMenuFinishedCallback, this));

    ++mOpenMenuCount;
    mNeedsUpdate.exchange(true);
}

void comboBoxPopupMenuFinishedCallback(int result, KivIndexedControl* control)
{
    if (control == nullptr)
        return;

    const std::int32_t openBefore = control->mOpenMenuCount;
    const std::uint32_t index = control->mParameterIndex;
    auto& parameter = control->mParameter;
    if (result > 0)
    {
        parameter.beginChangeGesture();
        const float v = ZYL0717CoerceValueWithGranularity(index, float(result - 1), ZYLParameterGranularity::Fine);
        parameter.setValueNotifyingHost(ZYL0717ParameterFloatValueToPercentage(index, v));
        parameter.endChangeGesture();
    }
    else if (result == 0 && openBefore <= 1)
    {
        // A menu replaced because the value changed while it was open (automation, a preset) also
        // reports 0; only the dismissal of the last open menu is the user's second click.
        const std::int64_t now = KivClock::wallMilliseconds();
        if (now - control->mLastMouseDownTime <= KivIndexedControl::dismissResetMs && control->mFocusMode.load() == 0)
            parameter.setValueNotifyingHost(
                ZYL0717ParameterFloatValueToPercentage(index, Ki_Parameters.at(index).defaultValue));
    }

    if (control->mOpenMenuCount > 0)
        --control->mOpenMenuCount;
    if (openBefore <= 1)
        control->mPopupShowingSignal(false);
    control->mNeedsUpdate.exchange(true);
}

} // namespace juce
