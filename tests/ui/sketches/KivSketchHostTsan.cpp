// ThreadSanitizer check of the sketch host and the product's set: this thread (the message thread)
// sends mouse events, key presses, focus changes and pending values and settings, while a second
// thread runs the render frame's set steps and now and then replaces the set as new audio settings
// do. ThreadSanitizer must report no race (it ends the program with a failure status when it does).
#include "dsp/blocks/meters/MeterMessaging.h"
#include "dsp/blocks/meters/ZYLAudioBufferMeter.h"
#include "dsp/engine/ZYL0717DSP.h"
#include "tools/gltest/GLTestWindow.h"
#include "ui/graphics/KivOpenGLContext.h"
#include "ui/sketches/KivSketchPublic.h"
#include "ui/sketches/KivSketchSetFactory.h"
#include "core/KivAudioProcessor.h"
#include "core/tables/KiSketches.h"
#include "platform/canvas/Drawing2D.h"
#include "ui/controls/KivSketchControl.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main()
{
    if (!quandrel::gltest::ensureDisplay())
    {
        std::puts("no display: nothing checked");
        return 0;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    KivSketchPublic host(false);
    host.setBounds(0, 0, 826, 428);
    juce::KivOpenGLContext context; // never attached: the frame steps without OpenGL
    // The two sections' handle controls, as the editor hands them to the host, so that each new set
    // binds them and their keys are forwarded to it.
    juce::KivAudioProcessor processor;
    std::vector<std::shared_ptr<juce::KivSketchControl>> handleControls;
    for (const int row : {6, 10})
        for (const auto id : Ki_Sketches.at(row).parameterIds)
        {
            auto control = std::make_shared<juce::KivSketchControl>(processor.getKivParameter(id), id, &host);
            handleControls.push_back(control);
            host.addComponent(control);
        }
    host.setParameters(processor.getParameters());
    auto layer = gfx::Surface::makeRaster(826, 428);
    const ZYLSketch::AudioParams audio{512, 512, 48000.0, 48000.0, 2, 2, 0};

    std::atomic<bool> stop{false};
    std::atomic<long> frames{0};
    std::thread render(
        [&]
        {
            ZYLAudioBuffer<float> block(2, 512);
            for (unsigned i = 0; i < 512; ++i)
                block.mChannels[0][i] = block.mChannels[1][i] = float(i % 64) / 64.0f;
            auto* source = &block;
            for (long frame = 0; !stop.load(); ++frame)
            {
                if (frame % 50 == 0)
                {
                    // New audio settings: a new channel and a new set, as the editor makes them.
                    auto channel = std::make_shared<MeterMessaging>(unsigned(ZYL0717DSP::NumMeterIds));
                    std::lock_guard lock(host.mutex);
                    if (host.meterChannel != nullptr)
                        host.meterChannel->DisconnectAllSinks();
                    host.meterChannel = channel;
                    host.set = KivSketchSetFactory::make({826, 428, false}, audio, channel);
                    host.set->addSketchComponents(host.components);
                    host.initializeSketch();
                }
                KivSketchAbstract* set = nullptr;
                {
                    std::lock_guard lock(host.mutex);
                    set = host.set.get();
                    set->advancedPaneOffset.store(float(frame % 7) * -52.0f);
                }
                for (const int id : {0, 1, 2, 4})
                    host.meterChannel->SourceMeterDSP<SharedMeterTypes::ZYLAudioBufferMeter<float>>(id, 0, source, 512u);
                host.meterChannel->DrainToSinks();
                set->applyPendingChanges(host);
                set->prepareFrame(context, host);
                // Every layer drawn as the texture pass would, while the message thread drags.
                for (const auto& sketch : set->sketches)
                    if (sketch->usesSkiaLayer && sketch->shouldDraw(ZYLSketch::SkiaLayer))
                    {
                        auto* canvas = layer->getCanvas();
                        canvas->save();
                        sketch->updateSkiaBackground(canvas);
                        canvas->restore();
                    }
                set->endFrame();
                frames.fetch_add(1);
            }
        });

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    for (int i = 0; frames.load() < 400 || i < 2000; ++i)
    {
        const juce::Point<float> at(float(400 + i % 60), float(60 + i % 50));
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(source, at, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &host, &host,
                                     now, at, now, 1, false);
        host.mouseMove(event);
        host.mouseDown(event);
        host.mouseDrag(event);
        host.mouseUp(event);
        // A drag of the filter section's low handle (wherever the pane offset puts it) and the
        // handles' keys, on the host and on a bound control.
        const juce::Point<float> handle(568.7f - 52.0f * float(i % 7), 198.0f);
        const juce::MouseEvent press(source, handle, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f,
                                     0.0f, 0.0f, 0.0f, 0.0f, &host, &host, now, handle, now, 1, false);
        const auto moved = handle + juce::Point<float>(float(i % 11) - 5.0f, float(i % 13) - 6.0f);
        const juce::MouseEvent drag(source, moved, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f,
                                    0.0f, 0.0f, 0.0f, 0.0f, &host, &host, now, handle, now, 1, false);
        host.mouseDown(press);
        host.mouseDrag(drag);
        (void) host.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
        (void) host.forwardControlKey(juce::KeyPress(juce::KeyPress::upKey), handleControls[std::size_t(i) % handleControls.size()].get());
        host.mouseUp(drag);
        (void) host.hitTest(int(at.x), int(at.y));
        (void) host.keyPressed(juce::KeyPress('a'));
        if (i % 3 == 0)
            host.focusGained(juce::Component::focusChangedByMouseClick);
        else
            host.focusLost(juce::Component::focusChangedDirectly);
        host.values[std::size_t(i % 57)].exchange(float(i % 100) / 100.0f);
        host.valuesChanged.exchange(true);
        KivSketchPublic::publish(host.metering, host.meteringChanged, i % 5 != 0);
        KivSketchPublic::publish(host.darkState, host.darkStateChanged, i % 2);
        KivSketchPublic::publish(host.focusIndex, host.focusIndexChanged, i % 57);
        KivSketchPublic::publish(host.advancedPaneOpen, host.advancedPaneOpenChanged, i % 4 == 0);
        KivSketchPublic::publish(host.tempo, host.tempoChanged, 90.0 + i % 30);
        KivSketchPublic::publish(host.language, host.languageChanged, i % 12);
    }
    stop.store(true);
    render.join();
    std::printf("%ld frames\n", frames.load());
    {
        std::lock_guard lock(host.mutex);
        host.set.reset();
    }
    return frames.load() > 0 ? 0 : 1;
}
