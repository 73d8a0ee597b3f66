// KivPresetView: construction, the title-bar buttons, layout, the list's rebuilds and scrolling.
#include "ui/presets/KivPresetView.h"

#include "platform/canvas/Drawing2D.h"

namespace juce
{

namespace
{
// Builds the preset browser panel: a title bar with three buttons above a scrolling list made from
// the controller's presets. The list component is never refreshed in place; createPresetComponent
// replaces it, at once on construction and on a look change, or through the async update when the
// controller reports a reload. Rebuilds, resizes and selection changes all lead to
// scrollSelectionIntoView, which needs the rows laid out first.
AttributedString glyph(const char* utf8)
{
    AttributedString text;
    text.append(String::fromUTF8(utf8));
    return text;
}
} // namespace

void KivPresetView::Painter::skPaint(gfx::Canvas* canvas)
{
    // Alpha 0xF2 is 242 of 255, about 95 percent, so a little of what lies behind the panel shows
    // through.
    canvas->drawColor(scaffold->findColorInPalette(KivLookAndFeel::panelColorId).withAlpha(std::uint8_t(0xF2)).getARGB(),
                      gfx::BlendMode::srcOver);
}

KivPresetView::KivPresetView(std::shared_ptr<KivPresetController> controller)
    : mToolbar(std::make_shared<KivPresetToolbar>(controller)),
      mToolbarButtons{ToolbarButton(glyph("\xEE\x88\xBB"), ToolbarButton::Left),
                      ToolbarButton(glyph("\xEE\x84\x84"), ToolbarButton::Left),
                      ToolbarButton(glyph("\xEE\xA4\x86"), ToolbarButton::Right)},
      mController(std::move(controller)), mPainter(std::make_shared<Painter>(this))
{
    setPainter(mPainter);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(false);
    // The bound true defers the rebuild, so the list is not replaced while the signal is still
    // being delivered, and several reloads in a row end in one rebuild.
    mController->OnPresetsReloaded.connectWithArgs(&KivPresetView::createPresetComponent, this, true);

    mViewport.setScrollBarsShown(true, false);
    addAndMakeVisible(mViewport);

    // Creates the button objects, so it must run before the connections below dereference them.
    updateToolbarButtons();
    mToolbarButtons[0].button->clicked.connectWithArgs(&KivPresetView::savePreset, this);
    mToolbarButtons[1].button->clicked.connectWithArgs(&KivPresetView::handleGearClick, this);
    mToolbarButtons[2].button->clicked.connectWithArgs(&KivPresetView::closePresetView, this);

    addKivComponent(mToolbar, true);
    for (auto& entry : mToolbarButtons)
        addKivComponent(entry.button, true);
    createPresetComponent(false);
    Component::setVisible(false);
}

KivPresetView::~KivPresetView()
{
    // A reload may have left a rebuild queued, which must not reach a view that is being
    // destroyed.
    cancelPendingUpdate();
}

// Runs again on each look change. Only missing buttons are created, so the click connections made
// in the constructor survive.
void KivPresetView::updateToolbarButtons()
{
    const auto colour = scaffold->findColorInPalette(KivLookAndFeel::textColorId);
    for (std::uint32_t i = 0; i < mToolbarButtons.size(); ++i)
    {
        auto& entry = mToolbarButtons[i];
        if (entry.button == nullptr)
            entry.button = std::make_shared<KivTextButton>(i, 1);
        entry.text.setFont(Font(KivLookAndFeel::symbolsFace, i == 1 ? 20.0f : 18.0f, Font::plain));
        entry.text.setColour(colour);
        entry.button->setButtonText(AttributedString(entry.text), false);
        entry.button->editPainterData()->style = KivTextButton::Painter::roundedRectangle;
        entry.button->cyclesOnClick = false;
        entry.button->needsUpdate = true;
    }
}

// Jumps animations to their end and clears hover, so nothing from the last time the panel was open
// is still showing.
void KivPresetView::resetButtons()
{
    for (auto& entry : mToolbarButtons)
    {
        auto& button = *entry.button;
        for (auto& animation : button.painter->animations)
        {
            animation.running = false;
            animation.progress = 1.0f;
        }
        button.editPainterData()->hover = false;
        button.needsUpdate = true;
    }
}

void KivPresetView::closePresetView()
{
    closeViewSignal();
}

// Showing reads the preset files again, which picks up changes made by other processes; hiding
// does not.
void KivPresetView::setVisible(bool shouldBeVisible)
{
    if (shouldBeVisible)
    {
        resetButtons();
        mController->ReparseCurrentFiles();
    }
    Component::setVisible(shouldBeVisible);
}

void KivPresetView::lookAndFeelChanged()
{
    skiaRepaintChildren();
    updateToolbarButtons();
    createPresetComponent(false);
}

void KivPresetView::handleAsyncUpdate()
{
    createPresetComponent(false);
}

int KivPresetView::listHeightFor(int width)
{
    int height = 0;
    for (const auto& section : mPresetComponent->mHeaderElements)
        height += section->getHeightForWidth(width);
    return height;
}

void KivPresetView::createPresetComponent(bool later)
{
    if (later)
    {
        triggerAsyncUpdate();
        return;
    }
    // The selection signal belongs to the controller and outlives each list, so it is connected
    // once; connecting per rebuild would scroll several times per change. The row signals belong
    // to the new sections and need connecting every time.
    const bool firstBuild = mPresetComponent == nullptr;
    mPresetComponent = std::make_shared<KivPresetComponent>(mController);
    mPresetComponent->setWantsKeyboardFocus(true);
    for (const auto& section : mPresetComponent->mHeaderElements)
        section->mRightClickSignal.connectWithArgs(&KivPresetView::rowRightClicked, this, ArgPlaceholder<1>());
    if (firstBuild)
        mController->OnSelectionChanged.connectWithArgs(&KivPresetView::scrollSelectionIntoView, this,
                                                        ArgPlaceholder<1>());
    mViewport.setViewedComponent(mPresetComponent);
    ++mBuildCount;

    // During construction the width is still 0, and sizing is left to resized(). Scrolling follows
    // setBounds because it relies on the row positions.
    if (getWidth() > 0)
    {
        auto& list = *mPresetComponent;
        list.setBounds(list.getX(), list.getY(), getWidth(), listHeightFor(getWidth()));
        if (mController->mCurrentSelection.isValid())
            scrollSelectionIntoView(mController->mCurrentSelection.get());
    }
    if (mPresetComponent->isShowing())
        mPresetComponent->grabKeyboardFocus();
    skiaRepaint();
}

void KivPresetView::resized()
{
    const int width = getWidth();
    mToolbar->setBounds(0, 0, width, 48);
    int fromRight = 0;
    int fromLeft = 0;
    for (auto& entry : mToolbarButtons)
    {
        // At width 300 the left buttons sit at x 2 and 26 and the right one at 278. The counters
        // advance only for their own side.
        if (entry.alignment == ToolbarButton::Right)
            entry.button->setBounds(width - 22 - 24 * fromRight++, 2, 20, 20);
        else
            entry.button->setBounds(2 + 24 * fromLeft++, 2, 20, 20);
    }
    // The list starts at 24 although the toolbar component is 48 high. The max keeps the height
    // from going negative in a panel shorter than 24.
    mViewport.setBounds(0, 24, width, std::max(0, getHeight() - 24));
    if (mPresetComponent != nullptr)
    {
        auto& list = *mPresetComponent;
        list.setBounds(list.getX(), list.getY(), width, listHeightFor(width));
    }
    if (mController->mCurrentSelection.isValid())
        scrollSelectionIntoView(mController->mCurrentSelection.get());
}

void KivPresetView::scrollSelectionIntoView(unsigned index)
{
    if (mPresetComponent == nullptr || mViewport.getViewedComponent() == nullptr)
        return;
    int top = 0;
    int height = 0;
    const auto& presets = mController->mPresets;
    const auto& sections = mPresetComponent->mHeaderElements;
    // Both range checks matter: between a reload and its deferred rebuild, the presets may be new
    // while the sections are still the old ones.
    if (index < presets.size() && presets[index].section < sections.size())
    {
        const auto& section = *sections[presets[index].section];
        for (const auto& row : section.mPresetElements)
            if (row->mPresetIndex == index)
            {
                top = section.getY() + row->getY();
                height = row->getHeight();
                break;
            }
    }
    // Scrolls just far enough. With 100 to 400 in view, a row at 500 of height 20 gives 520 - 300
    // = 220, and a row at 40 gives 40. An index without a row leaves top and height at 0, which
    // moves the list to its top.
    const auto visible = mViewport.getViewArea();
    int position = 0;
    if (top + height > visible.getBottom())
        position = top + height - visible.getHeight();
    else if (top < visible.getY())
        position = top;
    else
        return;
    mViewport.setViewPosition(0, position);
}

bool KivPresetView::update(bool force)
{
    bool changed = false;
    if (isShowing() || force)
        for (const auto& child : mChildren)
            changed = child->update(false) || changed;
    if (mPresetComponent != nullptr)
        changed = mPresetComponent->update(force) || changed;
    return changed;
}

} // namespace juce
