// The factory presets as stored (raw values by parameter number, read from the bundled preset file)
// and the every-section setting: the settings tests of the whole chain walk.
#pragma once

#include "EngineHostRig.h"

#include "resources/QuandrelResources.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace EngineHostRig
{
struct NamedSetting
{
    std::string name;
    std::array<float, ZYL0717ParameterCount> values;
};

/** The 23 factory presets in file order, then "every section". */
inline std::vector<NamedSetting> factorySettings()
{
    std::vector<NamedSetting> result;
    const auto json = juce::JSON::parse(juce::String(QuandrelResources::kiPresetsJson().toString()));
    const auto& root = json.getDynamicObject()->getProperties().begin()->value;
    for (const auto& bank : *root.getProperty("sections", {}).getArray())
        for (const auto& preset : *bank.getProperty("presets", {}).getArray())
        {
            NamedSetting setting{preset.getProperty("name", {}).toString().toStdString(), defaults()};
            for (const auto& value : preset.getProperty("values", {}).getDynamicObject()->getProperties())
            {
                const int id = value.name.toString().getIntValue();
                if (id >= 0 && id < int(ZYL0717ParameterCount))
                    setting.values[std::size_t(id)] = float(double(value.value));
            }
            result.push_back(setting);
        }
    result.push_back({"every section", everySection()});
    return result;
}
} // namespace EngineHostRig
