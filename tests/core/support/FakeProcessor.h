// A bare processor with 57 plain host parameters "0".."56" (range 0..1), for tests of the parts that
// only read and write parameters through the framework.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quandrel::test
{

class FakeProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numParameters = 57;

    FakeProcessor()
    {
        for (int i = 0; i < numParameters; ++i)
        {
            // Parameter 3 gets the ID "3" and the name "P3", and each parameter starts at 0.5.
            auto* p = new juce::AudioParameterFloat(juce::ParameterID{juce::String(i), 1}, "P" + juce::String(i),
                                                    juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f);
            parameters.push_back(p);
            // addParameter passes ownership to the base class, so the pointers kept in the vector
            // must not be deleted here.
            addParameter(p);
        }
    }

    // AudioParameterFloat makes getValue private, so the call goes through the base type. The
    // result is the normalised value, which equals the plain one because the range is 0 to 1. The
    // index is not checked.
    float value(int i) const { return static_cast<juce::AudioProcessorParameter*>(parameters[size_t(i)])->getValue(); }
    // Takes a normalised value and notifies the parameter's listeners, so code under test sees the
    // change as it would one from a host.
    void set(int i, float v) { parameters[size_t(i)]->setValueNotifyingHost(v); }

    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    // Non-owning; the position equals the number in the parameter's ID, and the pointers stay
    // valid as long as the processor does.
    std::vector<juce::AudioParameterFloat*> parameters;
};

} // namespace quandrel::test
