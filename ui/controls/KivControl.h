// KivControl: the base of every parameter-bound control of the editor. It keeps a copy of its
// parameter's record, turns presses, drags, wheel, keys and typed text into host parameter changes
// inside host change gestures, keeps the dim, lock and covered states and hands what the render
// thread draws to its painter (KivControlPainter.h) through the painter's data mover.
#pragma once

#include "core/parameters/KiParameters.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KivLanguage.h"
#include "core/parameters/ParameterLaws.h"
#include "core/parameters/ZYLChecked.h"
#include "core/signals/KivSignals.h"
#include "ui/controls/KivControlLookAndFeelMethods.h"
#include "ui/controls/KivFocusRing.h"
#include "ui/graphics/KiDrawingJSON.h"
#include "ui/graphics/KivComponent.h"
#include "ui/menus/KivUserPrefs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace juce
{

class KivTextCache;

/** A control bound to one of the 57 parameters by its index. Every operation runs on the message
    thread; the render thread sees only the painter and its published data. The editor holds each
    control by a shared pointer, ticks it every 16 ms (update), delivers new parameter values
    (updateParameterValue) and writes the four preference members and the dim flags directly.
    Values reach the host as normalised values through setValueNotifyingHost, inside host change
    gestures wherever the user's action has a beginning and an end. */
class KivControl : public KivComponent, public KivTooltipClient
{
  public:
    using LookAndFeelMethods = KivControlLookAndFeelMethods;

    /** The painter every kind's painter derives from (KivControlPainter.h). */
    class Painter;

    /** How a kind takes typed text and input. */
    struct KivControlConfig
    {
        /** 0 no typed entry; 1 a number; 2 a choice number counted from 1; 3 a number or a note
            name; 4 a ratio. */
        std::uint32_t entryMode = 0;
        /** Stepping past one end of a discrete range continues at the other end. */
        bool wraps = false;
        /** A press opens a host change gesture and its release closes it. */
        bool hostGestures = false;
        /** The vertical wheel direction is reversed. */
        bool invertWheel = false;
    };

    /** The editor's display preferences; the first three fields of the painter data. */
    struct DisplayPrefs
    {
        KivLanguage::Language language = KivLanguage::English;
        /** As resolved by the editor: 1 means dark, anything else light. */
        KivUserPrefs::DarkMode darkMode = KivUserPrefs::DarkMode::Auto;
        bool hoverMarkers = true;
    };

    enum class ArrowKey : std::int32_t
    {
        Left = 0,
        Right = 1,
        Up = 2,
        Down = 3
    };

    /** Asked of the editor by a kind that offers A/B actions. */
    enum ABAction : std::int32_t
    {
        ToggleAB = 0, ///< switch between the A and B states
        CopyAB = 1    ///< copy between them
    };

    /** The typed text and the callback run when it changes. */
    class TextInput
    {
      public:
        /** Replaces the text and calls the callback, unless the text is the same. */
        void set(const String& newText);
        const String& get() const noexcept { return mText; }
        bool isEmpty() const noexcept { return mText.isEmpty(); }

        std::function<void(const String&)> onChange;

      private:
        String mText;
    };

    /** What setTextCache puts into one text cache. */
    struct TextCacheData
    {
        /** 0 the value text followed by the unit, 1 the value text alone, 2 the unit alone. */
        std::int32_t part = 0;
        /** 0 the parameter's value, 1 the typed text. */
        std::int32_t source = 0;
        /** Added to every font height. */
        float sizeDelta = 0.0f;
        ZYLChecked<String> text;  ///< the typed text (source 1)
        ZYLChecked<float> value;  ///< the value in parameter units (source 0)
        bool editing = false;     ///< copied into the cache's control flag
    };

    ~KivControl() override;

    // Framework input (KivControlInput.cpp).
    void mouseMove(const MouseEvent& e) override;
    void mouseEnter(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    using KivComponent::mouseExit;
    /** Calls handleMouseDown; the kinds override it and call the handle operations themselves. */
    void mouseDown(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent&) override {}
    void mouseUp(const MouseEvent& e) override;
    void mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel) override;
    void setVisible(bool shouldBeVisible) override;
    bool keyPressed(const KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;

    /** The per-frame tick: false while not showing unless forced; otherwise publishes the dim amount
        and focus colour when something changed or the dim animation runs, commits pending choice
        digits after 250 ms, and when anything is to be drawn runs the kind's updateControl, marks
        the scaffold dirty, collects finished animations and returns true. */
    bool update(bool force) override;

    // The control's own virtual slots, in order.
    /** Writes language, dark mode and hover markers into the painter data (clearing hover when
        markers go off), publishes, and asks for the texts to be built again. */
    virtual void setDisplayPrefs(DisplayPrefs prefs);
    /** One step up at the granularity of the keys; with withGesture, inside a gesture of its own. */
    virtual void increment(ModifierKeys mods, bool withGesture);
    virtual void decrement(ModifierKeys mods, bool withGesture);
    /** Whether a candidate value (parameter units) may be taken from current; always true here. */
    virtual bool isChangeAllowedForGranularity(float current, float candidate, ZYLParameterGranularity g);
    /** The kind's per-frame work, called by update. */
    virtual void updateControl() {}
    /** Called after the editor delivered a new value. */
    virtual void onParameterUpdate() {}
    virtual void handleArrowKey(ArrowKey key, ModifierKeys mods);
    virtual void onTextChange(const String&) {}
    /** Whether a point (control coordinates) lies in the track rectangle, right and bottom edges
        excluded. */
    virtual bool controlHitTest(Point<float> point);
    /** Moves a normalised value by a distance in pixels along the control's axis, snaps it at the
        granularity (to the nearest detent in coarse mode), sets the parameter without a gesture of
        its own and returns the new normalised value. */
    virtual float setValueFromDistance(float value, Point<float> distance, ZYLParameterGranularity g);

    // State, called by the editor.
    /** Recomputes mDimmed from the dim flags; starts the dim animation when it changed. */
    void updateDim();
    /** How many times any control's dimmed state changed so far: a reader that saw the same count
        before knows no control's dimmed state changed since. */
    static std::uint64_t dimmedChanges() noexcept { return sDimmedChanges.load(std::memory_order_relaxed); }
    /** Shows or hides the lock pattern (lockable controls only). */
    void setLocked(bool locked);
    /** A modal view covers the control, or no longer does. */
    void setCoveredByModal(bool covered);
    /** The editor's delivery of the parameter's normalised value (fed from getValueIfUpdated): when
        it differs from mValue, stores and publishes it, starts the value animation, calls
        onParameterUpdate and asks for the texts again. Returns whether it differed. */
    bool updateParameterValue(float normalisedValue);

    // Value arithmetic (KivControlValue.cpp).
    /** The granularity of a step taken with these keys, compared exactly as given. */
    ZYLParameterGranularity granularityFor(ModifierKeys mods) const noexcept;
    /** The value one step up from v (parameter units). */
    float getNextIncrementValue(float v, ZYLParameterGranularity g) const;
    /** The value one step down from v (parameter units). */
    float getNextDecrementValue(float v, ZYLParameterGranularity g) const;
    /** Snaps a value (parameter units) at the fine step and sets the parameter to it. */
    void applyValue(float rawValue);
    /** Discards the typed text. */
    void clearTextInput();
    /** Commits the typed text; false for empty or invalid text (which is discarded). */
    bool parseTextInput();
    /** The character branch of keyPressed: whether the key is consumed. */
    bool handleTypedCharacter(juce_wchar c);

    // Presses, for the kinds' own handlers (KivControlInput.cpp).
    /** true: the event is dealt with (a context click, a double-click reset or focus) and the kind
        stops; false: a press was accepted and the drag state is prepared. */
    bool handleMouseDown(const MouseEvent& e);
    /** true: this drag event must be ignored (no press, Alt alone, no movement, a press a modifier
        reset consumed, or the keys changed and the drag re-anchored). */
    bool handleMouseDrag(const MouseEvent& e, Point<float> position);
    /** true: an Alt-click reset the value, or a Shift-Alt-click negated a bipolar one. */
    bool handleOptionClickReset(const MouseEvent& e);

    // Value texts (KivControlText.cpp).
    /** Shapes the typed text or the value (and unit) into fresh text caches, publishes them and
        returns the bounds of the value text. */
    Rectangle<float> cacheText(float sizeDelta);
    /** Fills one text cache. Throws std::runtime_error when the data lacks what its source reads. */
    void setTextCache(KivTextCache& cache, const TextCacheData& data);
    /** The ARGB colour of a record's value texts: its theme colour for coloured slider and number
        styles, else white; transparent while covered. */
    static std::uint32_t getTextColor(const KiParameter& record, KivUserPrefs::DarkMode darkMode,
                                      bool covered);

    std::shared_ptr<KivFocusRing::Data> mFocusRing;
    KivSignals::Signal<void(bool)> mPopupShowingSignal;
    KivSignals::Signal<void(ABAction)> mABActionSignal;
    SharedResourcePointer<KiDrawingJSON> mDrawingJSON;
    std::shared_ptr<Painter> mPainter;
    bool mMouseActive = false;
    bool mDragStarted = false;
    ZYLChecked<Point<int>> mDragAnchor;
    ZYLChecked<float> mDragStartValue;
    ZYLChecked<std::int32_t> mDragModifiers;
    Point<float> mWheelAccumulator;
    std::int64_t mFocusClickTime = 0;
    std::int64_t mLastWheelTime = 0;
    std::int64_t mLastWheelStepTime = 0;
    std::int64_t mLastMouseDownTime = 0;
    KivAudioParameter& mParameter;
    std::uint32_t mParameterIndex;
    KivControlConfig mConfig;
    KiParameter mRecord;
    bool mSeparateSuffix = false;
    bool mBipolar = false;
    bool mLockable = false;
    std::array<std::atomic<bool>, ZYL0717ParameterCount> mDimFlags{};
    std::atomic<bool> mDimmed{false};
    std::atomic<bool> mNeedsUpdate{false};
    std::atomic<std::int32_t> mFocusMode{0};
    std::atomic<bool> mScrollEnabled{false};
    std::atomic<bool> mTooltipsEnabled{false};
    std::atomic<std::int32_t> mCoarse{0};
    std::atomic<float> mCaretPhase{0.0f};
    std::atomic<float> mValue{0.0f};
    std::atomic<bool> mParameterActive{false};
    std::atomic<bool> mTextNeedsRebuild{true};
    TextInput mTextInput;
    std::map<std::uint32_t, std::atomic<bool>> mGroupMembers;
    bool mTapArmed = false;
    std::int64_t mLastTapTime = 0;
    bool mTypedCommitPending = false;
    std::int64_t mLastKeyTime = 0;
    /** A modifier reset consumed the current press: its drags move nothing until the keys change. */
    bool mPressConsumedByReset = false;

  protected:
    /** Binds the control to a parameter (0..56) and copies that parameter's record. Only the kinds
        construct controls. */
    KivControl(KivAudioParameter& parameter, std::uint32_t parameterIndex, KivControlConfig config);
    /** The same with a record of the caller's (which must outlive the control and its painter)
        instead of the table's row: for records no row of the table has. */
    KivControl(KivAudioParameter& parameter, std::uint32_t parameterIndex, KivControlConfig config,
               const KiParameter& record);

    /** Modifier flags without the mouse-button flags. */
    static std::int32_t keyFlags(ModifierKeys mods) noexcept
    {
        return mods.withoutMouseButtons().getRawFlags();
    }

    /** Whether the control and all its parents are visible in a window on the desktop. */
    bool isShownInWindow() const;
    /** Sets the painter's text-rebuild flag and mTextNeedsRebuild. */
    void requestTextRebuild();
    /** Gives the keyboard focus to the enclosing plug-in editor when it wants it and is enabled,
        else takes it from every component. */
    void giveFocusToEditor();
    /** The parameter's default value (parameter units) from the record. */
    void setToDefault();

  private:
    inline static std::atomic<std::uint64_t> sDimmedChanges{0};

    void stepTo(bool up, ModifierKeys mods, bool withGesture);
    bool handleTapTempo();
    ZYLChecked<float> parseChoiceNumber() const;
};

} // namespace juce
