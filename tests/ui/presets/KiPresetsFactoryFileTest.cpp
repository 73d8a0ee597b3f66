// The factory preset file compiled into the plug-in: its first preset is the default setting, and
// every stored value is one the parameter can take.
#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

namespace
{
KivPresetFileContents factoryContents()
{
    return KivPresetFileReader::readText(KivPresetLocations::standard().builtInFactoryText, {2, 2});
}
} // namespace

TEST(KiPresetsFactoryFile, FirstPresetIsTheDefaultSetting)
{
    const auto contents = factoryContents();
    ASSERT_TRUE(contents.complete);
    ASSERT_FALSE(contents.sections.empty());
    const auto& first = contents.sections[0].presets.at(0);
    EXPECT_EQ(first.uuid, KivPresetController::defaultPresetUuid);
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
    {
        ASSERT_TRUE(first.values[i].has_value()) << i;
        EXPECT_EQ(*first.values[i], Ki_Parameters[i].defaultValue) << Ki_Parameters[i].name;
    }
    // No favourite of its own: the default preset is the fallback favourite.
    EXPECT_FALSE(contents.favorite.has_value());
}

TEST(KiPresetsFactoryFile, EveryValueIsInRangeOnItsStepAndOffered)
{
    const auto contents = factoryContents();
    int presets = 0;
    for (const auto& section : contents.sections)
    {
        for (const auto& preset : section.presets)
        {
            ++presets;
            for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            {
                const auto value = *preset.values[i];
                const auto& record = Ki_Parameters[i];
                EXPECT_EQ(ZYL0717CoerceValue(i, value), value) << preset.name << " " << record.name;
                const auto choice = std::size_t(value);
                if (choice < record.excludedValues.size())
                {
                    EXPECT_FALSE(record.excludedValues[choice]) << preset.name << " " << record.name;
                }
            }
        }
    }
    EXPECT_GE(presets, 15);
}
