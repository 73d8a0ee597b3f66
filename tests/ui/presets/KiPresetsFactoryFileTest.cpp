// The factory preset file compiled into the plug-in: its first preset is the default setting, and
// every stored value is one the parameter can take.
#include "ui/presets/KivPresetController.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Parses the built-in text afresh on each call and returns the result by value, so the tests share
// no state and each must hold the contents for as long as it refers into them.
KivPresetFileContents factoryContents()
{
    return KivPresetFileReader::readText(KivPresetLocations::standard().builtInFactoryText, {2, 2});
}
} // namespace

// The order of the checks matters: the two ASSERTs stop the test before sections[0] is read, and
// at(0) throws on an empty section, which the test framework reports as a failure.
TEST(KiPresetsFactoryFile, FirstPresetIsTheDefaultSetting)
{
    const auto contents = factoryContents();
    ASSERT_TRUE(contents.complete);
    ASSERT_FALSE(contents.sections.empty());
    const auto& first = contents.sections[0].presets.at(0);
    EXPECT_EQ(first.uuid, KivPresetController::defaultPresetUuid);
    for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
    {
        // The value is an optional, so its presence is asserted before it is dereferenced below. A
        // default preset that left one parameter out would fail here with that parameter's index.
        ASSERT_TRUE(first.values[i].has_value()) << i;
        // The comparison is exact, so a parameter's default and the first preset's stored value
        // have to be changed together.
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
                // Coercing must give back the identical number. A value outside the range would
                // come back clamped and one between two steps would come back snapped, so either
                // differs from what was stored.
                EXPECT_EQ(ZYL0717CoerceValue(i, value), value) << preset.name << " " << record.name;
                const auto choice = std::size_t(value);
                // The exclusion list is indexed by the value itself and may be shorter than the
                // range. With a list of three entries, a value of 2 is looked up and a value of 5
                // is not, because nothing marks it as excluded.
                if (choice < record.excludedValues.size())
                {
                    EXPECT_FALSE(record.excludedValues[choice]) << preset.name << " " << record.name;
                }
            }
        }
    }
    // Without a lower bound the test would pass on a text that gave no sections, since the loops
    // above would then check nothing.
    EXPECT_GE(presets, 15);
}

// Users' favourites and saved states name factory presets by uuid: a preset that is retuned or
// renamed keeps its uuid and its place.
TEST(KiPresetsFactoryFile, PresetsKeepTheirUuidsInOrder)
{
    // A new factory preset has to be added here at the same place as in the factory text. Changing
    // or reordering existing entries would break what users have stored.
    const std::vector<std::string> expected {
        "25e8cf5b-5cb3-40b1-bc75-ab7674308593",
        "d53023a2-6559-4289-8e57-fcbb4814f98e",
        "0ee62e31-ba7e-4cfc-912d-a17ae2043a2c",
        "7bd5406e-28b1-4193-9e15-12092fab0b33",
        "34f11bd1-3b6a-41a9-a95c-c8c5eeed1ab2",
        "a7f7d129-0959-4682-83ed-94c65bdee473",
        "22b2e07d-63a8-4537-8fdb-fbd61b45f48a",
        "44ed4f69-ace1-4c95-8099-d9de93e87724",
        "ecd31ee3-dbff-4d7e-a9c9-2bcbeaca83e1",
        "f0b3d345-ff1a-4246-a006-c0a490479f7d",
        "d0efa7fc-61bc-4ef2-93b7-f0e168cfe9ac",
        "0c4321ab-7386-48fd-ae67-fcd49106900d",
        "fe87e2fd-3861-4ed7-8ff7-33b792982295",
        "1e73f6c0-7bc8-401b-8ffa-247a5c3b7bb1",
        "34f3b3d4-b53b-43df-bf5c-c01961b207c3",
        "cc3c0b9e-d9d1-41e6-8727-f20c90a50469",
        "5e41ec9a-19cd-47f6-bd3b-b5a08b302e1f",
        "d15835cd-ff5c-416d-b5f6-0ad879936245",
        "a54fea4f-d7d4-47e5-9043-af577c69ddbe",
        "47421142-5e18-4192-b266-0688ae96abc2",
        "e9f27653-d5b4-43cc-89ae-8d5a0bf18a27",
        "e038ae4d-b793-42f3-8540-16163b44d8ee",
        "06fbd212-5f48-433f-a101-55d08abdc2d5",
    };
    std::vector<std::string> uuids;
    // The loop's range is a member of a temporary. Binding it to the range reference keeps the
    // whole returned object alive until the loop ends.
    for (const auto& section : factoryContents().sections)
        for (const auto& preset : section.presets)
            uuids.push_back(preset.uuid.toStdString());
    // Compares count and order in one step. The sections are flattened first, so moving the last
    // preset of one section to the start of the next does not show here.
    EXPECT_EQ(uuids, expected);
}
