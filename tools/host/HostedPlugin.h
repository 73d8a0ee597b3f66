// A plug-in bundle (.vst3 or .lv2) loaded through the framework's own VST3 or LV2 hosting, as a host
// application would load it, with its parameters listed in a stable order.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace quandrel::host
{

/** One parameter of a hosted plug-in as the host sees it. */
struct HostedParameterInfo
{
    juce::AudioPluginInstance::HostedParameter* parameter = nullptr;
    /** The plug-in's own parameter ID where the format lets a host recover it; else formatId. */
    juce::String id;
    /** What the format itself calls the parameter: VST3's numeric ParamID, LV2's URI or port symbol. */
    juce::String formatId;
    /** True for parameters the format adds of its own (VST3's bypass, LV2's "enabled" port). */
    bool addedByFormat = false;
    /** True for an LV2 choice (an enumeration): the format reads its texts by its choices' names
        alone, and a number would set the default. */
    bool choiceByNameOnly = false;
};

/** The normalised value a text gives a hosted parameter, as a host reads a value typed into it: the
    own text of one of its steps, in any case, names that step (a choice, "On"); otherwise a text that
    holds a number (ValueText::leadingNumber, the reader of the plug-in's own text entry) is read by
    the plug-in through VST3, or by the format through LV2, which publishes normalised values; any
    other text is read the same way, and taken when the parameter shows the value read by that text
    (a name of a parameter that declares no steps, "EMPHASIS"). Throws std::runtime_error naming the
    text and the parameter when it names no value and holds no usable number, or when it names no
    choice of an LV2 choice (choiceByNameOnly), a number or not. */
float valueForText(const HostedParameterInfo& info, const juce::String& text);

/** A loaded plug-in instance together with the format object that must outlive it. */
class HostedPlugin
{
  public:
    enum class Format
    {
        vst3,
        lv2
    };

    ~HostedPlugin();

    /** Loads the bundle at the given path (a folder ending in .vst3 or .lv2): the plug-in the URI
        names (LV2: its URI; VST3: its name or identifier), or the first one the bundle declares.
        Throws std::runtime_error with the reason when the bundle holds no such plug-in or it fails
        to load. */
    static std::unique_ptr<HostedPlugin> load(const juce::File& bundle, double sampleRate, int blockSize,
                                              const juce::String& uri = {});

    juce::AudioPluginInstance& instance() noexcept { return *mInstance; }
    Format format() const noexcept { return mFormat; }
    juce::String formatName() const { return mFormat == Format::vst3 ? "VST3" : "LV2"; }
    const juce::PluginDescription& description() const noexcept { return mDescription; }

    /** Sets the bus layout for the given channel counts where the plug-in accepts it, then prepares
        the plug-in. Returns the input channel count the plug-in ends up with. */
    int prepare(double sampleRate, int blockSize, int inputChannels);

    /** Runs two rounds of settleFrames of silence, delivering pending messages after each, so that
        values a host has set or a state has restored reach the plug-in and come back to the host. */
    void settle();

    /** Runs the given length of silence, paced at real time or as fast as the plug-in goes, so that
        what a plug-in does over time after a change (a crossfade, an engine built on a thread of its
        own) has finished. */
    void warmUp(double seconds, bool pacedAtRealTime);

    /** Frames of silence in each round of settle(). */
    static constexpr int settleFrames = 1024;

    /** The plug-in's own parameters in natural ID order ("2" before "10"), then the parameters the
        format adds. */
    const std::vector<HostedParameterInfo>& parameters() const noexcept { return mParameters; }

    /** Finds a parameter by its ID, its format ID or its name (case-insensitive), or by the number an
        ID ends in when only a prefix without digits comes before it; nullptr if none. */
    const HostedParameterInfo* findParameter(const juce::String& key) const;

    /** Finds a parameter by the format's own ID only; nullptr if none. */
    const HostedParameterInfo* findParameterByFormatId(const juce::String& formatId) const;

    juce::MemoryBlock saveState();
    void restoreState(const juce::MemoryBlock& state);

  private:
    HostedPlugin() = default;
    void collectParameters();
    void runSilence(int frames, bool pacedAtRealTime);

    Format mFormat = Format::vst3;
    std::unique_ptr<juce::AudioPluginFormat> mPluginFormat;
    juce::PluginDescription mDescription;
    std::unique_ptr<juce::AudioPluginInstance> mInstance;
    std::vector<HostedParameterInfo> mParameters;
    double mSampleRate = 48000.0;
    int mBlockSize = 512;
    bool mPrepared = false;
};

} // namespace quandrel::host
