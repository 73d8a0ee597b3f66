// The LV2 entry's value reports around a processor of the tests' own: a preset and its undo reach the
// host as the values they change, reports that do not fit the host's buffer follow with the next
// block, and a value the framework's wrapper reported itself is not reported twice.
#include "plugin/Lv2HostValues.h"

#include "core/processor/ProcessorTestRig.h"
#include "ui/presets/KivPresetController.h"
#include "ui/presets/PresetControllerTestData.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using quandrel::plugin::Lv2HostValues;

/** The processor, a URID map, the reporter and the two control buffers, driven as the LV2 entry drives
    them around the framework's run. */
struct Rig
{
    Rig() : processor(ProcessorTestRig::make(folder, juce::AudioProcessor::wrapperType_LV2, PresetTestData::factoryText()))
    {
        lv2_atom_forge_init(&forge, &map);
        std::vector<std::pair<juce::AudioProcessorParameter*, LV2_URID>> parameters;
        for (auto* parameter : processor->getParameters())
            parameters.emplace_back(parameter, urid(uriOf(parameter->getParameterIndex())));
        values = std::make_unique<Lv2HostValues>(map, pluginUri, parameters);
    }

    static constexpr const char* pluginUri = "urn:test:plugin";
    static std::string uriOf(int index) { return std::string(pluginUri) + ":" + std::to_string(index); }

    LV2_URID urid(const std::string& uri)
    {
        const auto [it, added] = urids.emplace(uri, LV2_URID(urids.size() + 1));
        return it->second;
    }

    /** One block: the host's Get messages (empty text: all), the framework's own reports (index and
        value) and the output capacity in bytes; returns the reports as index and value. */
    std::vector<std::pair<int, float>> block(const std::vector<std::string>& gets = {},
                                             const std::vector<std::pair<int, float>>& frameworkSets = {},
                                             std::uint32_t capacity = sizeof(buffer))
    {
        write(input, [&] {
            for (const auto& property : gets)
            {
                lv2_atom_forge_frame_time(&forge, 0);
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object(&forge, &object, 0, urid(LV2_PATCH__Get));
                if (!property.empty())
                {
                    lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
                    lv2_atom_forge_urid(&forge, urid(property));
                }
                lv2_atom_forge_pop(&forge, &object);
            }
        });
        values->readHostMessages(*reinterpret_cast<const LV2_Atom_Sequence*>(input));
        write(buffer, [&] {
            for (const auto& [index, value] : frameworkSets)
                writeSet(index, value);
        });
        auto& out = *reinterpret_cast<LV2_Atom_Sequence*>(buffer);
        values->appendReports(out, capacity);

        std::vector<std::pair<int, float>> reports;
        LV2_ATOM_SEQUENCE_FOREACH(&out, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, urid(LV2_PATCH__property), &property, urid(LV2_PATCH__value), &value, 0);
            const auto propertyUrid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            for (int i = 0; i < int(ZYL0717ParameterCount); ++i)
                if (urid(uriOf(i)) == propertyUrid)
                    reports.emplace_back(i, reinterpret_cast<const LV2_Atom_Float*>(value)->body);
        }
        // The framework's own reports are in the buffer too; only what was added counts.
        reports.erase(reports.begin(), reports.begin() + std::ptrdiff_t(frameworkSets.size()));
        return reports;
    }

    template <typename Body>
    void write(std::uint8_t* target, Body&& body)
    {
        lv2_atom_forge_set_buffer(&forge, target, sizeof(buffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        body();
        lv2_atom_forge_pop(&forge, &sequence);
    }

    void writeSet(int index, float value)
    {
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, urid(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urid(uriOf(index)));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }

    std::map<int, float> currentValues() const
    {
        std::map<int, float> result;
        for (auto* parameter : processor->getParameters())
            result[parameter->getParameterIndex()] = parameter->getValue();
        return result;
    }

    PresetTestFolder folder;
    std::unique_ptr<juce::KivAudioProcessor> processor;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle handle, const char* uri) {
                         return static_cast<Rig*>(handle)->urid(uri);
                     }};
    LV2_Atom_Forge forge;
    std::unique_ptr<Lv2HostValues> values;
    alignas(LV2_Atom_Event) std::uint8_t input[8192];
    alignas(LV2_Atom_Event) std::uint8_t buffer[8192];
};

/** The reports of a block as a map, failing when one parameter is reported twice. */
std::map<int, float> byIndex(const std::vector<std::pair<int, float>>& reports)
{
    std::map<int, float> result;
    for (const auto& [index, value] : reports)
        EXPECT_TRUE(result.emplace(index, value).second) << "parameter " << index << " reported twice";
    return result;
}

/** The entries of after that differ from before. */
std::map<int, float> changed(const std::map<int, float>& before, const std::map<int, float>& after)
{
    std::map<int, float> result;
    for (const auto& [index, value] : after)
        if (before.at(index) != value)
            result[index] = value;
    return result;
}
} // namespace

TEST(Lv2HostValues, APresetAndItsUndoReachTheHostAsTheValuesTheyChange)
{
    Rig rig;
    EXPECT_TRUE(rig.block().empty());

    const auto before = rig.currentValues();
    ASSERT_TRUE(rig.processor->getPresetController()->SelectPresetAt(1, KivPresetController::Broadcast, true));
    const auto preset = rig.currentValues();
    ASSERT_FALSE(changed(before, preset).empty());
    EXPECT_EQ(byIndex(rig.block()), changed(before, preset));

    ASSERT_TRUE(rig.processor->getUndoManager().canUndo());
    rig.processor->getUndoManager().undo();
    EXPECT_EQ(byIndex(rig.block()), changed(preset, before));
    EXPECT_EQ(rig.currentValues(), before);

    rig.processor->getUndoManager().redo();
    EXPECT_EQ(byIndex(rig.block()), changed(before, preset));
    EXPECT_TRUE(rig.block().empty());
}

TEST(Lv2HostValues, ReportsThatDoNotFitFollowWithTheNextBlock)
{
    Rig rig;
    // Room for the sequence's header and ten reports of 72 bytes.
    const auto first = rig.block({""}, {}, 16 + 10 * 72);
    EXPECT_EQ(first.size(), 10u);
    const auto rest = rig.block();
    EXPECT_EQ(rest.size(), ZYL0717ParameterCount - 10);

    auto all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(byIndex(all), rig.currentValues());
    EXPECT_TRUE(rig.block().empty());
}

TEST(Lv2HostValues, AValueTheFrameworkReportedIsNotReportedAgain)
{
    Rig rig;
    auto* parameter = rig.processor->getParameters()[11];
    parameter->setValueNotifyingHost(0.75f);
    const auto held = parameter->getValue();
    EXPECT_TRUE(rig.block({}, {{11, held}}).empty());
    // Asked for, it is answered even though the framework reported it a block before.
    EXPECT_EQ(byIndex(rig.block({Rig::uriOf(11)})), (std::map<int, float>{{11, held}}));
}
