// KivPresetComponent: building, measuring, stacking and the arrow keys of the preset list.
#include "ui/presets/KivPresetComponent.h"

namespace juce
{

// Shows the controller's sections as a vertical stack of elements and turns arrow keys into
// selection steps on that same controller. The constructor builds the stack from the controller's
// section list. A changed selection or a section's resize signal then leads to resizeIfNeeded,
// which sets the total height, and resized places the sections below one another.
KivPresetComponent::KivPresetComponent(std::shared_ptr<KivPresetController> controller)
    : mController(std::move(controller))
{
    setInterceptsMouseClicks(false, true);
    mController->OnSelectionChanged.connectWithArgs(&KivPresetComponent::OnSelectionChange, this);
    const auto sectionCount = std::uint32_t(mController->mSections.size());
    for (std::uint32_t i = 0; i < sectionCount; ++i)
    {
        auto section = std::make_shared<KivHeaderElement>(i, mController);
        mHeaderElements.push_back(section);
        addKivComponent(section, true);
        section->mResizeSignal.connectWithArgs(&KivPresetComponent::resizeIfNeeded, this);
    }
}

KivPresetComponent::~KivPresetComponent()
{
    // The sections are detached while the shared pointers still hold them, and only then released.
    removeAllChildren();
    mChildren.clear();
    mHeaderElements.clear();
}

void KivPresetComponent::resized()
{
    int y = 0;
    for (const auto& section : mHeaderElements)
    {
        // Only the position changes; each section keeps the size it has. Heights of 30 and 50 give
        // tops at 0 and 30, and a third section would start at 80.
        section->setBounds(0, y, section->getWidth(), section->getHeight());
        y = section->getBottom();
    }
}

void KivPresetComponent::resizeIfNeeded()
{
    const int width = getWidth();
    int height = 0;
    for (const auto& section : mHeaderElements)
        height += section->getHeightForWidth(width);
    // Compared before setBounds overwrites the height. JUCE calls resized() from setBounds only
    // when the size changes.
    const bool sameSize = getHeight() == height;
    setBounds(getX(), getY(), width, height);
    // Sections can change height while the total stays: stack them again in that case too.
    if (sameSize)
        resized();
}

void KivPresetComponent::OnSelectionChange()
{
    resizeIfNeeded();
    skiaRepaintChildren();
}

bool KivPresetComponent::keyPressed(const KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == KeyPress::downKey || code == KeyPress::rightKey)
        return mController->SelectNextPreset(false);
    if (code == KeyPress::upKey || code == KeyPress::leftKey)
    {
        // With an empty list there is no selection to step from.
        const auto& selection = mController->mCurrentSelection;
        // The index is unsigned, so stepping back from 0 would wrap to a huge index.
        if (!selection.isValid() || selection.get() == 0)
            return false;
        return mController->SelectPresetAt(selection.get() - 1, KivPresetControllerBase::Broadcast, true);
    }
    return false;
}

} // namespace juce
