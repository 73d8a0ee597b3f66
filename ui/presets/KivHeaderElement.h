// KivHeaderElement: one section of the preset browser's list: a header bar with an open/close
// triangle and the section's title, its preset rows while open, and the re-ordering of user presets by
// dragging a row within the section, which rewrites the user preset file.
#pragma once

#include "core/signals/KivSignals.h"
#include "ui/controls/KivTextButton.h"
#include "ui/graphics/KivShapedText.h"
#include "ui/presets/KivMetaComponentWithBackground.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/KivPresetElement.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{

/** Message thread, except the painters' skPaint (render thread). The open state lives in the
    controller's section record, so it survives the list's rebuilds. */
class KivHeaderElement : public KivMetaComponentWithBackground, public KivSignals::Trackable
{
  public:
    /** The header bar: a vertical gradient, the lines under it and at the section's bottom, the
        title. */
    class Painter : public KivSkiaComponent::PainterBase
    {
      public:
        Painter(KivSkiaComponent* component, std::uint32_t sectionIndex);
        void skPaint(gfx::Canvas* canvas) override;

        /** The bar's top, bottom and line colours from the base colour: darker by 0.1, 0.15 and
            0.25 in the light appearance, brighter by the same in the dark one. */
        struct Colours
        {
            Colour top, bottom, line;
        };
        static Colours coloursFor(Colour base, bool dark);

        const std::uint32_t mSectionIndex;
        // Written on the message thread while the render thread paints: atomics.
        std::atomic<bool> mIsOpen{false};
        std::atomic<bool> mIsLastSection{false};
        KivShapedText mTitle; ///< shaped before the painter is installed, read-only afterwards
    };

    /** The transparent overlay over the rows that draws the drop line of a drag; it takes no clicks
        and shows only while a drag is under way. */
    class DraggableElement : public KivComponent
    {
      public:
        class Painter : public KivSkiaComponent::PainterBase
        {
          public:
            explicit Painter(KivSkiaComponent* component) : PainterBase(component, 0) {}
            /** A 3-unit line across the overlay at mLineY while mShowLine is set. */
            void skPaint(gfx::Canvas* canvas) override;

            std::atomic<std::int32_t> mLineY{0};
            std::atomic<bool> mShowLine{false};
        };

        explicit DraggableElement(std::vector<std::shared_ptr<KivPresetElement>> rows);
        ~DraggableElement() override;

        /** Where the dragged row would be dropped: the position before which it is to stand (the
            row count for the end), or none when it would stay where it is or lies past the last
            row's middle. Row positions are the section's. */
        std::optional<std::uint32_t> dropSlot() const;
        /** The drop line for the current offset, and a repaint. */
        void showDropLine();
        /** Back to idle: hidden, no line, no dragged row, no offset. */
        void endDrag();

        bool mIsDragging = false;
        std::uint32_t mDraggedIndex = 0;
        Point<int> mDragOffset;
        std::vector<std::shared_ptr<KivPresetElement>> mPresetElements;
        std::shared_ptr<Painter> mPainter;
    };

    /** The section at sectionIndex of the controller's sections; throws std::out_of_range for an
        index past the end, before any row is built. */
    KivHeaderElement(std::uint32_t sectionIndex, std::shared_ptr<KivPresetController> controller);
    ~KivHeaderElement() override;

    /** A press on the bar beside the triangle (or one the triangle hands on) toggles the section. */
    void mouseDown(const MouseEvent& e) override;
    /** Every key goes on to the list. */
    bool keyPressed(const KeyPress&) override { return false; }
    /** Stacks the rows from y 21 and lays the overlay over everything under the bar. */
    void resized() override;
    bool update(bool force) override;

    /** Flips the section's open state in the controller and applies it. */
    void toggleSectionOpenness();
    /** The controller opened section index for a new selection: applies its state when it is ours. */
    void handleHeaderOpennessChange(unsigned index);
    /** Measures the section for width, laying out the text of rows whose layout width differs, sets
        the section's size and returns its height: 21 closed, 20 + the rows + 2 open. */
    int getHeightForWidth(int width);
    /** The slot of every row's mouse signal: a left press or drag selects (and drags in a user
        section), a pop-up press asks for the menu, a release drops. */
    void presetMouseEvent(std::string uuid, const MouseEvent& e, bool mouseUp);

    /** Moves the first entry carrying uuid in each section of a user preset document to position
        target of its "presets" array (counted after the removal). Sections that are not objects or
        have no "presets" are passed over. Throws std::runtime_error, leaving the document as it was,
        where the entries cannot be walked: "presets" that is not an array, an entry before the match
        that is not an object, or a target past the end. */
    static void movePresetInDocument(nlohmann::json& document, const std::string& uuid, std::uint32_t target);

    /** The drop's rewrite: the user file with the preset carrying uuid at target of its section,
        then the controller re-reads the files. Nothing is written or re-read when the controller
        lists nothing, the file is missing or the write fails (the file then stays as it was). */
    void moveInUserFile(const std::string& uuid, std::uint32_t target);

    /** Raised whenever the section opened or closed. */
    KivSignals::Signal<void()> mResizeSignal;
    /** Raised with a row's uuid on a press or drag with the pop-up menu button. */
    KivSignals::Signal<void(std::string)> mRightClickSignal;

    std::shared_ptr<KivPresetController> mController;
    std::uint32_t mSectionIndex;
    bool mIsFactorySection = false;
    std::uint32_t mFirstPresetIndex = 0;
    KivTextButton mHeaderButton{0, 2};
    std::vector<std::shared_ptr<KivPresetElement>> mPresetElements;
    std::unique_ptr<DraggableElement> mDraggableElement;
    std::shared_ptr<Painter> mPainter;
    /** How many row texts this section has laid out (for tests and benchmarks). */
    std::uint32_t mTextLayoutCount = 0;

  private:
    bool isOpenInController() const;
    void applyOpenState(bool open);
    void dragStep(const std::string& uuid, const MouseEvent& e);
    void dropStep();
};

} // namespace juce
