// The demo signal: additive saw chords with exponential decays, a sine bass, a pitch-swept sine kick and
// a differentiated-noise hi-hat, mixed and normalised to a fixed peak.
#include "DemoSignal.h"

#include <array>
#include <cmath>

namespace quandrel::host
{
namespace
{

constexpr double beatSeconds = 0.5;  // 120 BPM
constexpr double chordSeconds = 1.0; // two beats a chord
constexpr double peakGain = 0.5;     // -6 dBFS

double midiToHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Chord
{
    std::array<int, 3> notes;
    int bass;
};

// C, G (first inversion), A minor, F (second inversion): close voicings around middle C.
constexpr std::array<Chord, 4> progression{
    {{{60, 64, 67}, 36}, {{59, 62, 67}, 43}, {{57, 60, 64}, 45}, {{57, 60, 65}, 41}}};

/** A band-limited saw-like tone: the first harmonics at 1/n amplitude, those below Nyquist only. */
double sawTone(double hz, double t, double nyquistHz)
{
    double sum = 0.0;
    for (int n = 1; n <= 8 && n * hz < nyquistHz; ++n)
        sum += std::sin(juce::MathConstants<double>::twoPi * n * hz * t) / n;
    return sum;
}

double pluckEnvelope(double t, double attackSeconds, double decaySeconds)
{
    if (t < 0.0)
        return 0.0;
    const double attack = t < attackSeconds ? t / attackSeconds : 1.0;
    return attack * std::exp(-t / decaySeconds);
}

} // namespace

juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds)
{
    const int frames = std::max(1, (int)std::lround(sampleRate * seconds));
    juce::AudioBuffer<float> out(2, frames);
    out.clear();

    const double nyquistHz = sampleRate * 0.5;
    juce::Random noise(0x51);
    double hatState = 0.0;
    double kickPhase = 0.0;

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const int chordIndex = (int)(t / chordSeconds);
        const auto& chord = progression[(size_t)chordIndex % progression.size()];
        const double tChord = t - chordIndex * chordSeconds;
        const double tBeat = std::fmod(t, beatSeconds);
        const double tEighth = std::fmod(t, beatSeconds * 0.5);

        // Chord notes spread left, centre, right; the right channel is detuned a little for width.
        double left = 0.0, right = 0.0;
        const double chordEnv = pluckEnvelope(tChord, 0.005, 0.6);
        for (size_t n = 0; n < chord.notes.size(); ++n)
        {
            const double hz = midiToHz(chord.notes[n]);
            const double pan = 0.5 * (double)n; // 0, 0.5, 1
            left += (1.0 - pan * 0.7) * sawTone(hz, t, nyquistHz) * chordEnv;
            right += (0.3 + pan * 0.7) * sawTone(hz * 1.002, t, nyquistHz) * chordEnv;
        }

        const double bassHz = midiToHz(chord.bass);
        const double bassEnv = pluckEnvelope(tBeat, 0.004, 0.4);
        const double bass = (std::sin(juce::MathConstants<double>::twoPi * bassHz * t) +
                             0.3 * std::sin(juce::MathConstants<double>::twoPi * 2.0 * bassHz * t)) *
                            bassEnv;

        // Kick: a sine sweeping from 110 Hz down to 45 Hz, restarted on every beat.
        if (tBeat < 1.0 / sampleRate)
            kickPhase = 0.0;
        const double kickHz = 45.0 + 65.0 * std::exp(-tBeat / 0.03);
        kickPhase += juce::MathConstants<double>::twoPi * kickHz / sampleRate;
        const double kick = std::sin(kickPhase) * std::exp(-tBeat / 0.15);

        // Hi-hat: differentiated white noise, off-beats louder, panned right.
        const double white = noise.nextDouble() * 2.0 - 1.0;
        const double bright = white - hatState;
        hatState = white;
        const bool offBeat = tBeat >= beatSeconds * 0.5;
        const double hat = bright * std::exp(-tEighth / 0.03) * (offBeat ? 0.35 : 0.2);

        left += 0.8 * bass + 0.9 * kick + 0.4 * hat;
        right += 0.8 * bass + 0.9 * kick + 1.0 * hat;
        out.setSample(0, i, (float)left);
        out.setSample(1, i, (float)right);
    }

    // Short fades at both ends, so that the signal starts and stops without a click.
    const int fade = std::min(frames / 2, (int)(0.01 * sampleRate));
    for (int ch = 0; ch < 2; ++ch)
    {
        out.applyGainRamp(ch, 0, fade, 0.0f, 1.0f);
        out.applyGainRamp(ch, frames - fade, fade, 1.0f, 0.0f);
    }

    const float peak = out.getMagnitude(0, frames);
    if (peak > 0.0f)
        out.applyGain((float)peakGain / peak);
    return out;
}

juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds, int channels)
{
    auto audio = makeDemoSignal(sampleRate, seconds);
    if (channels == 1)
    {
        audio.addFrom(0, 0, audio, 1, 0, audio.getNumSamples());
        audio.applyGain(0.5f);
        audio.setSize(1, audio.getNumSamples(), true);
    }
    return audio;
}

} // namespace quandrel::host
