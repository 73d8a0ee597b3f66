// Sliders: thumb geometry from the product's records, the glide, presses, drags and modifier keys
// through the window's peer, gestures and undo steps, and the thumb painter's pixels.
#include "SliderHost.h"

#include "core/parameters/KivDSPParameter.h"
#include "platform/canvas/Blur.h"
#include "ui/controls/KivSlider.h"
#include "ui/graphics/KivLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace controltest;
using juce::KivSlider;
using juce::ModifierKeys;
using juce::Point;
using juce::Rectangle;

namespace
{

constexpr std::uint32_t driveId = 1;
constexpr std::uint32_t tubeAmountId = 2;
constexpr std::uint32_t outputGainId = 11;
constexpr std::uint32_t masterMixId = 15;
constexpr std::uint32_t filterFreqLowId = 25;
constexpr std::uint32_t filterTrimId = 32;
constexpr std::uint32_t emphasisTrimId = 42;

const ModifierKeys none{};
const ModifierKeys shift{ModifierKeys::shiftModifier};
const ModifierKeys command{ModifierKeys::commandModifier};
const ModifierKeys shiftAlt{ModifierKeys::shiftModifier | ModifierKeys::altModifier};

std::shared_ptr<KivSlider> makeSlider(controlrig::Rig& rig, std::uint32_t id)
{
    return std::make_shared<KivSlider>(rig.processor->getKivParameter(id), id, KivSlider::None,
                                       Ki_Parameters[id].thumbLength);
}

std::shared_ptr<KivSlider> makeSlider(controlrig::Rig& rig, std::uint32_t id, const KiParameter& record)
{
    return std::make_shared<KivSlider>(rig.processor->getKivParameter(id), id, KivSlider::None, record.thumbLength,
                                       record);
}

/** The thumb alone (no labels, marks or dimming), painted by the slider's painter at scale on a
    transparent surface of the control's size, with the staged paint data in the given mode. */
std::unique_ptr<gfx::Surface> thumbOnly(KivSlider& slider, float scale, bool dark, bool withText = true)
{
    slider.scaffold->data.bounds = slider.getLocalBounds();
    auto data = slider.mPainter->mDataMover.getStaged();
    data.darkMode = dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off;
    if (!withText)
        data.textData = nullptr;
    auto surface = gfx::Surface::makeRaster(int(std::ceil(float(slider.getWidth()) * scale)),
                                            int(std::ceil(float(slider.getHeight()) * scale)));
    auto* canvas = surface->getCanvas();
    canvas->scale(scale, scale);
    slider.mControlPainter->skPaintControl(canvas, data);
    return surface;
}

/** A colour's channels at alpha, premultiplied, as an ARGB word. */
std::uint32_t premultiplied(std::uint32_t argb, unsigned alpha)
{
    auto channel = [&](int shift) { return std::uint32_t(std::lround(double((argb >> shift) & 0xFF) * alpha / 255.0)); };
    return std::uint32_t(alpha) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

unsigned alphaOf(std::uint32_t pixel)
{
    return pixel >> 24;
}

/** The shadow's alpha at a pixel centre: the thumb outline's coverage (supersampled 8 x 8) convolved
    directly with a Gaussian of sigma, sampled at whole pixels within 3 sigma and normalised. */
double shadowOracle(const juce::Path& outline, float sigma, unsigned alpha, int px, int py)
{
    const int reach = int(std::ceil(3.0f * sigma));
    double sum = 0.0;
    double weights = 0.0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
        {
            const double g = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            int inside = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx)
                    inside += outline.contains(float(px + dx) + (float(sx) + 0.5f) / 8.0f,
                                               float(py + dy) + (float(sy) + 0.5f) / 8.0f)
                                  ? 1
                                  : 0;
            sum += g * inside / 64.0;
            weights += g;
        }
    return sum / weights * alpha;
}

} // namespace

TEST(KivSlider, ThumbGeometryFromTheRecords)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    struct Case
    {
        std::uint32_t id;
        float raw;
        Rectangle<float> thumb;   // thumb frame
        Rectangle<float> outline; // control coordinates, before any turn
    };
    // Vertical: y = (1 - v) x track height + track y - h / 2, centred across the track.
    const std::vector<Case> cases = {
        {driveId, -100.0f, {-22.5f, 233.0f, 45, 20}, {9.0f, 233.0f, 45, 20}},
        {driveId, 0.0f, {-22.5f, 120.5f, 45, 20}, {9.0f, 120.5f, 45, 20}},
        {driveId, 100.0f, {-22.5f, 8.0f, 45, 20}, {9.0f, 8.0f, 45, 20}},
        {outputGainId, 12.0f, {-25.0f, 64.25f, 50, 20}, {6.5f, 64.25f, 50, 20}},
        {filterTrimId, 0.0f, {-7.0f, 157.0f, 14, 14}, {14.0f, 157.0f, 14, 14}},
        {emphasisTrimId, 18.0f, {-7.0f, 35.0f, 14, 14}, {14.0f, 35.0f, 14, 14}},
        // Horizontal style 10: x = track x + v x track width - w / 2, centred on the track's middle.
        {tubeAmountId, 100.0f, {122.0f, -7.0f, 14, 14}, {122.0f, 21.0f, 14, 14}},
    };
    std::map<std::uint32_t, KivSlider*> sliders;
    for (const auto& c : cases)
    {
        if (sliders.count(c.id) == 0)
            sliders[c.id] = &session.place(makeSlider(rig, c.id));
        auto& slider = *sliders[c.id];
        session.setRaw(c.id, c.raw);
        EXPECT_EQ(slider.mThumb, c.thumb) << c.id << " at " << c.raw;
        EXPECT_EQ(slider.mControlPainter->mThumbRect.load(), c.thumb) << c.id;
        const auto bounds = slider.thumbOutline().getBounds();
        EXPECT_NEAR(bounds.getX(), c.outline.getX(), 1e-3) << c.id;
        EXPECT_NEAR(bounds.getY(), c.outline.getY(), 1e-3) << c.id;
        EXPECT_NEAR(bounds.getWidth(), c.outline.getWidth(), 1e-3) << c.id;
        // Focus ring: around the thumb, in the parameter colour at full alpha.
        const auto& ring = *slider.mFocusRing;
        EXPECT_TRUE(ring.visible);
        EXPECT_EQ(ring.position, c.thumb.getPosition());
        EXPECT_EQ(ring.size, Point<float>(c.thumb.getWidth(), c.thumb.getHeight()));
        EXPECT_EQ(ring.cornerRadius, Ki_Parameters[c.id].cornerRadius);
        EXPECT_EQ(ring.colour[3], 1.0f);
        EXPECT_FLOAT_EQ(ring.colour[0], float(ZYLRGBColor::toByte(Ki_Parameters[c.id].color.red)) / 255.0f);
        EXPECT_EQ(ring.outset, Ki_Parameters[c.id].controlStyle == 10 ? 2.0f : 3.0f);
        EXPECT_EQ(ring.transform, KivSlider::getTransform(slider.mThumb, float(slider.getHeight()),
                                                          slider.mImmutableData, true));
    }

    // Master Mix: 40 x 20, turned by -44 degrees about its centre, on the track's centre line.
    auto& mix = session.place(makeSlider(rig, masterMixId));
    session.setRaw(masterMixId, 50.0f);
    EXPECT_EQ(mix.mThumb, Rectangle<float>(140.0f, -10.0f, 40, 20));
    const auto centre = mix.thumbCentre();
    EXPECT_NEAR(centre.x, 160.0f, 1e-4);
    EXPECT_NEAR(centre.y, 25.0f, 1e-4);
    const float a = 44.0f * juce::MathConstants<float>::pi / 180.0f;
    // A point along the turned long axis is on the thumb; the same distance along the unturned one
    // with an offset across it is not.
    const Point<float> alongTurned = centre + Point<float>(15.0f * std::cos(a), -15.0f * std::sin(a));
    EXPECT_TRUE(mix.controlHitTest(alongTurned));
    EXPECT_FALSE(mix.controlHitTest(centre + Point<float>(15.0f, 9.0f)));
    EXPECT_TRUE(mix.hitTest(int(alongTurned.x), int(alongTurned.y)));
}

TEST(KivSlider, WidenedTubeAmountStopsAtTheOutsetInsideTheControl)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeSlider(rig, tubeAmountId));
    session.setRaw(tubeAmountId, 200.0f);
    // Shift on the thumb shows the value: the thumb widens at once, no glide.
    rig.press(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_TRUE(tube.mValueShown);
    EXPECT_GT(tube.mThumb.getWidth(), 14.0f);
    const float widened = std::max(tube.mRecord.cornerRadius + 2.0f, 6.0f) + tube.mTextBounds.getWidth();
    EXPECT_FLOAT_EQ(tube.mThumb.getWidth(), widened);
    EXPECT_FLOAT_EQ(tube.mThumb.getHeight(), std::max(tube.mTextBounds.getHeight() + 6.0f, 19.0f));
    EXPECT_NEAR(tube.thumbOutline().getBounds().getRight(), 256.0f, 1e-3) << "258 less the outset of 2";
    rig.release(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_TRUE(tube.mValueShown) << "single-click focus keeps the display up until focus leaves";
}

TEST(KivSlider, ThumbGlidesAfterADeliveredValue)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& drive = session.place(makeSlider(rig, driveId));
    session.setRaw(driveId, 0.0f);
    const float start = drive.thumbCentre().y;
    const float target = 8.0f + 10.0f;
    auto& controller = drive.mPainter->animations[0];

    rig.processor->getKivParameter(driveId).setValueNotifyingHost(1.0f);
    session.wait(16); // delivers and takes the first eased step
    EXPECT_FLOAT_EQ(controller.durationMs.load(), 100.0f);
    const double decay = controller.decay.load();
    EXPECT_NEAR(decay, 0.4346, 1e-4);
    for (int n = 1; n <= 5; ++n)
    {
        EXPECT_NEAR(drive.thumbCentre().y, target + std::pow(decay, n) * (start - target), 1e-3) << n;
        controlrig::Rig::paint(drive, 1.0f);
        session.wait(16);
    }
    session.settle();
    EXPECT_FLOAT_EQ(drive.thumbCentre().y, target);

    // While dragging the glide takes 50 ms.
    rig.press(drive, drive.thumbCentre());
    rig.clock.advanceMs(16);
    rig.dragTo(drive, drive.thumbCentre() + Point<float>(0, 40));
    session.wait(16);
    EXPECT_FLOAT_EQ(controller.durationMs.load(), 50.0f);
    EXPECT_NEAR(controller.decay.load(), std::exp(-5.0f / 3.0f), 1e-4);
    rig.release(drive, drive.thumbCentre() + Point<float>(0, 40));
}

TEST(KivSlider, ClicksOnAndOffTheThumbAndOnScaleLabels)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeSlider(rig, tubeAmountId));
    auto& drive = session.place(makeSlider(rig, driveId));
    const float y = 28.0f;

    // A press on the thumb changes nothing; the drag that follows starts from the mouse.
    session.setRaw(tubeAmountId, 0.0f);
    rig.press(tube, tube.thumbCentre());
    EXPECT_EQ(session.raw(tubeAmountId), 0.0f);
    rig.clock.advanceMs(16);
    rig.dragTo(tube, tube.thumbCentre() + Point<float>(113.0f, 0));
    rig.release(tube, tube.thumbCentre() + Point<float>(113.0f, 0));
    EXPECT_NEAR(session.raw(tubeAmountId), 100.0f, 1.0f);

    struct Click
    {
        float x;
        ModifierKeys mods;
        float expected;
        float tolerance;
    };
    const auto standard = [&](float v)
    { return ZYL0717StepSize(tubeAmountId, v, ZYLParameterGranularity::Standard); };
    const std::vector<Click> clicks = {
        {129.0f, none, 100.0f, 0.0f},                          // a scale label: exactly its value
        {121.0f, none, (121.0f - 16.0f) / 226.0f * 200.0f, standard(93.0f)}, // its border: under the mouse
        {125.0f, command, (125.0f - 16.0f) / 226.0f * 200.0f, 1.0f},          // Command skips the labels
        {60.0f, none, (60.0f - 16.0f) / 226.0f * 200.0f, standard(39.0f)},
    };
    for (const auto& c : clicks)
    {
        session.setRaw(tubeAmountId, 0.0f);
        rig.click(tube, {c.x, y}, c.mods);
        EXPECT_NEAR(session.raw(tubeAmountId), c.expected, c.tolerance) << c.x;
        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ(session.raw(tubeAmountId), c.expected) << c.x;
        }
    }
    session.setRaw(tubeAmountId, 0.0f);
    rig.click(tube, {125.0f, y}, command);
    EXPECT_NE(session.raw(tubeAmountId), 100.0f) << "Command skips the scale labels";

    session.setRaw(driveId, 0.0f);
    rig.click(drive, {31.0f, 243.0f});
    EXPECT_EQ(session.raw(driveId), -100.0f);
    session.setRaw(driveId, 0.0f);
    rig.click(drive, {31.0f, 60.0f});
    EXPECT_NEAR(session.raw(driveId), (1.0f - (60.0f - 18.0f) / 225.0f) * 200.0f - 100.0f,
                ZYL0717StepSize(driveId, 62.0f, ZYLParameterGranularity::Standard));
}

TEST(KivSlider, DragsFineStepsAndModifierPresses)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& drive = session.place(makeSlider(rig, driveId));

    // A plain drag measures from the press: back at the press point the value is the start value.
    session.setRaw(driveId, 20.0f);
    const auto p = drive.thumbCentre();
    rig.press(drive, p);
    for (float dy : {-30.0f, -60.0f, 25.0f, 0.0f})
    {
        rig.clock.advanceMs(16);
        rig.dragTo(drive, p + Point<float>(0, dy));
    }
    rig.release(drive, p);
    EXPECT_EQ(session.raw(driveId), 20.0f);

    // Shift-Option on a bipolar slider negates; the drag after it moves nothing and reads no anchor.
    session.setRaw(driveId, 50.0f);
    const auto q = drive.thumbCentre();
    rig.press(drive, q, shiftAlt);
    EXPECT_EQ(session.raw(driveId), -50.0f);
    for (float dy : {-20.0f, -50.0f})
    {
        rig.clock.advanceMs(16);
        EXPECT_NO_THROW(rig.dragTo(drive, q + Point<float>(0, dy), shiftAlt));
    }
    rig.release(drive, q + Point<float>(0, -50.0f), shiftAlt);
    EXPECT_EQ(session.raw(driveId), -50.0f);

    // Command-drag on a frequency slider: whole steps of at least 3 pixels, ten times larger per
    // decade past 100.
    KiParameter record = Ki_Parameters[filterFreqLowId];
    record.controlKind = 0;
    record.controlStyle = 0;
    record.horizontal = true;
    record.bounds = {0, 0, 300, 40};
    record.activeArea = {10, 0, 280, 40};
    record.thumbLength = 20;
    record.valueMarks = {};
    auto& freq = session.place(makeSlider(rig, filterFreqLowId, record));
    const auto& fine = ZYL0717KivDSP_Parameters[filterFreqLowId].fineStep;
    const float s = float(fine.numerator) / float(fine.denominator);
    struct Run
    {
        float from;
        float factor;
    };
    for (const Run run : {Run{1000.0f, 10.0f}, Run{10000.0f, 100.0f}})
    {
        session.setRaw(filterFreqLowId, run.from);
        const auto c = freq.thumbCentre();
        rig.press(freq, c, command);
        rig.clock.advanceMs(16);
        rig.dragTo(freq, c + Point<float>(1, 0), command);
        EXPECT_EQ(session.raw(filterFreqLowId), run.from) << "one pixel moves nothing";
        rig.clock.advanceMs(16);
        rig.dragTo(freq, c + Point<float>(4, 0), command);
        EXPECT_FLOAT_EQ(session.raw(filterFreqLowId), run.from + run.factor * s);
        rig.clock.advanceMs(16);
        rig.dragTo(freq, c + Point<float>(5, 0), command);
        EXPECT_FLOAT_EQ(session.raw(filterFreqLowId), run.from + run.factor * s) << "the remainder was dropped";
        rig.clock.advanceMs(16);
        rig.dragTo(freq, c + Point<float>(7, 0), command);
        EXPECT_FLOAT_EQ(session.raw(filterFreqLowId), run.from + 2.0f * run.factor * s);
        rig.release(freq, c + Point<float>(7, 0), command);
    }
}

TEST(KivSlider, ValueDisplayOfTheRoundThumbs)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& tube = session.place(makeSlider(rig, tubeAmountId));
    session.setRaw(tubeAmountId, 100.0f);

    // Double-click focus preference: the release shrinks the thumb again.
    tube.mFocusMode.store(1);
    tube.setMouseClickGrabsKeyboardFocus(false);
    rig.press(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_TRUE(tube.mValueShown);
    EXPECT_TRUE(tube.mControlPainter->mShowValue.load());
    rig.release(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_FALSE(tube.mValueShown);
    EXPECT_FALSE(tube.mControlPainter->mShowValue.load());
    EXPECT_EQ(tube.mThumb.getWidth(), 14.0f) << "the display's own starts land at once";

    // Single-click: it stays up until the slider loses the focus.
    tube.mFocusMode.store(0);
    tube.setMouseClickGrabsKeyboardFocus(true);
    rig.clock.advanceMs(1000); // not a double click
    rig.press(tube, tube.thumbCentre(), shift);
    rig.release(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_TRUE(tube.mValueShown);
    rig.editor->setWantsKeyboardFocus(true);
    rig.editor->grabKeyboardFocus();
    session.wait(16);
    EXPECT_FALSE(tube.mValueShown);
    EXPECT_EQ(tube.mThumb.getWidth(), 14.0f);

    // An arrow key brings the display up and steps inside a gesture of its own.
    tube.grabKeyboardFocus();
    session.log.clear();
    EXPECT_TRUE(rig.key(juce::KeyPress::upKey));
    EXPECT_TRUE(tube.mValueShown);
    EXPECT_EQ(session.log.begins[int(tubeAmountId)], 1);
    EXPECT_EQ(session.log.ends[int(tubeAmountId)], 1);
    EXPECT_GT(session.raw(tubeAmountId), 100.0f);
}

TEST(KivSlider, EachPressIsOneGestureAndOneUndoStep)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& drive = session.place(makeSlider(rig, driveId));
    session.setRaw(driveId, 0.0f);
    session.log.gestureTaking = true;
    const std::size_t before = session.steps();

    // A jump to a scale label, then a drag, inside one press.
    rig.clock.advanceMs(1000);
    rig.press(drive, {31.0f, 130.0f});
    EXPECT_EQ(session.raw(driveId), 0.0f);
    rig.release(drive, {31.0f, 130.0f});
    rig.clock.advanceMs(1000);
    rig.press(drive, {31.0f, 74.0f});
    EXPECT_EQ(session.raw(driveId), 50.0f);
    for (float y : {80.0f, 100.0f})
    {
        rig.clock.advanceMs(16);
        rig.dragTo(drive, {31.0f, y});
    }
    rig.release(drive, {31.0f, 100.0f});
    session.wait(16);
    EXPECT_LT(session.raw(driveId), 50.0f);
    EXPECT_EQ(session.log.changesOutsideGestures, 0);
    EXPECT_TRUE(session.log.balanced());
    EXPECT_EQ(session.steps(), before + 1);
    session.log.gestureTaking = false;
    session.undo.undo();
    EXPECT_EQ(session.raw(driveId), 0.0f);
}

TEST(KivSlider, ThumbPainterPixels)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    auto& drive = session.place(makeSlider(rig, driveId));
    session.setRaw(driveId, 0.0f);

    // Style 0: an opaque body in the parameter colour away from its text.
    for (const bool dark : {false, true})
    {
        const auto surface = thumbOnly(drive, 1.0f, dark);
        const auto c = dark ? Ki_Parameters[driveId].darkColor : Ki_Parameters[driveId].color;
        const std::uint32_t rgb = 0xFF000000u | ZYLRGBColor::toByte(c.red) << 16 |
                                  ZYLRGBColor::toByte(c.green) << 8 | ZYLRGBColor::toByte(c.blue);
        EXPECT_EQ(surface->pixelAt(12, 130), rgb);
        EXPECT_EQ(surface->pixelAt(51, 122), rgb);
    }

    // Shadows by style: blurred outline coverage at the table's alpha and radius.
    auto& tube = session.place(makeSlider(rig, tubeAmountId));
    session.setRaw(tubeAmountId, 100.0f);
    struct ShadowCase
    {
        KivSlider* slider;
        bool dark;
        unsigned alpha;
        float radius;
    };
    for (const auto& sc : {ShadowCase{&tube, true, 0xB2, 2.0f}, ShadowCase{&tube, false, 0x47, 2.0f},
                           ShadowCase{&drive, false, 0x26, 6.0f}})
    {
        const auto surface = thumbOnly(*sc.slider, 1.0f, sc.dark);
        const auto outline = sc.slider->thumbOutline();
        const auto b = outline.getBounds().getSmallestIntegerContainer();
        const float sigma = gfx::blurRadiusToSigma(sc.radius);
        for (const auto& probe : {Point<int>(b.getX() - 1, b.getCentreY()), Point<int>(b.getCentreX(), b.getBottom() + 1),
                                  Point<int>(b.getRight() + 2, b.getCentreY())})
        {
            const double expected = shadowOracle(outline, sigma, sc.alpha, probe.x, probe.y);
            EXPECT_NEAR(double(alphaOf(surface->pixelAt(probe.x, probe.y))), expected, 3.0)
                << sc.slider->mParameterIndex << " dark " << sc.dark << " at " << probe.x << "," << probe.y;
        }
    }

    // Style 10: no text until the show-value flag is set, none while the text is wider than the thumb.
    const auto bare = thumbOnly(tube, 1.0f, false, false);
    const auto hidden = thumbOnly(tube, 1.0f, false);
    tube.mControlPainter->mShowValue.store(true);
    const auto tooWide = thumbOnly(tube, 1.0f, false);
    auto differs = [](const gfx::Surface& a, const gfx::Surface& b)
    {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixelAt(x, y) != b.pixelAt(x, y))
                    return true;
        return false;
    };
    EXPECT_FALSE(differs(*bare, *hidden));
    EXPECT_FALSE(differs(*bare, *tooWide));
    tube.mControlPainter->mShowValue.store(false);
    rig.press(tube, tube.thumbCentre(), shift);
    session.wait(16);
    EXPECT_TRUE(differs(*bare, *thumbOnly(tube, 1.0f, false))) << "the widened thumb shows its text";
    rig.release(tube, tube.thumbCentre(), shift);
}

TEST(KivSlider, FixtureStylesOutlinedAndTab)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto wash = [&](juce::KivSkiaComponent& c)
    { return c.scaffold->findColorInPalette(juce::KivLookAndFeel::washColorId).getARGB(); };

    // Style 1: the body clears the shadow under it, then the wash at 0xBF and an outline.
    KiParameter outlined = Ki_Parameters[driveId];
    outlined.controlStyle = 1;
    auto& one = session.place(makeSlider(rig, driveId, outlined));
    session.setRaw(driveId, 0.0f);
    {
        const auto surface = thumbOnly(one, 1.0f, false, false);
        // Away from the outline only the wash: no shadow under the body.
        EXPECT_LE(controlrig::pixelDistance(surface->pixelAt(20, 130), premultiplied(wash(one), 0xBF)), 1);
        // The outline (rgb at 0xBF) over the wash on the body's left edge.
        EXPECT_NE(surface->pixelAt(9, 130), surface->pixelAt(20, 130));
    }

    // Style 6: a tab at the track's right end; its shadow only outside, the wash inside untouched.
    KiParameter tab = Ki_Parameters[outputGainId];
    tab.controlStyle = 6;
    tab.bounds = {0, 0, 200, 140};
    tab.activeArea = {10, 10, 120, 120};
    tab.thumbLength = 60;
    tab.valueMarks = {};
    auto& six = session.place(makeSlider(rig, outputGainId, tab));
    session.setRaw(outputGainId, 0.0f);
    {
        // The tab hangs from the track's right end: x 71 to 124 (6 short of the thumb's 130), y 60 to 80.
        EXPECT_EQ(six.thumbOutline().getBounds(), Rectangle<float>(70, 60, 60, 20));
        // Its focus ring is the tab shape, short of the thumb's last 6 pixels, 1 pixel out.
        EXPECT_EQ(six.mFocusRing->shape, 2);
        EXPECT_EQ(six.mFocusRing->size, Point<float>(54, 20));
        EXPECT_EQ(six.mFocusRing->outset, 1.0f);
        const auto surface = thumbOnly(six, 1.0f, false, false);
        const auto inside = surface->pixelAt(100, 63);
        EXPECT_LE(controlrig::pixelDistance(inside, premultiplied(wash(six), 0x59)), 1) << std::hex << inside;
        EXPECT_GT(alphaOf(surface->pixelAt(127, 70)), 0u) << "shadow right of the tab";
        EXPECT_GT(alphaOf(surface->pixelAt(100, 83)), 0u) << "shadow under the tab";
        const auto withText = thumbOnly(six, 1.0f, false, true);
        bool textDrawn = false;
        for (int y = 55; y < 85; ++y)
        {
            for (int x = 84; x < 118; ++x)
                textDrawn = textDrawn || withText->pixelAt(x, y) != surface->pixelAt(x, y);
            for (int x = 118; x < 131; ++x)
                EXPECT_EQ(withText->pixelAt(x, y), surface->pixelAt(x, y)) << "12 pixels free of text " << x;
        }
        EXPECT_TRUE(textDrawn);
    }
}

TEST(KivSlider, PicturesForReview)
{
    CONTROL_RIG(rig, 900, 420);
    KindSession session(rig);
    const auto folder = controlrig::pictureFolder();
    for (const auto id : {driveId, outputGainId, masterMixId, tubeAmountId, filterTrimId})
    {
        auto& slider = session.place(makeSlider(rig, id));
        session.setRaw(id, Ki_Parameters[id].defaultValue);
        for (const bool dark : {false, true})
        {
            slider.setDisplayPrefs({KivLanguage::English,
                                    dark ? juce::KivUserPrefs::DarkMode::On : juce::KivUserPrefs::DarkMode::Off, true});
            session.settle();
            for (const float scale : {1.0f, 2.0f})
            {
                auto surface = controlrig::Rig::paint(slider, scale);
                const auto name = juce::String("slider-") + juce::String(int(id)) + (dark ? "-dark" : "-light") + "-x" +
                                  juce::String(int(scale)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*surface, folder.getChildFile(name))) << name;
            }
        }
    }

    // The thumbs of the fixture styles 1 (outlined) and 6 (tab), alone.
    KiParameter outlined = Ki_Parameters[driveId];
    outlined.controlStyle = 1;
    KiParameter tab = Ki_Parameters[outputGainId];
    tab.controlStyle = 6;
    tab.bounds = {0, 0, 200, 140};
    tab.activeArea = {10, 10, 120, 120};
    tab.thumbLength = 60;
    for (const auto* record : {&outlined, &tab})
    {
        auto& slider = session.place(makeSlider(rig, record->index, *record));
        session.settle();
        for (const bool dark : {false, true})
            for (const float scale : {1.0f, 2.0f})
            {
                const auto name = juce::String("slider-style") + juce::String(int(record->controlStyle)) +
                                  (dark ? "-dark" : "-light") + "-x" + juce::String(int(scale)) + ".png";
                EXPECT_TRUE(controlrig::Rig::writePng(*thumbOnly(slider, scale, dark), folder.getChildFile(name)));
            }
    }
}
