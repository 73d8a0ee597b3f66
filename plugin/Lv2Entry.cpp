// The LV2 entry points. The framework's LV2 wrapper is compiled with its two descriptor functions
// renamed (plugin/CMakeLists.txt); the ones exported here hand every call to them and add what the
// wrapper leaves out: activate resets the plug-in as a host's reset does, patch:Get is answered and the
// host hears of every value it did not set itself (Lv2HostValues), and the bundle's manifest lists no
// preset without a name. See plugin/README.md.
#include "plugin/Lv2HostValues.h"
#include "plugin/PluginEntry.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* quandrelFrameworkLv2Descriptor(std::uint32_t index);
extern "C" const LV2UI_Descriptor* quandrelFrameworkLv2UiDescriptor(std::uint32_t index);

namespace quandrel::plugin
{
namespace
{
// The framework's private extension through which its build step writes the bundle's Turtle files.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
struct TurtleRecall
{
    int (*doRecall)(const char* libraryPath);
};

const LV2_Descriptor& framework()
{
    static const LV2_Descriptor* const descriptor = quandrelFrameworkLv2Descriptor(0);
    return *descriptor;
}

/** One plug-in instance: the framework's, with the processor it made and what this layer adds. */
struct Instance
{
    LV2_Handle framework = nullptr;
    juce::AudioProcessor* processor = nullptr;
    std::unique_ptr<Lv2HostValues> hostValues;
    // The framework numbers its ports: audio inputs, audio outputs, then the control input and output.
    std::uint32_t controlInPort = 0;
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* controlOut = nullptr;
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/** The URID of each parameter in index order, named as the framework's wrapper names it in the
    bundle's Turtle files and its patch messages: the plug-in URI, ":" and the parameter's ID. */
std::vector<std::pair<juce::AudioProcessorParameter*, LV2_URID>> parameterUrids(juce::AudioProcessor& processor,
                                                                             const LV2_URID_Map& map)
{
    std::vector<std::pair<juce::AudioProcessorParameter*, LV2_URID>> result;
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        const auto id = withId != nullptr ? withId->getParameterID() : juce::String(parameter->getParameterIndex());
        const auto uri = juce::String(JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars(id, true);
        result.emplace_back(parameter, map.map(map.handle, uri.toRawUTF8()));
    }
    return result;
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    forgetProcessorCreatedOnThisThread();
    const auto handle = framework().instantiate(&framework(), sampleRate, bundlePath, features);
    if (handle == nullptr)
        return nullptr;
    auto* processor = processorCreatedOnThisThread();
    if (processor == nullptr || map == nullptr)
    {
        framework().cleanup(handle);
        return nullptr;
    }
    auto instance = std::make_unique<Instance>();
    instance->framework = handle;
    instance->processor = processor;
    instance->hostValues = std::make_unique<Lv2HostValues>(*map, JucePlugin_LV2URI, parameterUrids(*processor, *map));
    instance->controlInPort =
        std::uint32_t(processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
    return instance.release();
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data)
{
    auto& instance = instanceOf(handle);
    if (port == instance.controlInPort)
        instance.controlIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == instance.controlInPort + 1)
        instance.controlOut = static_cast<LV2_Atom_Sequence*>(data);
    framework().connect_port(instance.framework, port, data);
}

void activate(LV2_Handle handle)
{
    auto& instance = instanceOf(handle);
    framework().activate(instance.framework);
    // The wrapper prepares the processor once, at instantiation; an instance activated again would
    // otherwise start with the audio it held when it was deactivated.
    instance.processor->reset();
}

void run(LV2_Handle handle, std::uint32_t frames)
{
    auto& instance = instanceOf(handle);
    if (instance.controlIn != nullptr)
        instance.hostValues->readHostMessages(*instance.controlIn);
    // The host gives the output's capacity in its size; the framework's run replaces it with what it
    // wrote.
    const auto capacity = instance.controlOut != nullptr ? instance.controlOut->atom.size : 0;
    framework().run(instance.framework, frames);
    if (instance.controlOut != nullptr)
        instance.hostValues->appendReports(*instance.controlOut, capacity);
}

void deactivate(LV2_Handle handle)
{
    framework().deactivate(instanceOf(handle).framework);
}

void cleanup(LV2_Handle handle)
{
    std::unique_ptr<Instance> instance(&instanceOf(handle));
    framework().cleanup(instance->framework);
}

const LV2_State_Interface& frameworkState()
{
    static const auto* const state = static_cast<const LV2_State_Interface*>(framework().extension_data(LV2_STATE__interface));
    return *state;
}

const LV2_State_Interface stateInterface{
    [](LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t flags,
       const LV2_Feature* const* features) {
        return frameworkState().save(instanceOf(handle).framework, store, state, flags, features);
    },
    [](LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, std::uint32_t flags,
       const LV2_Feature* const* features) {
        return frameworkState().restore(instanceOf(handle).framework, retrieve, state, flags, features);
    }};

/** The manifest without the presets whose label is empty. The framework lists every program of the
    processor as a preset; the processor's one program has no name, and hosts would list it as a
    blank entry that does nothing. The framework writes one preset per paragraph. */
std::string withoutUnnamedPresets(const std::string& manifest)
{
    std::string result;
    std::size_t start = 0;
    while (start < manifest.size())
    {
        auto end = manifest.find("\n\n", start);
        end = end == std::string::npos ? manifest.size() : end + 2;
        const auto paragraph = manifest.substr(start, end - start);
        const bool unnamedPreset = paragraph.find("a pset:Preset") != std::string::npos &&
                                   paragraph.find("rdfs:label \"\"") != std::string::npos;
        if (!unnamedPreset)
            result += paragraph;
        start = end;
    }
    return result;
}

const TurtleRecall turtleRecall{[](const char* libraryPath) {
    const auto* recall = static_cast<const TurtleRecall*>(framework().extension_data(turtleRecallUri));
    if (recall == nullptr)
        return 1;
    if (const int result = recall->doRecall(libraryPath); result != 0)
        return result;
    auto manifest = juce::File::getCurrentWorkingDirectory()
                        .getChildFile(juce::String::fromUTF8(libraryPath))
                        .getSiblingFile("manifest.ttl");
    const auto text = manifest.loadFileAsString().toStdString();
    return manifest.replaceWithText(juce::String::fromUTF8(withoutUnnamedPresets(text).c_str())) ? 0 : 1;
}};

const void* extensionData(const char* uri)
{
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    if (std::strcmp(uri, turtleRecallUri) == 0)
        return &turtleRecall;
    // The framework offers nothing else; an interface that took its own handle could not be passed on.
    return nullptr;
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    // The framework's editor reaches its instance through instance-access, which the host fills with
    // the handle of this layer: it gets the framework's own instead.
    std::vector<const LV2_Feature*> own;
    LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, nullptr};
    for (auto* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
        {
            instanceAccess.data = instanceOf((*feature)->data).framework;
            own.push_back(&instanceAccess);
        }
        else
        {
            own.push_back(*feature);
        }
    }
    own.push_back(nullptr);
    const auto& ui = *quandrelFrameworkLv2UiDescriptor(0);
    return ui.instantiate(&ui, pluginUri, bundlePath, write, controller, widget, own.data());
}

} // namespace
} // namespace quandrel::plugin

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    using namespace quandrel::plugin;
    static const LV2_Descriptor descriptor{framework().URI, instantiate, connectPort, activate, run,
                                           deactivate,      cleanup,     extensionData};
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    static const LV2UI_Descriptor descriptor = [] {
        auto own = *quandrelFrameworkLv2UiDescriptor(0);
        own.instantiate = quandrel::plugin::instantiateUi;
        return own;
    }();
    return index == 0 ? &descriptor : nullptr;
}
