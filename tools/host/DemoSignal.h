// A generated stereo test signal with musical content: chords, bass, kick and hi-hat at 120 BPM.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quandrel::host
{

/** Makes a stereo signal of the given length: a C, G, A minor, F progression (one chord a second) of
    plucked saw-like chords spread across the stereo field, a bass on every beat, a kick on the beats
    and a hi-hat on the eighths. The same arguments always give the same samples; the peak is -6 dBFS.
    @param sampleRate  in Hz, greater than 0
    @param seconds     length in seconds, greater than 0 */
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds);

/** The same signal with 2 channels, or with 1: the mix of both sides at half the level. */
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds, int channels);

} // namespace quandrel::host
