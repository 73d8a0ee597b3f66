// Loading a plug-in bundle through the framework's VST3 or LV2 hosting, and the host-side view of its
// parameters and state.
#include "HostedPlugin.h"

#include "MessageLoop.h"

#include "core/parameters/ValueText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

namespace quandrel::host
{
namespace
{

[[noreturn]] void fail(const juce::String& message)
{
    throw std::runtime_error(message.toStdString());
}

/** Parameters of at most this many steps are searched for a value named by its text. */
constexpr int maxNamedSteps = 1024;

/** What of a value's text names it, as the plug-in reads its names: without the blanks and one pair of
    parentheses around it (the text of a choice that cannot be picked is "(Reserved 1)"). */
juce::String namePart(const juce::String& text)
{
    const std::string whole = text.toStdString();
    const auto body = ValueText::body(whole);
    return juce::String::fromUTF8(body.data(), (int)body.size());
}

/** The LV2 format loads the default folders (~/.lv2 and the system's) when it is made; an installed
    copy of the same plug-in would then shadow the bundle asked for, because the first bundle to name
    a URI wins. The user's folder is hidden while the format is made. */
std::unique_ptr<juce::AudioPluginFormat> makeLv2Format()
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    const auto emptyHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                               .getNonexistentChildFile("quandrel-host-home", "", false);
    ::setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (home != nullptr)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
    return format;
}

/** The URIs of the plug-ins a bundle declares in its manifest, in the order declared: subjects
    written in full (<...>) or with a prefix the manifest defines (lsp:compressor_stereo). */
juce::StringArray lv2UrisOfBundle(const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile("manifest.ttl");
    if (!manifest.existsAsFile())
        fail("no manifest.ttl in " + bundle.getFullPathName());
    const std::string text = manifest.loadFileAsString().toStdString();

    std::map<std::string, std::string> prefixes;
    static const std::regex prefixLine(R"(@prefix\s+([A-Za-z0-9_.-]*):\s*<([^>]*)>)");
    for (std::sregex_iterator it(text.begin(), text.end(), prefixLine), end; it != end; ++it)
        prefixes[(*it)[1].str()] = (*it)[2].str();

    juce::StringArray uris;
    static const std::regex pluginLine(R"((?:<([^>]+)>|([A-Za-z0-9_.-]*):([A-Za-z0-9_.~%-]+))\s+a\s+lv2:Plugin\b)");
    for (std::sregex_iterator it(text.begin(), text.end(), pluginLine), end; it != end; ++it)
    {
        const auto& match = *it;
        if (match[1].matched)
            uris.addIfNotAlreadyThere(match[1].str());
        else if (const auto prefix = prefixes.find(match[2].str()); prefix != prefixes.end())
            uris.addIfNotAlreadyThere(prefix->second + match[3].str());
    }
    if (uris.isEmpty())
        fail("manifest.ttl of " + bundle.getFullPathName() + " declares no plug-in");
    return uris;
}

} // namespace

HostedPlugin::~HostedPlugin()
{
    if (mInstance != nullptr && mPrepared)
        mInstance->releaseResources();
    mInstance.reset();
    deliverPendingMessages();
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const juce::File& bundle, double sampleRate, int blockSize,
                                               const juce::String& uri)
{
    if (!bundle.exists())
        fail("no such plug-in: " + bundle.getFullPathName());

    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->mSampleRate = sampleRate;
    plugin->mBlockSize = blockSize;
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String identifier;

    if (bundle.hasFileExtension("vst3"))
    {
        plugin->mFormat = Format::vst3;
        plugin->mPluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifier = bundle.getFullPathName();
    }
    else if (bundle.hasFileExtension("lv2"))
    {
        plugin->mFormat = Format::lv2;
        plugin->mPluginFormat = makeLv2Format();
        // The format ignores LV2_PATH, so the folder that holds the bundle is searched explicitly.
        plugin->mPluginFormat->searchPathsForPlugins(
            juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false);
        const auto declared = lv2UrisOfBundle(bundle);
        if (uri.isNotEmpty() && !declared.contains(uri))
            fail(bundle.getFullPathName() + " declares no plug-in " + uri + "; it declares " +
                 declared.joinIntoString(", "));
        identifier = uri.isNotEmpty() ? uri : declared[0];
    }
    else
    {
        fail("not a .vst3 or .lv2 bundle: " + bundle.getFullPathName());
    }

    plugin->mPluginFormat->findAllTypesForFile(found, identifier);
    if (found.isEmpty())
        fail("no plug-in found in " + bundle.getFullPathName());
    plugin->mDescription = *found.getFirst();
    if (uri.isNotEmpty() && plugin->mFormat == Format::vst3)
    {
        // A VST3 bundle may hold several classes: the one named, or with that identifier.
        const juce::PluginDescription* chosen = nullptr;
        juce::StringArray names;
        for (const auto* description : found)
        {
            names.add(description->name);
            if (description->name.equalsIgnoreCase(uri) || description->createIdentifierString() == uri)
                chosen = description;
        }
        if (chosen == nullptr)
            fail(bundle.getFullPathName() + " holds no plug-in " + uri + "; it holds " + names.joinIntoString(", "));
        plugin->mDescription = *chosen;
    }

    juce::String error;
    plugin->mInstance = plugin->mPluginFormat->createInstanceFromDescription(plugin->mDescription, sampleRate,
                                                                             blockSize, error);
    if (plugin->mInstance == nullptr)
        fail("cannot load " + bundle.getFullPathName() + ": " +
             (error.isNotEmpty() ? error : "unknown error"));

    deliverPendingMessages();
    plugin->collectParameters();
    return plugin;
}

void HostedPlugin::collectParameters()
{
    mParameters.clear();
    const auto& all = mInstance->getParameters();
    const auto* bypass = mInstance->getBypassParameter();
    const auto lv2Prefix = mDescription.fileOrIdentifier + ":";

    for (int i = 0; i < all.size(); ++i)
    {
        HostedParameterInfo info;
        info.parameter = mInstance->getHostedParameter(i);
        if (info.parameter == nullptr)
            continue;
        info.formatId = info.parameter->getParameterID();
        info.addedByFormat = all[i] == bypass;
        info.id = info.formatId;

        if (mFormat == Format::vst3 && !info.addedByFormat)
        {
            // A VST3 host sees a hash of the plug-in's ID text. The plug-in's IDs are decimal numbers,
            // so the hash of each candidate number up to the parameter count tells which one it was.
            const auto paramId = (juce::uint32)info.formatId.getLargeIntValue();
            for (int k = 0; k < all.size(); ++k)
            {
                const auto hash = (juce::uint32)juce::String(k).hashCode();
                if (hash == paramId || (hash & 0x7fffffffu) == paramId)
                {
                    info.id = juce::String(k);
                    break;
                }
            }
        }
        else if (mFormat == Format::lv2)
        {
            // LV2 names a port by its symbol ("sym:") and a parameter by its URI ("des:"), which is the
            // plug-in's URI, a colon and the plug-in's own ID.
            const auto name = info.formatId.fromFirstOccurrenceOf(":", false, false);
            if (info.formatId.startsWith("des:") && name.startsWith(lv2Prefix))
                info.id = juce::URL::removeEscapeChars(name.substring(lv2Prefix.length()));
            else if (info.formatId.startsWith("sym:"))
                info.id = name;
            // The format lists the values of an enumeration alone, and reads a text by their labels.
            info.choiceByNameOnly = !info.parameter->getAllValueStrings().isEmpty();
        }
        mParameters.push_back(info);
    }

    auto formatAdded = std::stable_partition(mParameters.begin(), mParameters.end(),
                                             [](const HostedParameterInfo& p) { return !p.addedByFormat; });
    // Natural order puts "2" before "10", whatever order the format reports them in (LV2 sorts by URI).
    std::stable_sort(mParameters.begin(), formatAdded,
                     [](const auto& a, const auto& b) { return a.id.compareNatural(b.id) < 0; });
}

const HostedParameterInfo* HostedPlugin::findParameter(const juce::String& key) const
{
    for (const auto& p : mParameters)
        if (p.id == key)
            return &p;
    for (const auto& p : mParameters)
        if (p.formatId == key)
            return &p;
    for (const auto& p : mParameters)
        if (p.parameter->getName(1024).equalsIgnoreCase(key))
            return &p;
    // A bare number also finds an ID that puts a letter prefix and a zero-padded number after it ("5"
    // finds LV2's "p05": LV2 names cannot start with a digit).
    if (key.isNotEmpty() && key.containsOnly("0123456789"))
        for (const auto& p : mParameters)
        {
            const auto digits = p.id.substring(p.id.indexOfAnyOf("0123456789"));
            if (!p.addedByFormat && digits.isNotEmpty() && digits.containsOnly("0123456789") &&
                digits.trimCharactersAtStart("0") == key.trimCharactersAtStart("0"))
                return &p;
        }
    return nullptr;
}

float valueForText(const HostedParameterInfo& info, const juce::String& text)
{
    auto& parameter = *info.parameter;
    // A choice is named by its own text in any case, before any number in it ("6L6 Lo", "12AX7"), as
    // the plug-in reads its choices; the texts are the format's, which LV2 hosts read by exact label
    // alone.
    const int steps = parameter.getNumSteps();
    if (steps >= 2 && steps <= maxNamedSteps && steps != juce::AudioProcessor::getDefaultNumParameterSteps())
        for (int k = 0; k < steps; ++k)
        {
            const float value = float(k) / float(steps - 1);
            if (parameter.getText(value, 1024).trim().equalsIgnoreCase(text.trim()))
                return value;
        }
    // Through LV2 a number on a choice would set its default: a choice takes its names alone there.
    if (info.choiceByNameOnly)
        fail("the text \"" + text + "\" for parameter " + info.id + " (" + parameter.getName(1024) +
             ") names none of its choices; through LV2 a choice is set by its name, such as \"" +
             parameter.getText(parameter.getValue(), 1024).trim() + "\"");
    const std::string whole = text.toStdString();
    if (ValueText::leadingNumber(ValueText::body(whole)))
        return parameter.getValueForText(text);
    // A text without a number may still name a value that the plug-in shows by name without declaring
    // steps ("EMPHASIS"), so the plug-in's own reader is asked. Its answer alone cannot say whether it
    // read the text: a plug-in that cannot read it answers with the value in force (Quandrel's parameters
    // do), or the format answers for it (0 for "abc"). The answer is taken when the parameter shows that
    // value by the same text, compared as the plug-in compares its names. Through LV2 the format reads
    // numbers alone, and a parameter without an enumeration shows every value as a number there.
    const auto wanted = namePart(text);
    const float answer = parameter.getValueForText(text);
    if (wanted.isNotEmpty() && answer >= 0.0f && answer <= 1.0f &&
        namePart(parameter.getText(answer, 1024)).equalsIgnoreCase(wanted))
        return answer;
    fail("the text \"" + text + "\" for parameter " + info.id + " (" + parameter.getName(1024) +
         ") holds no number and names none of its values");
}

const HostedParameterInfo* HostedPlugin::findParameterByFormatId(const juce::String& formatId) const
{
    for (const auto& p : mParameters)
        if (p.formatId == formatId)
            return &p;
    return nullptr;
}

int HostedPlugin::prepare(double sampleRate, int blockSize, int inputChannels)
{
    if (mPrepared)
        mInstance->releaseResources();
    mSampleRate = sampleRate;
    mBlockSize = blockSize;

    auto layout = mInstance->getBusesLayout();
    if (!layout.inputBuses.isEmpty() && inputChannels > 0 &&
        layout.inputBuses.getReference(0).size() != inputChannels)
    {
        auto wanted = layout;
        wanted.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(inputChannels);
        if (mInstance->checkBusesLayoutSupported(wanted))
            mInstance->setBusesLayout(wanted);
    }

    mInstance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    mInstance->prepareToPlay(sampleRate, blockSize);
    mPrepared = true;
    deliverPendingMessages();
    return mInstance->getMainBusNumInputChannels();
}

void HostedPlugin::settle()
{
    // Two rounds: the first carries the host's changes into the plug-in, the second carries what the
    // plug-in reports back. Each round is the same length of audio whatever the block size, so that a
    // render starts from the same state in blocks of any size.
    for (int round = 0; round < 2; ++round)
    {
        runSilence(settleFrames, false);
        deliverPendingMessages();
    }
}

void HostedPlugin::warmUp(double seconds, bool pacedAtRealTime)
{
    runSilence((int)std::lround(seconds * mSampleRate), pacedAtRealTime);
    deliverPendingMessages();
}

void HostedPlugin::runSilence(int frames, bool pacedAtRealTime)
{
    if (!mPrepared)
        prepare(mSampleRate, mBlockSize, 0);

    const int channels =
        std::max(mInstance->getTotalNumInputChannels(), mInstance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> silence(std::max(channels, 1), mBlockSize);
    juce::MidiBuffer midi;
    const auto started = std::chrono::steady_clock::now();
    for (int done = 0; done < frames;)
    {
        const int n = std::min(mBlockSize, frames - done);
        juce::AudioBuffer<float> block(silence.getArrayOfWritePointers(), silence.getNumChannels(), n);
        block.clear();
        midi.clear();
        mInstance->processBlock(block, midi);
        done += n;
        if (pacedAtRealTime)
        {
            deliverPendingMessages();
            std::this_thread::sleep_until(started + std::chrono::duration<double>(done / mSampleRate));
        }
    }
}

juce::MemoryBlock HostedPlugin::saveState()
{
    juce::MemoryBlock state;
    mInstance->getStateInformation(state);
    return state;
}

void HostedPlugin::restoreState(const juce::MemoryBlock& state)
{
    mInstance->setStateInformation(state.getData(), (int)state.getSize());
    deliverPendingMessages();
}

} // namespace quandrel::host
