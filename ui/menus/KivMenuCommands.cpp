// Decoding menu item ids into commands and values.
#include "ui/menus/KivMenuCommands.h"

#include <cmath>
#include <limits>

namespace KivMenuItemIds
{

Decoded decode(std::int32_t id) noexcept
{
    // A negative id would take the square root of a negative number, and the NaN would then be
    // converted to an integer; 8 * id + 1 must stay inside 32 bits.
    if (id <= 0 || id > (std::numeric_limits<std::int32_t>::max() - 1) / 8)
        return {};
    const auto n = std::int32_t(std::floor((std::sqrt(float(8 * id + 1)) - 1.0f) * 0.5f));
    const auto t = n * (n + 1) / 2;
    const auto value = id - t;
    const auto command = n - value;
    if (command <= 0 || command > lastCommand)
        return {};
    return {MenuCommand(command), value};
}

} // namespace KivMenuItemIds
