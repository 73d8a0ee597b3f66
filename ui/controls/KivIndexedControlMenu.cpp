// KivIndexedControl: the menu of all choices, its display under the value rectangle, and its result.
#include "ui/controls/KivIndexedControl.h"

#include "ui/controls/KivClock.h"
#include "ui/graphics/KiDrawingData.h"
#include "ui/graphics/KivDrawableCustomComponent.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <cmath>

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
                             .withStandardItemHeight(22)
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
