// KivGenericForm's column layout and its default keyboard focus order (the class is declared with
// the other containers in ui/controls/KivMetaComponent.h).
#include "ui/controls/KivMetaComponent.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace juce
{
namespace
{
/** The nearest whole number to a single-precision value, a half going away from zero. */
int nearest(float v)
{
    return int(std::lround(v));
}

bool acceptsFocus(const Component& row)
{
    return row.getWantsKeyboardFocus() && row.isEnabled();
}

/** One minus the inverse golden ratio, as the single-precision value with the bits 3EC3910D. */
const float goldenSection = std::bit_cast<float>(std::uint32_t(0x3EC3910D));
} // namespace

KivGenericForm::KivGenericForm()
{
    setInterceptsMouseClicks(false, true);
}

bool KivGenericForm::isFloating(const Component& row)
{
    return bool(row.getProperties().getWithDefault("floating", false));
}

void KivGenericForm::resized()
{
    const int formWidth = getWidth();
    const int formHeight = getHeight();
    if (formWidth < 1 || formHeight < 1)
        return;

    // The column is as wide as the widest non-floating row, counting the row's own x.
    int columnWidth = 0;
    for (const auto& row : mRows)
        if (row != nullptr && !isFloating(*row))
            columnWidth = std::max(columnWidth, row->getX() + row->getWidth());

    // Each row is centred in the column at the stack's current height; a floating row takes no height.
    std::vector<Point<int>> slots;
    slots.reserve(mRows.size());
    int stack = 0;
    for (const auto& row : mRows)
    {
        if (row == nullptr)
        {
            slots.push_back({});
            continue;
        }
        slots.push_back({nearest(float(columnWidth - row->getWidth() - row->getX()) * 0.5f), stack});
        if (!isFloating(*row))
            stack += row->getY() + row->getHeight();
    }

    const int xOffset = nearest(float(formWidth - columnWidth) * 0.5f);
    const int yOffset = mGoldenSection ? nearest(float(formHeight - stack) * goldenSection) : 0;
    // Transforms are replaced, never composed with the previous layout's.
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i] != nullptr)
            mRows[i]->setTransform(AffineTransform::translation(float(slots[i].x + xOffset),
                                                                float(slots[i].y + yOffset)));
}

std::unique_ptr<ComponentTraverser> KivGenericForm::createKeyboardFocusTraverser()
{
    return std::make_unique<GenericFormFocusTraverser>(mRows);
}

KivGenericForm::GenericFormFocusTraverser::GenericFormFocusTraverser(std::vector<std::shared_ptr<Component>> rows)
    : mRows(std::move(rows))
{
}

Component* KivGenericForm::GenericFormFocusTraverser::getDefaultComponent(Component*)
{
    return nullptr;
}

Component* KivGenericForm::GenericFormFocusTraverser::getNextComponent(Component* current)
{
    return step(current, true);
}

Component* KivGenericForm::GenericFormFocusTraverser::getPreviousComponent(Component* current)
{
    return step(current, false);
}

Component* KivGenericForm::GenericFormFocusTraverser::step(Component* current, bool forwards) const
{
    const auto n = mRows.size();
    if (n == 0)
        return nullptr;
    const auto indexOf = [this, n](const Component* c) -> std::size_t {
        for (std::size_t i = 0; i < n; ++i)
            if (mRows[i].get() == c)
                return i;
        return n;
    };
    std::size_t at = indexOf(current);
    // One full pass at most: a list in which no row accepts focus yields none instead of cycling.
    for (std::size_t tries = 0; tries < n; ++tries)
    {
        if (forwards)
            at = (at >= n - 1) ? 0 : at + 1; // the last row and a component outside both go to the first
        else
            at = (at == 0 || at >= n) ? n - 1 : at - 1;
        if (mRows[at] != nullptr && acceptsFocus(*mRows[at]))
            return mRows[at].get();
    }
    return nullptr;
}

} // namespace juce
