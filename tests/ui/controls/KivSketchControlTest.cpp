// Sketch controls over the filter and emphasis rows: hit areas over a recording stand-in of the sketch
// host, the hand-over of every mouse event, focus by the focus preference, keys and typed note names,
// the tooltip with the value, and the painter's value and unit texts in the turned, rounded handle.
#include "SliderHost.h"

#include "ui/controls/KivSketchControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace controltest;
using juce::KivSketchControl;
using juce::Point;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t filterFreqHighId = 28;
constexpr std::uint32_t filterScaleId = 31;
constexpr std::uint32_t filterResonanceLowId = 26;

/** The sketch host's stand-in: covers the whole window below the controls and records every mouse
    event it gets, with the component the pointer was really over. */
struct RecordingHost : juce::Component
{
    struct Event
    {
        std::string kind;
        Point<float> position;
        bool forwarded = false; ///< came from a sketch control rather than the window
        int clicks = 0;
    };

    // Compares the original component, which JUCE keeps when an event is made relative to another
    // component. An event handed over by a control is therefore told apart even though its
    // position is already in host coordinates.
    void record(const char* kind, const juce::MouseEvent& e)
    {
        events.push_back({kind, e.position, e.originalComponent != this, e.getNumberOfClicks()});
    }
    void mouseMove(const juce::MouseEvent& e) override { record("move", e); }
    void mouseEnter(const juce::MouseEvent& e) override { record("enter", e); }
    void mouseExit(const juce::MouseEvent& e) override { record("exit", e); }
    void mouseDown(const juce::MouseEvent& e) override { record("down", e); }
    void mouseDrag(const juce::MouseEvent& e) override { record("drag", e); }
    void mouseUp(const juce::MouseEvent& e) override { record("up", e); }

    /** The recorded kinds since the last clear, forwarded ones marked with a '>' in front. */
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const auto& event : events)
            result.push_back((event.forwarded ? ">" : "") + event.kind);
        return result;
    }
    std::vector<Event> events;
};

// The host fills the editor from its origin and is added before any control, so controls placed
// later lie in front of it and the host receives directly only what they let through.
struct SketchSession : KindSession
{
    explicit SketchSession(controlrig::Rig& rigIn) : KindSession(rigIn)
    {
        host.setBounds(rig.editor->getLocalBounds());
        rig.editor->addAndMakeVisible(host);
    }
    // The host is a member, so it is taken off the editor here, before its own destruction.
    ~SketchSession() { rig.editor->removeChildComponent(&host); }

    // The control gets a plain pointer to the session's host, to which it hands its mouse events.
    // The returned reference is for placing the handle, as a new control has an empty hit area.
    KivSketchControl& add(std::uint32_t id)
    {
        return place(std::make_shared<KivSketchControl>(rig.processor->getKivParameter(id), id, &host));
    }
    // Reaches only the controls added so far, so call it after add. Mode 0 takes the focus on a
    // single press, mode 1 on a double click. The editor is made focusable as well, so tests can
    // park the focus there.
    void setFocusMode(int mode)
    {
        rig.editor->setWantsKeyboardFocus(true);
        for (auto& control : controls)
            control->mFocusMode.store(mode);
    }

    RecordingHost host;
};

} // namespace

TEST(KivSketchControl, EveryClassTwelveRowGetsItsEntryModeAndAnEmptyHitArea)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    int rows = 0;
    for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
    {
        const auto& record = Ki_Parameters[id];
        if (record.controlKind != 12)
            continue;
        ++rows;
        auto& control = session.add(id);
        // Hertz rows get mode 3, rows with unit kind 0 get mode 2 and all others mode 1. Only mode
        // 2 wraps, so stepping past the last choice returns to the first.
        const std::uint32_t expected = record.unitKind == KiUnitKind::hertz ? 3u : record.unitKind == 0 ? 2u : 1u;
        EXPECT_EQ(control.mConfig.entryMode, expected) << record.name;
        EXPECT_EQ(control.mConfig.wraps, expected == 2u) << record.name;
        EXPECT_TRUE(control.mConfig.hostGestures) << record.name;
        EXPECT_FALSE(control.mConfig.invertWheel) << record.name;
        EXPECT_EQ(control.mFocusRing->outset, 2.0f) << record.name;
        EXPECT_TRUE(control.mNoHitWhileHidden.load());
        EXPECT_FALSE(control.mValueInTooltip.load());
    }
    // Fixing the count keeps the loop from passing because the filter matched too few rows or
    // none.
    EXPECT_EQ(rows, 14);

    // Before the display places any handle, every press over the display reaches the host directly.
    for (const Point<float> p : {Point<float>(10, 10), Point<float>(150, 130), Point<float>(300, 260)})
        rig.click(*session.controls.front(), p);
    for (const auto& event : session.host.events)
        EXPECT_FALSE(event.forwarded) << event.kind;
    EXPECT_EQ(session.log.changes.size(), 0u);
}

TEST(KivSketchControl, HandlesForwardEveryEventRelativeToTheHostAndChangeNothingThemselves)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& freq = session.add(filterFreqHighId);
    auto& resonance = session.add(filterResonanceLowId);
    session.setFocusMode(0);
    // The second argument is the corner radius. At 10, half of the height, the short sides become
    // half circles; the other handle, 30 by 30 with radius 15, is a full circle around (215, 165).
    freq.setBoundingRect({100, 100, 40, 20}, 10);
    resonance.setBoundingRect({200, 150, 30, 30}, 15);
    const float before = session.raw(filterFreqHighId);

    // Inside the rounded area: the press, drags and release all reach the host, at host positions.
    rig.moveTo(freq, {10, 10});
    // The pointer now rests on the host outside both handles, and clearing here makes its exit the
    // first recorded event.
    session.host.events.clear();
    rig.moveTo(freq, {120, 110});
    rig.press(freq, {120, 110});
    rig.clock.advanceMs(16);
    // This point is above and to the right of the handle, which ends at x 140 and starts at y 100.
    // The drag and release must still go through the handle where the press began.
    rig.dragTo(freq, {150, 90});
    rig.release(freq, {150, 90});
    // The release happens off the handle, so the handle's exit and the host's own enter come last.
    const std::vector<std::string> expected = {"exit", ">enter", ">move", ">down", ">drag", ">up", ">exit", "enter"};
    EXPECT_EQ(session.host.kinds(), expected);
    const Point<float> offset = freq.getPosition().toFloat();
    // Stops the test if an event is missing, because the next checks index the press and the drag
    // at 3 and 4.
    ASSERT_EQ(session.host.events.size(), expected.size());
    EXPECT_EQ(session.host.events[3].position, Point<float>(120, 110) + offset);
    EXPECT_EQ(session.host.events[4].position, Point<float>(150, 90) + offset);
    EXPECT_EQ(session.raw(filterFreqHighId), before);
    // The handle starts no gesture and changes no value of its own; the events are all it passes
    // on.
    EXPECT_EQ(session.log.begins.size(), 0u);
    EXPECT_EQ(session.log.changes.size(), 0u);
    EXPECT_TRUE(freq.hasKeyboardFocus(false));

    // The corner of the bounds outside the rounding, and the other handle's area, are not this
    // handle's: the first goes to the host directly, the second to the other handle.
    struct Case
    {
        Point<float> point;
        bool forwarded;
        const char* what;
    };
    // The corner circle of the first handle is centred on (110, 110). The point (100.5, 100.5) is
    // 9.5 away in both directions, about 13.4 in all, so it is outside radius 10, while (101, 110)
    // is 9 away and inside. In the second handle (201, 151) is about 19.8 from the centre, beyond
    // its radius of 15.
    const Case cases[] = {{{100.5f, 100.5f}, false, "rounded corner"},
                          {{139.5f, 119.5f}, false, "other corner"},
                          {{101.0f, 110.0f}, true, "left edge middle"},
                          {{215.0f, 165.0f}, true, "second handle"},
                          {{201.0f, 151.0f}, false, "second handle's corner"}};
    for (const auto& c : cases)
    {
        session.host.events.clear();
        // The points are given in the first control's coordinates throughout, even those over the
        // second handle. The forwarded flag tells that a sketch control passed the press on, not
        // which one.
        rig.click(freq, c.point);
        ASSERT_FALSE(session.host.events.empty()) << c.what;
        // Moving to the point can record enter and move events before the press, so the press is
        // looked up by kind. Dereferencing the result relies on every click giving the host a
        // press.
        const auto& down = *std::find_if(session.host.events.begin(), session.host.events.end(),
                                         [](const auto& e) { return e.kind == "down"; });
        EXPECT_EQ(down.forwarded, c.forwarded) << c.what;
    }

    // A hidden handle takes no hits while mNoHitWhileHidden is set, and does with it cleared.
    freq.mControlPainter->mHidden.store(true);
    session.host.events.clear();
    rig.click(freq, {120, 110});
    EXPECT_FALSE(session.host.events.front().forwarded);
    // The handle stays hidden and the point is the same, so this flag alone decides the different
    // outcome.
    freq.mNoHitWhileHidden.store(false);
    session.host.events.clear();
    rig.click(freq, {120, 110});
    const auto kinds = session.host.kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), ">down"), kinds.end());
    EXPECT_EQ(session.log.changes.size(), 0u);
}

TEST(KivSketchControl, FocusFollowsTheFocusPreferenceAndThePressIsForwardedEitherWay)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& freq = session.add(filterFreqHighId);
    freq.setBoundingRect({100, 100, 40, 20}, 4);

    // Double-click focus: a single press is forwarded but leaves the focus where it was; a double
    // click takes it.
    session.setFocusMode(1);
    // The focus is parked on the editor first, so the check below can tell whether the press took
    // it.
    rig.editor->grabKeyboardFocus();
    rig.click(freq, {120, 110});
    EXPECT_FALSE(freq.hasKeyboardFocus(false));
    const auto kinds = session.host.kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), ">down"), kinds.end());
    session.host.events.clear();
    rig.clicks(freq, {120, 110}, 2);
    EXPECT_TRUE(freq.hasKeyboardFocus(false));
    int forwardedDowns = 0;
    for (const auto& event : session.host.events)
        forwardedDowns += event.kind == "down" && event.forwarded ? 1 : 0;
    // Both presses of the double click reach the host, including the one that takes the focus.
    EXPECT_EQ(forwardedDowns, 2);
    // The click count survives the hand-over, so the host can recognise a double click itself.
    EXPECT_EQ(session.host.events.back().clicks, 2);

    // Single-click focus: every press takes it.
    rig.editor->grabKeyboardFocus();
    // The handle still had the focus from the double click. Without moving it to the editor first,
    // the last check would pass even if the press did nothing.
    session.setFocusMode(0);
    rig.click(freq, {120, 110});
    EXPECT_TRUE(freq.hasKeyboardFocus(false));
}

TEST(KivSketchControl, KeysStepWithWrappingAndANoteNameSetsTheFrequency)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& scale = session.add(filterScaleId);
    auto& freq = session.add(filterFreqHighId);
    // Starts at the first of three choices, so three steps right must give 1, 2 and then 0 again,
    // and one step left from 0 must give 2.
    session.setRaw(filterScaleId, 0.0f);

    scale.grabKeyboardFocus();
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(rig.key(juce::KeyPress::rightKey));
        // The raw value is read only after settling, so each key's change has arrived before the
        // next key is sent.
        session.settle();
        seen.push_back(session.raw(filterScaleId));
    }
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 0.0f}));
    EXPECT_TRUE(rig.key(juce::KeyPress::leftKey));
    session.settle();
    EXPECT_EQ(session.raw(filterScaleId), 2.0f);

    freq.grabKeyboardFocus();
    // Clears what the keys on the other control logged, so the gesture checks below cover the
    // typed entry alone.
    session.log.clear();
    rig.type("A4");
    EXPECT_TRUE(rig.key(juce::KeyPress::returnKey));
    session.settle();
    EXPECT_FLOAT_EQ(session.raw(filterFreqHighId), 440.0f);
    // The whole entry of two characters and Return is a single gesture, not one for each key.
    EXPECT_EQ(session.log.begins[int(filterFreqHighId)], 1);
    EXPECT_TRUE(session.log.balanced());
}

TEST(KivSketchControl, TooltipShowsOnEntryAndFollowsTheValue)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& freq = session.add(filterFreqHighId);
    freq.mTooltipsEnabled.store(true);
    freq.setBoundingRect({100, 100, 40, 20}, 4);
    session.settle();
    EXPECT_EQ(freq.tooltipText, juce::String("Filter Freq High"));

    // The pointer is first put outside the handle, so that the next move really enters it and
    // shows the tooltip.
    rig.moveTo(freq, {10, 10});
    rig.moveTo(freq, {120, 110});
    EXPECT_TRUE(freq.tooltipShown);
    EXPECT_EQ(freq.getTooltip(), juce::String("Filter Freq High"));

    freq.mValueInTooltip.store(true);
    // The text is rebuilt during an update, so the test asks for one after switching the value on
    // and then waits 16 ms for it.
    freq.mNeedsUpdate.store(true);
    session.wait(16);
    EXPECT_EQ(freq.getTooltip(), juce::String("Filter Freq High: 4.00 kHz"));
    // This time no update is requested by hand: the value change alone must refresh the text. 5000
    // Hz is shown in kilohertz with two decimals.
    rig.processor->getKivParameter(filterFreqHighId).setValueNotifyingHost(normalised(filterFreqHighId, 5000.0f));
    session.settle();
    EXPECT_EQ(freq.getTooltip(), juce::String("Filter Freq High: 5.00 kHz"));

    // A press hides it, leaving the handle: still hidden.
    rig.press(freq, {120, 110});
    EXPECT_FALSE(freq.tooltipShown);
    // While the tooltip is hidden its text is empty, although the control still holds a name and a
    // value to show.
    EXPECT_TRUE(freq.getTooltip().isEmpty());
    rig.release(freq, {120, 110});
    rig.moveTo(freq, {10, 10});
    EXPECT_FALSE(freq.mouseOver);
}

TEST(KivSketchControl, FocusRingKeepsTheLightColourInTheDarkScheme)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& res = session.add(filterResonanceLowId);
    res.setDisplayPrefs({KivLanguage::English, juce::KivUserPrefs::DarkMode::On, true});
    res.setBoundingRect({50, 60, 24, 16}, 8);
    session.settle();
    const auto& record = Ki_Parameters[filterResonanceLowId];
    // If both colours were equal, the checks below could not tell the light colour from the dark
    // one, so the test stops here in that case.
    ASSERT_NE(record.color, record.darkColor);
    const auto& ring = *res.mFocusRing;
    EXPECT_TRUE(ring.visible);
    // The expected value goes through a byte before the division by 255, the same rounding the
    // ring's colour has, which is why an exact comparison holds.
    EXPECT_EQ(ring.colour[0], float(ZYLRGBColor::toByte(record.color.red)) / 255.0f);
    EXPECT_EQ(ring.colour[1], float(ZYLRGBColor::toByte(record.color.green)) / 255.0f);
    EXPECT_EQ(ring.colour[2], float(ZYLRGBColor::toByte(record.color.blue)) / 255.0f);
    EXPECT_EQ(ring.colour[3], 1.0f);
    // For shapes other than 0 and 2 the ring sits one pixel higher, at y 59 instead of 60.
    EXPECT_EQ(ring.position, Point<float>(50, 60 - (ring.shape != 0 && ring.shape != 2 ? 1.0f : 0.0f)));
    EXPECT_EQ(ring.size, Point<float>(24, 16));
    EXPECT_EQ(ring.cornerRadius, 8.0f);
}

namespace
{

/** The painter's own drawing of a handle on a transparent surface of the control's size. */
std::unique_ptr<gfx::Surface> paintHandle(KivSketchControl& control, float scale)
{
    // Takes the staged data and calls the control painter directly, so what the control has
    // prepared is drawn without a paint pass of the component.
    const auto data = control.mPainter->mDataMover.getStaged();
    // Rounds the size up, so a fractional scale cuts nothing off at the right or bottom edge.
    auto surface = gfx::Surface::makeRaster(int(std::ceil(float(control.getWidth()) * scale)),
                                            int(std::ceil(float(control.getHeight()) * scale)));
    surface->getCanvas()->scale(scale, scale);
    control.mControlPainter->skPaintControl(surface->getCanvas(), data);
    return surface;
}

// Counts every pixel that is not fully transparent, including faint anti-aliased edges. It expects
// a surface that started out empty.
int inkedPixels(const gfx::Surface& surface)
{
    int n = 0;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            n += surface.pixelAt(x, y) != 0u ? 1 : 0;
    return n;
}

} // namespace

TEST(KivSketchControl, PainterDrawsValueAndUnitInTheTurnedRoundedHandle)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& freq = session.add(filterFreqHighId);
    session.settle();
    auto& painter = *freq.mControlPainter;
    const auto data = freq.mPainter->mDataMover.getStaged();
    // The texts are made ready before painting and the code below dereferences them, so the test
    // stops here if settling has not produced them.
    ASSERT_NE(data.textData, nullptr);
    ASSERT_TRUE(data.textData->valueText.ready.load());
    ASSERT_TRUE(data.textData->unitText.ready.load());

    // Nothing while the rectangle is empty in either direction or the handle is hidden.
    const Rectangle<float> handle(100, 100, 48, 30);
    // One rectangle has no width and the other no height, as either alone must be enough to draw
    // nothing.
    for (const auto& r : {Rectangle<float>(100, 100, 0, 30), Rectangle<float>(100, 100, 48, 0)})
    {
        painter.mDrawRect.store(r);
        EXPECT_EQ(inkedPixels(*paintHandle(freq, 1.0f)), 0);
    }
    painter.mDrawRect.store(handle);
    painter.mHidden.store(true);
    EXPECT_EQ(inkedPixels(*paintHandle(freq, 1.0f)), 0);
    painter.mHidden.store(false);

    // The reference: the two texts drawn directly at (x + 4, y - 4) and 11.5 lower, turned about the
    // handle's centre by the framework's rotation and clipped to the rounded outline.
    freq.setBoundingRect(handle, 6);
    // Angles are in radians, so 0.6 is about 34 degrees. Scale 2 checks that the turn and the
    // offsets are in control units rather than device pixels.
    for (const float angle : {0.0f, 0.6f})
        for (const float scale : {1.0f, 2.0f})
        {
            painter.mAngle.store(angle);
            const auto surface = paintHandle(freq, scale);
            auto reference = gfx::Surface::makeRaster(surface->width(), surface->height());
            auto* canvas = reference->getCanvas();
            // Transforms added later apply to the drawing first, so the text is turned in control
            // units and then enlarged. The clip is set after the rotation, which makes the outline
            // turn with the text.
            canvas->scale(scale, scale);
            const auto t = juce::AffineTransform::rotation(angle, handle.getCentreX(), handle.getCentreY());
            canvas->concat(gfx::Matrix::makeAll(t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12));
            gfx::Path outline;
            outline.addRoundRect(gfx::Rect::makeXYWH(100, 100, 48, 30), 6, 6);
            canvas->clipPath(outline, true);
            // The text area starts at 100 + 4 and 100 - 4 and is 48 - 8 = 40 wide. The unit uses
            // the same size with its top at 96 + 11.5 = 107.5.
            data.textData->valueText.drawTextInRect(canvas, {104, 96, 40, 30}, 1.0f);
            data.textData->unitText.drawTextInRect(canvas, {104, 107.5f, 40, 30}, 1.0f);

            // Keeps the largest difference over the whole surface, so stray ink away from the
            // handle fails as well. A distance of 1 is left for rounding.
            int worst = 0;
            for (int y = 0; y < surface->height(); ++y)
                for (int x = 0; x < surface->width(); ++x)
                    worst = std::max(worst, controlrig::pixelDistance(surface->pixelAt(x, y), reference->pixelAt(x, y)));
            EXPECT_LE(worst, 1) << "angle " << angle << " scale " << scale;
            // Two blank surfaces would also match, so some ink is required.
            EXPECT_GT(inkedPixels(*surface), 20) << "angle " << angle << " scale " << scale;
        }

    // A handle too small for its texts cuts them at its rounded outline: no ink outside it.
    painter.mAngle.store(0.0f);
    // The painter's rectangle places the drawing and setBoundingRect supplies the rounding, so
    // both are set to the same small handle. At 20 by 14 it is narrower than the 40 units the
    // value text was given above.
    painter.mDrawRect.store({100, 100, 20, 14});
    freq.setBoundingRect({100, 100, 20, 14}, 7);
    const auto cut = paintHandle(freq, 2.0f);
    // Anti-aliased edge pixels may reach one device pixel (half a unit) past the outline.
    juce::Path grown;
    // The outline is widened by 0.5 on every side: the origin moves to 99.5, the size grows by 1
    // and the radius by 0.5.
    grown.addRoundedRectangle(99.5f, 99.5f, 21.0f, 15.0f, 7.5f);
    int inside = 0;
    for (int y = 0; y < cut->height(); ++y)
        for (int x = 0; x < cut->width(); ++x)
            if (cut->pixelAt(x, y) != 0u)
            {
                // Converts a pixel's centre back to control units at scale 2; pixel 200 becomes
                // 200.5 / 2 = 100.25.
                const Point<float> p((float(x) + 0.5f) / 2.0f, (float(y) + 0.5f) / 2.0f);
                EXPECT_TRUE(grown.contains(p)) << x << "," << y;
                ++inside;
            }
    // Without any ink the loop above would have checked nothing.
    EXPECT_GT(inside, 0);
}

TEST(KivSketchControl, PicturesForReview)
{
    CONTROL_RIG(rig, 800, 340);
    SketchSession session(rig);
    auto& freq = session.add(filterFreqHighId);
    auto& scale = session.add(filterScaleId);
    // Each handle needs its rectangle twice, once for the painter and once with the radius for the
    // control.
    freq.mControlPainter->mDrawRect.store({60, 60, 56, 36});
    freq.mControlPainter->mAngle.store(-0.3f);
    freq.setBoundingRect({60, 60, 56, 36}, 10);
    scale.mControlPainter->mDrawRect.store({140, 60, 70, 36});
    scale.setBoundingRect({140, 60, 70, 36}, 10);
    const auto folder = controlrig::pictureFolder();
    // Two schemes, two controls and two scales give eight pictures. Only the writing is checked
    // here; their content is not compared with anything.
    for (const bool dark : {false, true})
    {
        for (auto* control : {&freq, &scale})
            control->setDisplayPrefs({KivLanguage::English, dark ? juce::KivUserPrefs::DarkMode::On
                                                                 : juce::KivUserPrefs::DarkMode::Off,
                                      true});
        // Settles after the scheme change, so the pictures show the new colours.
        session.settle();
        for (auto* control : {&freq, &scale})
            for (const float s : {1.0f, 2.0f})
            {
                auto surface = controlrig::Rig::paint(*control, s);
                // The index, scheme and scale together keep the names distinct, for example
                // sketch-28-dark-x2.png for the frequency handle.
                const auto name = juce::String("sketch-") + juce::String(int(control->mParameterIndex)) +
                                  (dark ? "-dark" : "-light") + "-x" + juce::String(int(s)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*surface, folder.getChildFile(name))) << name;
            }
    }
}
