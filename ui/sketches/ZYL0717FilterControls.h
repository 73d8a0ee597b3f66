// ZYL0717FilterControls: the interactive layer over a filter or emphasis display: two band handles
// (frequency across, resonance up and down), two slope handles, the link bar that moves both band
// frequencies, and the scale strip along the right edge. It places the handles from the parameter
// values, turns drags, clicks and keys into parameter changes, switches which of a band's controls
// shows its label, and places the section's sketch controls (label, tooltip, hit area) on the handles.
#pragma once

#include "dsp/vector/ZYLTypes.h"
#include "ui/sketches/ZYL0717FilterPids.h"
#include "ui/sketches/ZYLSketch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
class KivComponent;
class KivSketchControl;
} // namespace juce

class ZYL0717FilterControls : public ZYLSketch
{
  public:
    /** A position in the sketch's units. */
    struct Position
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    /** sketchId 6 (filter section) or 10 (emphasis section); controls are bound later by
        addSketchComponents. Throws std::out_of_range for an id without a row. */
    ZYL0717FilterControls(std::int32_t sketchId, const std::vector<std::shared_ptr<juce::KivSketchControl>>& controls,
                          ZYLRange<float> freqRange, bool isEmphasis);
    ~ZYL0717FilterControls() override;

    /** Binds the section's controls (those whose id the row lists) and shows both bands' default
        view. The sketch host forwards the controls' keys (keyPressed) and keeps the scale control out
        of the keyboard focus. */
    void addSketchComponents(const std::vector<std::shared_ptr<juce::KivComponent>>& components);
    /** One band's controls in the default view: frequency shown and clickable, resonance hidden and
        not clickable, slope hidden and clickable; each with its value in the label. */
    void setDefaultView(const std::vector<std::uint32_t>& bandPids);
    /** The outline of a band handle (Freq, Reso) or a slope handle (Slope) in sketch units; empty for
        other handles. Throws std::out_of_range for a group the section has not. */
    juce::Path getRectForControl(ZYL0717Sketch::Primary group, ZYL0717Sketch::Secondary handle) const;
    /** The link bar between the two band centres, at least 10 wide, 10 high, 5 above the bottom. */
    juce::Rectangle<float> linkBarRect() const;

    bool mouseEvent(MouseEventType type, const juce::MouseEvent& event, Changes& changes) override;
    /** Arrows move both bands' frequencies (left, right) or resonances (up, down); Tab focuses the
        high band's frequency control, shift-Tab the low band's. */
    bool sketchKeyPressed(const juce::KeyPress& key) override;
    /** A key on one of the bound controls (message thread, under the host's mutex): up and down on a
        frequency control, left and right on a resonance control, pass the focus and the key to the
        band's other handle control, so a band handle acts as one two-dimensional control. */
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin);
    void setFocus(std::int32_t id) override;
    FocusRingData getFocusRingData() override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    /** The set's per-frame call: curve is the section's response as heights above the bottom edge,
        one per pixel column; valuesChanged and curveChanged mark the handles for redrawing. */
    void prepareForDrawing(const float* curve, float seconds, bool valuesChanged, bool curveChanged);
    using ZYLSketch::prepareForDrawing;
    bool shouldDraw(Layer) override { return true; }

    /** Stores a parameter value (parameter units) of one of the section's ids; others are ignored. */
    void setValue(std::uint32_t id, float value);
    float getValue(std::uint32_t id) const;

    std::vector<std::shared_ptr<juce::KivSketchControl>> mControls;
    const ZYLRange<float> mFreqRange;
    const bool mIsEmphasis;
    ZYL0717Sketch::FilterPids mPids;
    std::atomic<std::int32_t> mRingPid{-1};
    /** Every id of the section, link included, has its entry from construction on; the maps'
        shapes never change afterwards, so both threads may read them. */
    std::map<std::uint32_t, std::atomic<float>> mValues;
    /** Where a value stood when the drag began or was last re-anchored. */
    struct DragAnchor
    {
        /** The value, normalised. */
        float start = 0.0f;
        /** The same in parameter units, snapped as the parameter snaps it. */
        float units = 0.0f;
        /** For a band frequency: the x of that frequency on the display. */
        float x = 0.0f;
    };
    std::map<std::uint32_t, DragAnchor> mDragStart;
    /** dB at the top edge: written by the set on the render thread, read by the mouse handling. */
    std::atomic<float> mGainRange{12.0f};
    std::array<float, 2> mCurveY{};
    std::atomic<Position> mPointer{Position{}};
    Position mPressPos;
    bool mPressed = false;
    std::int32_t mSelectedPid = -1;
    std::int32_t mPressedControlPid = -1;
    std::atomic<bool> mHoverScaleStrip{false};
    std::uint32_t mModifiers = 0;
    std::int32_t mDragAxis = 0;

  private:
    enum class View
    {
        Default,
        Resonance,
        Slope
    };

    const std::vector<std::uint32_t>& band(ZYL0717Sketch::Primary group) const;
    /** The centre of a band handle, without building its outline. */
    Position bandCentre(ZYL0717Sketch::Primary group) const;
    juce::KivSketchControl* controlFor(std::uint32_t id) const;
    void setView(const std::vector<std::uint32_t>& bandPids, View view);
    /** The control of id (if bound) drops a tooltip it shows, on the message thread. */
    void dropTooltip(std::uint32_t id) const;
    std::uint32_t linkId() const noexcept;
    std::uint32_t scaleId() const;
    bool isBandId(std::int32_t id) const;
    void clearPress();
    void grabFocus(juce::KivSketchControl* control) const;
    void appendReset(Changes& changes, std::uint32_t id) const;
    /** The laws: id's value moved by u units from its start. */
    void appendFrequency(Changes& changes, std::uint32_t id, const DragAnchor& start, float u) const;
    void appendResonance(Changes& changes, std::uint32_t id, const DragAnchor& start, float u) const;
    void appendSlope(Changes& changes, std::uint32_t slopeId, const DragAnchor& start, std::uint32_t resoId,
                     float u) const;
    /** The start of the pressed group's value at position (Freq, Reso or Slope). */
    const DragAnchor& anchorOf(ZYL0717Sketch::Secondary position) const
    {
        return *mSelectedAnchors.at(position);
    }
    /** ids: the band of id. */
    void focusRule(const std::vector<std::uint32_t>& ids, std::uint32_t id, const juce::MouseEvent& event) const;
    void limitResonances(Changes& changes, std::size_t from);
    /** Re-anchors every value of the section at its current value. */
    void anchorDrag();

    /** The pressed handle's group and its ids (into mPids), found once at the press. */
    ZYL0717Sketch::Primary mSelectedGroup = ZYL0717Sketch::NoGroup;
    const std::vector<std::uint32_t>* mSelectedIds = nullptr;
    std::array<const DragAnchor*, 3> mSelectedAnchors{};
    /** The resonance limit of the last gain range seen, in dB and as the two bands' normalised
        values (message thread). */
    struct ResonanceLimit
    {
        float gain = std::numeric_limits<float>::quiet_NaN();
        float limit = 0.0f;
        std::array<float, 2> low{};
        std::array<float, 2> high{};
    };
    ResonanceLimit mLimit;
    const float mWidth;
    const float mHeight;
    /** ln fmin and ln fmax - ln fmin of the frequency axis. */
    const float mLnMin;
    const float mLnSpan;
    /** The two bands' resonance ids, looked up once: the drag limits them on every event. */
    std::uint32_t mLowResoId = 0;
    std::uint32_t mHighResoId = 0;
};
