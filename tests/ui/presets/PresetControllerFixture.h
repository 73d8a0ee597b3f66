// A small processor with 57 plain normalised parameters that hosts a preset controller the way the
// plug-in's processor does, a factory file for tests, and a log of the controller's signals.
#pragma once

#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

#include <memory>

// Lets tests run a preset controller without the plug-in: a silent AudioProcessor acts as its
// Host, a recorder turns its signals into text, and a rig joins the two. The rig's constructor
// connects the signals before it parses the preset files, so both receivers are in place for the
// first parse. The uuid signal writes lastPresetRecorded, which the Host interface hands back to
// the controller. Tests move parameters with setPlain() and read them back in plain units with
// plainValue().
class PresetTestProcessor : public juce::AudioProcessor,
                            public KivPresetController::Host,
                            public KivSignals::Trackable
{
public:
    // The counts become one input and one output bus, both enabled: 1 gives mono and 2 gives
    // stereo. No parameters exist yet; addParameters() is a separate step so that the rig can run
    // it before or after the controller is built.
    explicit PresetTestProcessor(int inputs = 2, int outputs = 2)
        : AudioProcessor(BusesProperties()
                             .withInput("Input", juce::AudioChannelSet::canonicalChannelSet(inputs), true)
                             .withOutput("Output", juce::AudioChannelSet::canonicalChannelSet(outputs), true))
    {
        locks.fill(false);
    }

    // Call this once. The ids are added in ascending order to an empty list, so a parameter's
    // index equals its id, which plainValue() and setPlain() rely on. The processor takes
    // ownership of the raw pointers.
    void addParameters()
    {
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            addParameter(new juce::AudioParameterFloat(juce::ParameterID{juce::String(i), 1}, juce::String(i),
                                                       juce::NormalisableRange<float>(0.0f, 1.0f),
                                                       normalised(i, Ki_Parameters[i].defaultValue)));
    }

    // Converts a plain value to the 0 to 1 scale by the law of that id. The parameters have a 0 to
    // 1 range themselves, so this result is stored without further scaling.
    static float normalised(std::uint32_t id, float plain) { return ZYL0717ParameterFloatValueToPercentage(id, plain); }
    float plainValue(std::uint32_t id) { return ZYL0717PercentageToParameterFloatValue(id, getParameters()[int(id)]->getValue()); }
    // Goes through the notifying setter, so parameter listeners hear of the change as they would
    // of a host or user edit. The parameters must have been added first.
    void setPlain(std::uint32_t id, float plain) { getParameters()[int(id)]->setValueNotifyingHost(normalised(id, plain)); }

    void setLastPresetRecorded(const juce::String& uuid) { lastPresetRecorded = uuid; }

    // KivPresetController::Host
    juce::AudioProcessor& getPresetProcessor() override { return *this; }
    juce::String getLastPresetRecorded() const override { return lastPresetRecorded; }
    std::array<bool, ZYL0717ParameterCount> getParameterLockStates() const override { return locks; }

    // juce::AudioProcessor
    const juce::String getName() const override { return "test"; }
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

    // Written by the rig's connection to OnPresetUUIDChanged; empty until that signal first
    // arrives or a test sets it.
    juce::String lastPresetRecorded;
    // Public so that a test can set a lock directly, by parameter id. The controller gets a copy,
    // so it sees a change only when it asks again.
    std::array<bool, ZYL0717ParameterCount> locks{};
};

/** Records every signal of a controller as short texts, in emission order. */
class PresetSignalLog : public KivSignals::Trackable
{
public:
    // Each ArgPlaceholder<n> passes the signal's nth argument, counted from 1, to the slot. The
    // favorite and reloaded slots take no arguments, so they are bound without one.
    void attach(KivPresetController& c)
    {
        c.OnFavoriteChanged.connectWithArgs(&PresetSignalLog::favorite, this);
        c.OnDirtyChanged.connectWithArgs(&PresetSignalLog::dirty, this, ArgPlaceholder<1>());
        c.OnPresetNameChanged.connectWithArgs(&PresetSignalLog::name, this, ArgPlaceholder<1>(), ArgPlaceholder<2>());
        c.OnPresetUUIDChanged.connectWithArgs(&PresetSignalLog::uuid, this, ArgPlaceholder<1>());
        c.OnPresetChangeStart.connectWithArgs(&PresetSignalLog::start, this, ArgPlaceholder<1>());
        c.OnSelectionChanged.connectWithArgs(&PresetSignalLog::selection, this, ArgPlaceholder<1>());
        c.OnSectionOpened.connectWithArgs(&PresetSignalLog::opened, this, ArgPlaceholder<1>());
        c.OnPresetChangeEnd.connectWithArgs(&PresetSignalLog::end, this, ArgPlaceholder<1>());
        c.OnPresetsReloaded.connectWithArgs(&PresetSignalLog::reloaded, this);
    }
    // Returns the events since the last call, joined by spaces, and clears them, so a test can
    // call it once to drop setup noise and again to see one action alone. Without events the text
    // is empty.
    juce::String take()
    {
        auto text = events.joinIntoString(" ");
        events.clear();
        return text;
    }

    juce::StringArray events;

private:
    void favorite() { events.add("favorite"); }
    void dirty(bool d) { events.add(d ? "dirty" : "clean"); }
    // A name that does not come from a selection is marked: "Mine" with false is logged as
    // "name:Mine(edit)", with true as "name:Mine".
    void name(const juce::String& n, bool fromSelection) { events.add("name:" + n + (fromSelection ? "" : "(edit)")); }
    void uuid(const juce::String& u) { events.add("uuid:" + u); }
    void start(juce::String u) { events.add("start:" + u); }
    void selection(unsigned i) { events.add("select:" + juce::String(i)); }
    void opened(unsigned i) { events.add("open:" + juce::String(i)); }
    void end(juce::String u) { events.add("end:" + u); }
    void reloaded() { events.add("reloaded"); }
};

/** A processor with a controller wired as the plug-in wires it, over a scratch home folder (or the
    home folder given, which several rigs then share) and a factory file given as text. */
struct PresetControllerRig
{
    explicit PresetControllerRig(const std::string& factoryText, int inputs = 2, int outputs = 2,
                                 bool parametersFirst = true, const juce::File& sharedHome = {})
        : processor(inputs, outputs)
    {
        KivPresetLocations locations;
        // A default File means no home was given, so the home lies in this rig's scratch folder
        // and is deleted with it. A shared home that belongs to another rig vanishes with that
        // rig, which must therefore live longer.
        home = sharedHome == juce::File() ? folder.file("home") : sharedHome;
        locations.homeFolder = home;
        locations.builtInFactoryText = factoryText;
        if (parametersFirst)
            processor.addParameters();
        controller = std::make_shared<KivPresetController>(processor, locations);
        controller->OnPresetUUIDChanged.connectWithArgs(&PresetTestProcessor::setLastPresetRecorded, &processor,
                                                        ArgPlaceholder<1>());
        log.attach(*controller);
        controller->mPresetFiles = KivPresetController::standardPresetFiles();
        controller->ReparseCurrentFiles();
        // In this order the controller is built and parses its files while the processor still has
        // no parameters.
        if (!parametersFirst)
            processor.addParameters();
    }

    juce::File userFile() const { return home.getChildFile("Music/Vantrelle/ZylUserPresets.json"); }
    // Only writes the file; ReparseCurrentFiles() has to follow before the controller works with
    // the new content.
    void writeUserFile(const std::string& text) const { PresetTestFolder::write(userFile(), text); }

    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& p : controller->mPresets)
            out.add(p.name);
        return out;
    }

    // Returns the first match when names repeat, and nullopt when there is none. The index is a
    // position in mPresets, the same order names() uses.
    std::optional<unsigned> indexOf(const juce::String& name) const
    {
        for (std::size_t i = 0; i < controller->mPresets.size(); ++i)
            if (controller->mPresets[i].name == name)
                return unsigned(i);
        return std::nullopt;
    }

    KivPresetController::Values currentPlainValues()
    {
        KivPresetController::Values values{};
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            values[i] = processor.plainValue(i);
        return values;
    }

    // Members are destroyed in reverse order: the rig releases the controller first, while the log
    // and the processor it refers to still exist, and the folder is deleted last.
    PresetTestFolder folder;
    juce::File home;
    PresetTestProcessor processor;
    PresetSignalLog log;
    std::shared_ptr<KivPresetController> controller;
};
