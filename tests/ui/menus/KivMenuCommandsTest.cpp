/*
 * Checks the mapping between a menu item id and the pair of command and value it carries. `idFor`
 * packs the pair into one positive number and `decode` unpacks it, so a single menu result tells
 * both which setting to change and what to set it to. The tests cover the round trip, a table of
 * fixed ids, and ids that must decode to `None` with value 0.
 */
#include "ui/menus/KivMenuCommands.h"

#include <gtest/gtest.h>

#include <limits>

using KivMenuItemIds::decode;
using KivMenuItemIds::idFor;

TEST(KivMenuCommands, EveryCommandAndValueComesBackFromItsId)
{
    // Starts at 1 because command 0 is the pairing's "no command" row, which must not decode to a
    // command.
    for (std::int32_t c = 1; c <= KivMenuItemIds::lastCommand; ++c)
        for (std::int32_t v = 0; v <= 12; ++v)
        {
            const auto id = idFor(MenuCommand(c), v);
            const auto decoded = decode(id);
            EXPECT_EQ(std::int32_t(decoded.command), c) << "id " << id;
            EXPECT_EQ(decoded.value, v) << "id " << id;
        }
}

TEST(KivMenuCommands, KnownIds)
{
    struct Case
    {
        std::int32_t id;
        MenuCommand command;
        std::int32_t value;
    };
    // With s = command + value, an id is s * (s + 1) / 2 + value. `SetLanguage` is command 22, so
    // value 12 gives s = 34 and 595 + 12 = 607.
    const Case cases[] = {
        {325, MenuCommand::DiagnosticsItem, 0},     {253, MenuCommand::SetLanguage, 0},
        {607, MenuCommand::SetLanguage, 12},        {407, MenuCommand::SetGPUAcceleration, 1},
        {378, MenuCommand::SetGPUAcceleration, 0},  {55, MenuCommand::ToggleAlwaysOpenAdvPane, 0},
        {137, MenuCommand::SetGranularity, 1},      {353, MenuCommand::SetDarkMode, 2},
        {231, MenuCommand::SetSizeXXL, 0},          {1, MenuCommand::CopySettingsURL, 0},
        {351, MenuCommand::ReadManual, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(idFor(c.command, c.value), c.id);
        const auto decoded = decode(c.id);
        EXPECT_EQ(decoded.command, c.command) << c.id;
        EXPECT_EQ(decoded.value, c.value) << c.id;
    }
}

TEST(KivMenuCommands, IdsThatNameNoCommand)
{
    // 0: the dismissed menu; 2 = pair (0, 1) and 54 = pair (0, 9): command 0; 406 = pair (28, 0);
    // negative ids, the inert one included, and ids past the pairing's 32-bit range.
    const std::int32_t ids[] = {0,  2,  54, idFor(MenuCommand(28), 0), idFor(MenuCommand(40), 3),
                                KivMenuItemIds::inertId, -20, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max()};
    for (const auto id : ids)
    {
        const auto decoded = decode(id);
        EXPECT_EQ(decoded.command, MenuCommand::None) << id;
        EXPECT_EQ(decoded.value, 0) << id;
    }
}
