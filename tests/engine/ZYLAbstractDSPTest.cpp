// Engine base: entries from the definition rows, change tracking across tick and tock, transport
// forwarding to children, latency, playback-start detection, reset order and the metering flag.
#include "dsp/engine/ZYLAbstractDSP.h"

#include "core/parameters/KivDSPParameter.h"
#include "core/support/AllocationCounter.h"
#include "dsp/blocks/ZYLEasingFloat.h"
#include "dsp/engine/ZYLParameterValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// A do-nothing engine: process() is empty and resetOnPlayback() only counts, so what the tests see
// comes from the base class.
class TestEngine : public ZYLAbstractDSP
{
public:
    // The base gets a bare pointer and a count. Several tests pass a temporary vector, which is
    // gone once the engine is built, so that pointer is good only while the constructor runs.
    TestEngine(const std::vector<KivDSPParameter>& rows, unsigned latency, unsigned oversampling = 0)
        : ZYLAbstractDSP(512, 96000.0, 2, 2, 0, oversampling, rows.data(), unsigned(rows.size()), 1, 14,
                         nullptr, nullptr)
    {
        setLatency(latency);
        setLatency(latency + 100); // ignored: the first setting holds
    }

    void process(ZYLAudioBuffer<float>*, ZYLAudioBuffer<float>*, ZYLAudioBuffer<float>*, unsigned,
                 bool) noexcept override
    {
    }
    unsigned parameterCount() override { return getNumParams(); }
    void resetOnPlayback() override { ++playbackResets; }

    // Goes up on a playback start seen by tick() and also on reset(), so a test that does both
    // expects the sum.
    int playbackResets = 0;
};

// Builds one row per default, in order. Fields other than the index and the default stay zero from
// the value initialisation.
std::vector<KivDSPParameter> rowsWithDefaults(std::initializer_list<float> defaults)
{
    std::vector<KivDSPParameter> rows;
    for (float d : defaults)
    {
        KivDSPParameter r{};
        // Read before the push, so the size is this row's own position: 0 for the first, 1 for the
        // second.
        r.index = uint32_t(rows.size());
        r.defaultValue = d;
        rows.push_back(r);
    }
    return rows;
}
} // namespace

TEST(ZYLParameterValue, EdgeFlagsFollowTheSetRule)
{
    ZYLParameterValue<float> fresh;
    EXPECT_TRUE(fresh.changed);
    EXPECT_TRUE(fresh.first);
    fresh.set(-3.0f); // first set: no edge detection
    EXPECT_EQ(fresh.value, -3.0f);
    EXPECT_EQ(fresh.previous, -3.0f);
    EXPECT_FALSE(fresh.rose || fresh.fell || fresh.first);

    // With false as the second argument the value starts unchanged and past its first set, so the
    // next set already compares.
    ZYLParameterValue<float> v(1.0f, false);
    v.set(1.0f);
    EXPECT_FALSE(v.changed);
    v.set(2.0f);
    // The flags add up until cleared: 1 to 2 raises rose, 2 to 0.5 raises fell, and both stand
    // together. previous is the value before the latest set, 2, not the one the sequence began
    // with.
    v.set(0.5f);
    EXPECT_TRUE(v.changed && v.rose && v.fell);
    EXPECT_EQ(v.previous, 2.0f);
    // Clearing also brings previous up to the current value, so the next edge is measured from
    // 0.5.
    v.clearFlags();
    EXPECT_FALSE(v.changed || v.rose || v.fell);
    EXPECT_EQ(v.previous, 0.5f);
}

TEST(ZYLAbstractDSP, NewEngineHasEveryEntryChangedAtItsDefaultUntilTheFirstTock)
{
    TestEngine e(rowsWithDefaults({0.0f, 100.0f, 2.0f, -24.0f}), 0);
    ASSERT_EQ(e.getParams().size(), 4u);
    const float defaults[] = {0.0f, 100.0f, 2.0f, -24.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(e.getParams()[i].changed);
        EXPECT_EQ(e.getParams()[i].value, defaults[i]);
        EXPECT_EQ(e.getParams()[i].previous, defaults[i]);
        // The default counts as the first set. That is why the change from 100 to 50 below is
        // already seen as a fall.
        EXPECT_FALSE(e.getParams()[i].first);
    }
    e.tock();
    for (const auto& p : e.getParams())
        EXPECT_FALSE(p.changed);

    e.setParameter(1, 50.0f);
    e.setParameter(99, 1.0f); // past the last entry: ignored
    EXPECT_TRUE(e.getParams()[1].changed && e.getParams()[1].fell);
    EXPECT_EQ(e.getParams()[1].previous, 100.0f);
    e.tock();
    EXPECT_EQ(e.getParams()[1].previous, 50.0f);
    EXPECT_FALSE(e.getParams()[1].fell);
}

TEST(ZYLAbstractDSP, AnyParameterChangedIsRaisedWithEveryEntrysFlag)
{
    // Owners skip their intake and tock() skips clearing while no entry changed: the summary must be
    // raised by every way an entry's flag can be, and tock() must still clear what it covers.
    const auto rows = rowsWithDefaults({0.0f, 5.0f, 1.0f});
    // The second engine gets no tock(), so its entries still carry their flags when they are
    // copied in the last step.
    TestEngine e(rows, 0), other(rows, 0);
    other.setParameter(2, 4.0f);
    struct Step
    {
        const char* what;
        std::function<void()> write;
        bool raised;
    };
    // The steps run in order on one engine, and each starts from the values the last one left.
    // Going 0 to 1 and back to 0 ends on the old value yet must count as a change, so comparing
    // values alone would miss it.
    const Step steps[] = {
        {"nothing written", [] {}, false},
        {"the same values", [&] { for (unsigned id = 0; id < 3; ++id) e.setParameter(id, e.getParams()[id].value); }, false},
        {"past the last entry", [&] { e.setParameter(3, 9.0f); }, false},
        {"a new value", [&] { e.setParameter(1, 6.0f); }, true},
        {"a value and back", [&] { e.setParameter(0, 1.0f); e.setParameter(0, 0.0f); }, true},
        {"every entry marked", [&] { e.markAllParametersChanged(); }, true},
        {"entries copied", [&] { e.copyParametersFrom(other); }, true},
    };
    EXPECT_TRUE(e.anyParameterChanged()); // a new engine takes every entry up
    e.tock();
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.write();
        // Worked out from the entries themselves, so the summary is caught both when it stays down
        // and when it is raised for nothing.
        const bool anyFlag = std::any_of(e.getParams().begin(), e.getParams().end(),
                                         [](const auto& p) { return p.changed || p.rose || p.fell; });
        EXPECT_EQ(anyFlag, s.raised);
        EXPECT_EQ(e.anyParameterChanged(), s.raised);
        e.tock();
        EXPECT_FALSE(e.anyParameterChanged());
        for (const auto& p : e.getParams())
        {
            EXPECT_FALSE(p.changed || p.rose || p.fell);
            EXPECT_EQ(p.previous, p.value);
        }
    }
}

TEST(ZYLAbstractDSP, RatesAndBlockSizesFollowTheOversamplingFactor)
{
    auto rows = rowsWithDefaults({1.0f});
    // A factor of 0 keeps the given 512 samples at 96000 Hz as the base. A factor of 2 halves
    // both, to 256 and 48000.
    TestEngine host(rows, 0, 0), raised(rows, 0, 2);
    EXPECT_FALSE(host.isOversampled());
    EXPECT_EQ(host.getBaseBlockSize(), 512u);
    EXPECT_EQ(host.getBaseSampleRate(), 96000.0);
    EXPECT_TRUE(raised.isOversampled());
    EXPECT_EQ(raised.getBaseBlockSize(), 256u);
    EXPECT_EQ(raised.getBaseSampleRate(), 48000.0);
    EXPECT_EQ(raised.getHostMeterValues(), std::vector<float>{0.0f});
    ASSERT_NE(raised.getMeterMessaging(), nullptr);
    EXPECT_EQ(raised.getMeterMessaging()->getNumMeters(), 14u);
}

TEST(ZYLAbstractDSP, PlaybackStartCallsResetOnPlaybackOncePerBlock)
{
    TestEngine e(rowsWithDefaults({0.0f}), 0);
    e.tick(); // playing record starts false but changed: not a start
    e.tock();
    EXPECT_EQ(e.playbackResets, 0);

    e.setIsPlaying(true);
    EXPECT_TRUE(e.getIsPlaying().rose && e.getIsPlaying().changed);
    // A repeated set within the block must not wipe the rise before tick() has read it, nor cause
    // a second reset.
    e.setIsPlaying(true);
    e.tick();
    EXPECT_EQ(e.playbackResets, 1);
    e.tock();
    e.setIsPlaying(true); // still playing: no new start
    e.tick();
    e.tock();
    EXPECT_EQ(e.playbackResets, 1);
    e.setIsPlaying(false);
    e.tick();
    e.tock();
    EXPECT_EQ(e.playbackResets, 1);
}

TEST(ZYLAbstractDSP, TempoChangedFlagComparesWithTheStoredTempo)
{
    TestEngine e(rowsWithDefaults({0.0f}), 0);
    EXPECT_TRUE(e.getTempoChanged());
    e.setBeatAndTempo(4.0, 120.0);
    EXPECT_TRUE(e.getTempoChanged());
    // Unlike an entry's flags, this one is rewritten by each call: the same tempo again lowers it
    // without a tock().
    e.setBeatAndTempo(4.0, 120.0);
    EXPECT_FALSE(e.getTempoChanged());
    e.tock();
    EXPECT_FALSE(e.getTempoChanged());
}

TEST(ZYLAbstractDSP, TransportTickTockResetAndLatencyReachTheChildren)
{
    auto rows = rowsWithDefaults({0.0f, 1.0f});
    TestEngine parent(rows, 10);
    auto child = std::make_shared<TestEngine>(rows, 5);
    parent.addChild(child);
    // 10 + 5. Had the later setLatency() calls in the constructors counted, this would be 110 +
    // 105.
    EXPECT_EQ(parent.getLatencyInSamps(), 15u);

    parent.setBeatAndTempo(8.0, 90.0);
    parent.setTime(2.5);
    parent.setFrameRate(ZYLAbstractDSP::KivFrameRate(3));
    parent.setWrapperType(ZYLAbstractDSP::KivWrapperType(6));
    parent.setChannelTypes({ZYLAbstractDSP::KivChannelType(1), ZYLAbstractDSP::KivChannelType(2)});
    parent.setIsPlaying(true);
    EXPECT_EQ(child->getBeat(), 8.0);
    EXPECT_EQ(child->getTempo(), 90.0);
    EXPECT_EQ(child->getTime(), 2.5);
    EXPECT_EQ(child->getFrameRate(), 3);
    EXPECT_EQ(child->getWrapperType(), 6);
    EXPECT_EQ(child->getChannelTypes().size(), 2u);
    EXPECT_TRUE(child->getIsPlaying().value);

    parent.tick();
    EXPECT_EQ(parent.playbackResets, 1);
    EXPECT_EQ(child->playbackResets, 1);
    // Set on the child directly, so only the parent's tock() reaching the child can clear it.
    child->setParameter(0, 3.0f);
    parent.tock();
    EXPECT_FALSE(child->getParams()[0].changed);
    EXPECT_FALSE(child->getIsPlaying().changed);

    // Each callback stores the counter's next value, which records the order they ran in:
    // registration order.
    int order = 0, first = 0, second = 0;
    parent.getResetter().addCallback([&] { first = ++order; });
    parent.getResetter().addCallback([&] { second = ++order; });
    parent.reset();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // One from the playback start and one from the reset, in parent and child alike. A reset
    // reaching the child twice would give 3.
    EXPECT_EQ(parent.playbackResets, 2);
    EXPECT_EQ(child->playbackResets, 2);
}

TEST(ZYLAbstractDSP, TickFollowsTheMeteringChannelsConnectedFlag)
{
    TestEngine e(rowsWithDefaults({0.0f}), 0);
    // Clears what construction left raised, so the flags checked next come from tick() alone.
    e.tock();
    e.tick();
    EXPECT_FALSE(e.getMeteringConnected().value);
    EXPECT_FALSE(e.getMeteringConnected().changed);
    e.tock();
    // The new sink shows in the flag only at the next tick(), as a rise that lasts until tock().
    e.getMeterMessaging()->AddMeterSink<SharedMeterTypes::DataArray<float>>(8, 0, [](const MeterData&) {}, 2u);
    e.tick();
    EXPECT_TRUE(e.getMeteringConnected().value);
    EXPECT_TRUE(e.getMeteringConnected().rose);
    e.tock();
    EXPECT_FALSE(e.getMeteringConnected().changed);
}

TEST(ZYLAbstractDSP, ASwappedInEngineTakesEntriesAndTransportFromTheActiveOne)
{
    auto rows = rowsWithDefaults({0.0f, 5.0f});
    TestEngine active(rows, 0), upcoming(rows, 0);
    active.setParameter(1, 7.0f);
    active.setIsPlaying(true);
    active.setBeatAndTempo(1.0, 133.0);
    active.tock();
    upcoming.copyParametersFrom(active);
    // Marked after the copy: the active engine's flags were cleared by its tock(), yet the new
    // engine has to take up every value.
    upcoming.markAllParametersChanged();
    upcoming.copyTransportFrom(active);
    EXPECT_EQ(upcoming.getParams()[1].value, 7.0f);
    EXPECT_TRUE(upcoming.getParams()[1].changed);
    EXPECT_TRUE(upcoming.getIsPlaying().value);
    EXPECT_EQ(upcoming.getTempo(), 133.0);
}

TEST(ZYLAbstractDSP, ResetLeavesARegisteredRampInJumpMode)
{
    TestEngine e(rowsWithDefaults({0.0f}), 0);
    // Taking the engine's resetter is what ties the ramp to e.reset(). Declared after the engine,
    // it is also destroyed before it.
    ZYLEasingFloat<double> ramp(64, 48000.0, e.getResetter());
    ramp.setDestWithMinPerc(1.0);
    ramp.vRamp(64);
    // Going from 1 to 0 starts an ease, so the reset has one under way to end. The next
    // destination, 0.5, is then reached at once, without a vRamp().
    ramp.setDestWithMinPerc(0.0);
    EXPECT_TRUE(ramp.isEasing());
    e.reset();
    ramp.setDestWithMinPerc(0.5);
    EXPECT_FALSE(ramp.isEasing());
    EXPECT_EQ(ramp.mOutput, 0.5);
}

TEST(ZYLAbstractDSP, TheBlockCycleAllocatesNothing)
{
    // With the counter inactive, a count of zero would prove nothing.
    ASSERT_TRUE(quandrel::test::AllocationCounter::isActive());
    auto rows = rowsWithDefaults({0.0f, 1.0f, 2.0f});
    TestEngine parent(rows, 3);
    parent.addChild(std::make_shared<TestEngine>(rows, 2));
    // Created after both engines, so the allocations made in building them stay out of the count.
    quandrel::test::AllocationCounter allocations;
    for (int b = 0; b < 10; ++b)
    {
        // Stopped for blocks 0 to 4 and playing from block 5, so the playback start is covered
        // too.
        parent.setIsPlaying(b > 4);
        parent.setBeatAndTempo(b, 120.0);
        parent.setTime(b * 0.01);
        // Differs from the stored value in every block (1 to 0, 0 to 1, 1 to 2 and so on), so each
        // tock() has flags to clear.
        parent.setParameter(1, float(b));
        parent.tick();
        parent.tock();
    }
    EXPECT_EQ(allocations.allocations(), 0u);
}
