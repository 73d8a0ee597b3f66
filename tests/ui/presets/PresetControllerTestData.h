// Preset files for the controller tests: a factory file of two sections and a user file.
#pragma once

#include "PresetControllerFixture.h"

namespace PresetTestData
{
using json = nlohmann::json;

// Builds the JSON that controller tests use as factory and user files. Both documents nest
// sections and then presets under the root key QDB1, with plain parameter values keyed by the id
// as text. The Default preset takes its complete value map from defaultValues(), while the others
// list a few values or none. Each call builds a new document, so a test can change its copy
// freely.
inline const juce::String defaultUuid = KivPresetController::defaultPresetUuid;

inline nlohmann::json defaultValues()
{
    json values = json::object();
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        values[std::to_string(i)] = Ki_Parameters[i].defaultValue;
    return values;
}

inline nlohmann::json factoryDocument()
{
    // A partial preset: three ids have values and the rest are absent, unlike Default, which lists
    // every id.
    json bright = {{"name", "Bright"}, {"uuid", "f-bright"}, {"note", "shiny"},
                   {"values", {{"11", 6.0}, {"24", 3.0}, {"25", 1000.0}}}};
    json wide = {{"name", "Wide"}, {"uuid", "f-wide"}, {"values", {{"13", 300.0}, {"1", -50.0}}}};
    json stereoOnly = {{"name", "Stereo Only"}, {"uuid", "f-stereo"}, {"channels", json::array({{2, 2}})}};
    return {{"QDB1",
             {{"sections",
               json::array({{{"section", "Factory A"},
                             {"presets", json::array({{{"name", "Default"}, {"uuid", defaultUuid.toStdString()},
                                                       {"values", defaultValues()}},
                                                      bright})}},
                            {{"section", "Factory B"}, {"presets", json::array({wide, stereoOnly})}}})}}}};
}

inline std::string factoryText()
{
    return factoryDocument().dump();
}

inline std::string userText(const std::string& favorite = {})
{
    json doc = {{"OTHER", {{"keep", 1}}},
                {"QDB1",
                 {{"sections", json::array({{{"section", "User"},
                                             {"presets", json::array({{{"name", "Mine"},
                                                                       {"uuid", "u-mine"},
                                                                       {"note", "my note"},
                                                                       {"values", {{"11", -3.0}}}}})}}})}}}};
    // The default empty text leaves the key out altogether instead of storing an empty string;
    // "u-mine" would mark the one preset here as favorite.
    if (!favorite.empty())
        doc["QDB1"]["favorite"] = favorite;
    return doc.dump();
}
} // namespace PresetTestData
