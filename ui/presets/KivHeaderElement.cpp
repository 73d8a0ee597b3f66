// KivHeaderElement: building a section, opening and closing it, measuring and laying it out, painting
// its header bar, and dispatching its rows' mouse events.
#include "ui/presets/KivHeaderElement.h"

#include "platform/canvas/Drawing2D.h"

#include <stdexcept>

namespace juce
{

namespace
{
// Also the side of the square triangle button, the y at which the drag overlay starts and the
// height applyOpenState gives a section that is closed or has no rows.
constexpr int barHeight = 20;
constexpr float rowTextSize = 14.0f;
constexpr float textColumn = 32.0f; // the row's left column, kept for the default mark
/** A row's name and note wrap onto at most this many lines, the last ending in an ellipsis where
    text was left out: names and notes have no length limit, and one long enough would otherwise
    fill the list. */
constexpr std::size_t rowMaxLines = 3;
// Thin space, em dash, thin space between a preset's name and its note.
constexpr const char* noteDash = "\xE2\x80\x89\xE2\x80\x94\xE2\x80\x89";

KivTextStyle rowStyle(KivTypeface face, Colour colour)
{
    KivTextStyle style;
    style.typeface = face;
    style.size = rowTextSize;
    style.color = colour.getARGB();
    style.align = KivAlign::Left;
    return style;
}
} // namespace

KivHeaderElement::Painter::Painter(KivSkiaComponent* component, std::uint32_t sectionIndex)
    : PainterBase(component, 0), mSectionIndex(sectionIndex)
{
}

KivHeaderElement::Painter::Colours KivHeaderElement::Painter::coloursFor(Colour base, bool dark)
{
    if (dark)
        return {base.brighter(0.1f), base.brighter(0.15f), base.brighter(0.25f)};
    return {base.darker(0.1f), base.darker(0.15f), base.darker(0.25f)};
}

void KivHeaderElement::Painter::skPaint(gfx::Canvas* canvas)
{
    const float w = float(scaffold->data.bounds.getWidth());
    const float h = float(scaffold->data.bounds.getHeight());
    const bool dark = scaffold->lookAndFeel->lookAndFeel.getDarkMode() == KivUserPrefs::DarkMode::On;
    const auto colours = coloursFor(scaffold->findColorInPalette(KivLookAndFeel::panelColorId), dark);

    const gfx::Color stops[2] = {colours.top.getARGB(), colours.bottom.getARGB()};
    gfx::Paint bar;
    // Without a position array the two colours sit at the ends, y 0 and y 20.
    bar.shader = gfx::Shader::makeLinearGradient({0.0f, 0.0f}, {0.0f, float(barHeight)}, stops, nullptr, 2,
                                                 gfx::TileMode::clamp);
    canvas->drawRect(gfx::Rect::makeWH(w, float(barHeight)), bar);

    const gfx::Paint line(colours.line.getARGB());
    if (!mIsLastSection.load())
        canvas->drawRect(gfx::Rect::makeLTRB(0.0f, h - 1.0f, w, h), line);
    // This line fills y 20 to 21, which is why resized() stacks the rows from 21.
    if (mIsOpen.load())
        canvas->drawRect(gfx::Rect::makeLTRB(0.0f, float(barHeight), w, float(barHeight + 1)), line);
    // The title's rectangle starts at 20, clear of the triangle button on the left.
    mTitle.draw(canvas, {0.0f, 0.0f}, gfx::Rect::makeLTRB(20.0f, 0.0f, w + 20.0f, float(barHeight)));
}

KivHeaderElement::KivHeaderElement(std::uint32_t sectionIndex, std::shared_ptr<KivPresetController> controller)
    : mController(std::move(controller)), mSectionIndex(sectionIndex)
{
    setInterceptsMouseClicks(false, true);
    const auto& sections = mController->mSections;
    mIsFactorySection = sectionIndex < sections.size() && sections[sectionIndex].source == PresetSource::Factory;

    mPainter = std::make_shared<Painter>(this, mSectionIndex);
    // at() throws for an index past the end, before anything below uses the section's numbers. The
    // test above only keeps the factory flag from reading out of range.
    const auto section = std::vector<KivSectionHeader>(sections).at(sectionIndex);
    mFirstPresetIndex = section.firstPreset;

    // The section's range must lie within mPresets, as the iterators are formed straight from its
    // numbers. With firstPreset 5 and numPresets 3 the rows get presets 5, 6 and 7, and the same
    // numbers as their indices.
    const auto first = mController->mPresets.begin() + std::ptrdiff_t(section.firstPreset);
    const std::vector<KivPreset> presets(first, first + std::ptrdiff_t(section.numPresets));
    for (const auto& preset : presets)
    {
        auto row = std::make_shared<KivPresetElement>(mController, preset,
                                                      mFirstPresetIndex + std::uint32_t(mPresetElements.size()));
        mPresetElements.push_back(row);
        row->mMouseSignal.connectWithArgs(&KivHeaderElement::presetMouseEvent, this, ArgPlaceholder<1>(),
                                          ArgPlaceholder<2>(), ArgPlaceholder<3>());
    }
    for (const auto& row : mPresetElements)
        addKivComponent(row, true);
    // The overlay takes a copy of the row list, so all rows must exist by now. It must itself
    // exist before applyOpenState sets the bounds below, because resized() dereferences it.
    mDraggableElement = std::make_unique<DraggableElement>(mPresetElements);

    const auto text = scaffold->findColorInPalette(KivLookAndFeel::textColorId);
    mPainter->mTitle.shape(section.name.toStdString(), rowStyle(KivTypeface::TextRegular, text), {0.0f, 0.0f});
    setPainter(mPainter);

    // State 0 is the closed triangle and 1 the open one, matching the value applyOpenState sets.
    const std::pair<std::uint32_t, const char*> glyphs[] = {{0, "\xEE\x84\x94"}, {1, "\xEE\x84\x93"}};
    for (const auto& [state, glyph] : glyphs)
    {
        AttributedString triangle;
        triangle.append(String::fromUTF8(glyph), Font(KivLookAndFeel::symbolsFace, 16.0f, Font::plain), text);
        mHeaderButton.setButtonText(state, triangle, false);
    }
    mHeaderButton.setWantsKeyboardFocus(false);
    // The button's state follows the section's through applyOpenState; if a click also advanced
    // it, the triangle would be moved twice.
    mHeaderButton.cyclesOnClick = false;
    mHeaderButton.setBounds(0, 0, barHeight, barHeight);
    mHeaderButton.scaffold->setColorInPalette(KivTextButton::onBackgroundColourId, Colours::transparentBlack);
    mHeaderButton.scaffold->setColorInPalette(KivTextButton::hoverBackgroundColourId, Colours::transparentBlack);
    mHeaderButton.needsUpdate = true;
    mHeaderButton.clicked.connectWithArgs(&KivHeaderElement::toggleSectionOpenness, this);
    addAndMakeVisible(mHeaderButton);

    // Nothing can be connected to mResizeSignal during construction, so whoever builds the section
    // has to measure it afterwards.
    applyOpenState(isOpenInController());
    mController->OnSectionOpened.connectWithArgs(&KivHeaderElement::handleHeaderOpennessChange, this,
                                                 ArgPlaceholder<1>());
    // Widened before adding, so the largest 32-bit index cannot wrap to 0. Of three sections,
    // index 2 is the last: 2 + 1 == 3.
    mPainter->mIsLastSection.store(std::size_t(mSectionIndex) + 1 == sections.size());
    // Added without being made visible; dragStep shows it. In a factory section it never becomes a
    // child, though it still exists for resized() and dropStep().
    if (!mIsFactorySection)
        addChildComponent(mDraggableElement.get());
    // Replaces the setting made at the top of the constructor: the section itself must now take
    // clicks, or presses on the bar would not reach mouseDown.
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
}

KivHeaderElement::~KivHeaderElement()
{
    removeChildComponent(mDraggableElement.get());
}

bool KivHeaderElement::isOpenInController() const
{
    // The index is checked on each call because the controller's list can change after this
    // section was built; a section no longer listed counts as closed.
    const auto& sections = mController->mSections;
    return mSectionIndex < sections.size() && sections[mSectionIndex].isOpen;
}

// Brings rows, bounds, triangle and painter in line with the given state without writing it to the
// controller. The signal comes last, so its listeners find the new state in place. The open height
// uses the rows' current positions; getHeightForWidth works out the exact one.
void KivHeaderElement::applyOpenState(bool open)
{
    for (const auto& row : mPresetElements)
        row->setVisible(open);
    const int height = open && !mPresetElements.empty() ? mPresetElements.back()->getBottom() : barHeight;
    setBounds(getX(), getY(), getWidth(), height);
    mHeaderButton.setValue(open ? 1u : 0u, false);
    mPainter->mIsOpen.store(open);
    mResizeSignal();
}

void KivHeaderElement::toggleSectionOpenness()
{
    bool open = false;
    auto& sections = mController->mSections;
    if (mSectionIndex < sections.size())
    {
        sections[mSectionIndex].isOpen = !sections[mSectionIndex].isOpen;
        open = sections[mSectionIndex].isOpen;
    }
    applyOpenState(open);
}

void KivHeaderElement::handleHeaderOpennessChange(unsigned index)
{
    // The signal reaches every section, so other indices are ignored. The state is read back from
    // the controller, not assumed to be open.
    if (index == mSectionIndex)
        applyOpenState(isOpenInController());
}

int KivHeaderElement::getHeightForWidth(int width)
{
    // The bar's 20 plus 1 for the line at the section's bottom. An open section without rows has
    // 22, for the line under the bar as well.
    int height = 21;
    if (isOpenInController())
    {
        height = 22;
        if (!mPresetElements.empty())
        {
            height = barHeight;
            for (const auto& row : mPresetElements)
            {
                const auto text = row->scaffold->findColorInPalette(KivLookAndFeel::textColorId);
                const int scrollBar = row->getLookAndFeel().getDefaultScrollbarWidth();
                // Text layout is the costly step, so a row keeps its height and the width it was
                // measured for, and is laid out again only when the width differs.
                if (row->mTextLayoutWidth != std::uint32_t(width))
                {
                    auto paragraph = std::make_shared<KivParagraph>();
                    paragraph->reset(true, rowMaxLines);
                    paragraph->append(row->mPreset.name.toStdString(), rowStyle(KivTypeface::TextRegular, text));
                    if (row->mPreset.note.isNotEmpty())
                    {
                        // The dash has a quarter of full opacity and the note half, so the name
                        // stands out.
                        paragraph->append(noteDash, rowStyle(KivTypeface::TextItalic, text.withAlpha(std::uint8_t(0x40))));
                        paragraph->append(row->mPreset.note.toStdString(),
                                          rowStyle(KivTypeface::TextItalic, text.withAlpha(std::uint8_t(0x80))));
                    }
                    // A width of 300 with a scroll bar of 10 leaves 300 - 32 - 10 = 258 for the
                    // text.
                    paragraph->layout(float(width) - textColumn - float(scrollBar));
                    // A failed layout counts as height 0, which makes the row 3 high. The height
                    // has to be read before the paragraph is moved to the painter below, since the
                    // move empties this pointer.
                    row->mTextHeight = paragraph->laidOut && paragraph->paragraph != nullptr
                                           ? std::uint32_t(paragraph->paragraph->getHeight())
                                           : 0u;
                    row->mTextLayoutWidth = std::uint32_t(width);
                    row->mPainter->mParagraph.store(std::move(paragraph));
                    ++mTextLayoutCount;
                }
                const int rowHeight = int(row->mTextHeight) + 3;
                row->setBounds(row->getX(), row->getY(), width, rowHeight);
                height += rowHeight;
            }
            height += 2;
        }
    }
    setBounds(getX(), getY(), width, height);
    return height;
}

void KivHeaderElement::resized()
{
    int y = 21;
    for (const auto& row : mPresetElements)
    {
        // Only the position changes here; width and height are those getHeightForWidth gave the
        // row. Rows of 20 and 30 land at y 21 and 41.
        row->setBounds(0, y, row->getWidth(), row->getHeight());
        y = row->getBottom();
    }
    mDraggableElement->setBounds(0, barHeight, getWidth(), std::max(0, getHeight() - barHeight));
}

void KivHeaderElement::mouseDown(const MouseEvent&)
{
    toggleSectionOpenness();
    skiaRepaint();
}

bool KivHeaderElement::update(bool force)
{
    bool changed = false;
    // The child's update stands before the ||, so it runs even when an earlier child has already
    // reported a change.
    if (isShowing() || force)
        for (const auto& child : mChildren)
            changed = child->update(false) || changed;
    return mHeaderButton.update(force) || changed;
}

void KivHeaderElement::presetMouseEvent(std::string uuid, const MouseEvent& e, bool mouseUp)
{
    // Tested before the buttons, so a release of any button ends the drag.
    if (mouseUp)
    {
        dropStep();
        return;
    }
    // Control is the command key here, so a control-click is a plain press; the right button asks
    // for the menu.
    if (e.mods.isPopupMenu())
    {
        mRightClickSignal(uuid);
        return;
    }
    mController->SetCurrentSelection(uuid);
    // JUCE reports a drag only after the pointer has moved noticeably, so a plain click selects
    // without showing a drop line.
    if (!mIsFactorySection && e.mouseWasDraggedSinceMouseDown())
        dragStep(uuid, e);
}

} // namespace juce
