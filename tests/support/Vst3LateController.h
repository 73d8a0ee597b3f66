// A second edit controller on a hosted VST3 instance, for tests that play the host's user-interface
// thread: it tells the plug-in parameter values the way a host tells its edit controller the values it
// shows, at the moments the test chooses (late ones included).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quandrel::test
{

class Vst3LateController
{
  public:
    /** Makes the edit controller class of the instance's component from the built bundle's factory and
        connects it to the component, as a host connects its own; ok() says whether that worked. The
        instance must come from loadBundle(Kind::vst3) and outlive this. */
    explicit Vst3LateController(juce::AudioPluginInstance& instance);
    ~Vst3LateController();
    Vst3LateController(const Vst3LateController&) = delete;
    Vst3LateController& operator=(const Vst3LateController&) = delete;

    bool ok() const noexcept;

    /** IEditController::setParamNormalized of parameter index (0..56) with a normalised value. The
        framework's wrapper passes a value that differs from the one this controller holds on to the
        processor whenever the host's transport is not playing. */
    void setParamNormalized(int index, double value);

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace quandrel::test
