// One wheel step over a list of 500 rows: the window's viewport (painted scroll bars, the content
// moved under a holder) beside the framework's juce::Viewport showing the same content, timed in
// turn in the same run (target: at most 1.25x). Nothing is on screen: the step's own work, from the
// wheel event to the content's new position and the bars' new ranges.
#include "ui/editor/KivViewport.h"

#include "blocks/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int rows = 500;
constexpr int rowHeight = 20;

/** A list of 500 plain rows. */
std::shared_ptr<juce::Component> makeList()
{
    auto list = std::make_shared<juce::Component>();
    for (int i = 0; i < rows; ++i)
    {
        auto* row = new juce::Component();
        row->setBounds(0, i * rowHeight, 300, rowHeight);
        list->addAndMakeVisible(row);
    }
    list->setSize(300, rows * rowHeight);
    return list;
}

void deleteRows(juce::Component& list)
{
    list.deleteAllChildren();
}

juce::MouseEvent eventAt(juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p(10.0f, 10.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                            &c, now, p, now, 1, false);
}

juce::MouseWheelDetails wheel(float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = 0.0f;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

void BM_KivViewportWheelStep(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto ourList = makeList();
    juce::KivViewport ours;
    ours.setBounds(0, 0, 320, 400);
    ours.setViewedComponent(ourList);

    auto theirList = makeList();
    juce::Viewport theirs;
    theirs.setBounds(0, 0, 320, 400);
    theirs.setViewedComponent(theirList.get(), false);

    // Down and up in turn, so every step moves the content.
    const auto oursEvent = eventAt(ours);
    const auto theirsEvent = eventAt(theirs);
    float direction = -0.1f;
    auto oursStep = [&] {
        direction = -direction;
        ours.mouseWheelMove(oursEvent, wheel(direction));
    };
    auto theirsStep = [&] {
        direction = -direction;
        theirs.mouseWheelMove(theirsEvent, wheel(direction));
    };
    for (auto _ : state)
        oursStep();
    double oursNs = 0.0, theirsNs = 0.0;
    for (int round = 0; round < 5; ++round)
    {
        oursNs += blocks_bench::nsPerCall(oursStep, 2000);
        theirsNs += blocks_bench::nsPerCall(theirsStep, 2000);
    }
    state.counters["ours_ns"] = oursNs / 5.0;
    state.counters["framework_ns"] = theirsNs / 5.0;
    state.counters["ours/framework"] = oursNs / theirsNs;
    state.counters["target"] = 1.25;
    theirs.setViewedComponent(nullptr, false);
    deleteRows(*theirList);
    ours.setViewedComponent(nullptr);
    deleteRows(*ourList);
}
} // namespace

BENCHMARK(BM_KivViewportWheelStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);
