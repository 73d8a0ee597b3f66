#include "ui/editor/KivSettingURL.h"

#include "core/manager/KivParameterManager.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/state/KivPluginState.h"
#include "ui/menus/KivWebAddresses.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace juce::KivSettingURL
{

String valueText(float value)
{
    // std::to_chars in general format with six digits is "%g" without the C locale's say over the
    // decimal point (a host running under a comma locale must still write 0.5).
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
    return String(buffer, size_t(result.ptr - buffer));
}

String write(const std::array<float, ZYL0717ParameterCount>& values)
{
    String query = "?";
    for (std::size_t i = 1; i < ZYL0717ParameterCount; ++i)
    {
        const auto& record = Ki_Parameters[i];
        // A parameter whose controlling parameter is on is implied by it and left out.
        if (record.urlCondition.set && record.urlCondition.parameter < ZYL0717ParameterCount &&
            values[record.urlCondition.parameter] > 0.0f)
            continue;
        if (values[i] == record.defaultValue)
            continue;
        query << (record.shortIds.empty() ? "" : record.shortIds.front()) << "=" << valueText(values[i]) << "&";
    }
    String result = String(ProductPageAddress) + "/" + KivPluginState::currentVersion;
    if (query.length() >= 2)
        result << query.dropLastCharacters(1);
    return result;
}

namespace
{

/** A decimal number at the start of text: sign, digits, point and exponent; reading stops at the first
    other character; no number gives 0, a number past the float range gives an infinity. */
float leadingNumber(std::string_view text)
{
    while (!text.empty() && std::isspace((unsigned char)text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only digits and a point may start the number: from_chars would also take "inf" and "nan".
    if (text.empty() || !(std::isdigit((unsigned char)text.front()) || text.front() == '.'))
        return 0.0f;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone on overflow and underflow: tell them apart by the exponent.
        const auto exponent = text.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    else if (result.ec != std::errc())
        return 0.0f;
    return float(negative ? -value : value);
}

/** Every short id of every parameter with its index, sorted by id for a binary search. */
const std::vector<std::pair<std::string_view, std::size_t>>& identifierTable()
{
    static const auto table = [] {
        std::vector<std::pair<std::string_view, std::size_t>> ids;
        for (std::size_t i = 0; i < ZYL0717ParameterCount; ++i)
            for (const char* id : Ki_Parameters[i].shortIds)
                ids.emplace_back(id, i);
        std::sort(ids.begin(), ids.end());
        return ids;
    }();
    return table;
}

void setRaw(AudioProcessor& processor, std::size_t index, float raw)
{
    const auto id = std::uint32_t(index);
    const float normalised = ZYL0717ParameterFloatValueToPercentage(id, ZYL0717CoerceValue(id, raw));
    if (auto* parameter = processor.getParameters()[int(index)])
        parameter->setValueNotifyingHost(normalised);
}

/** Calls piece for every piece of text between separators (empty pieces included). */
template <typename Piece> void forEachPiece(std::string_view text, char separator, Piece&& piece)
{
    for (;;)
    {
        const auto end = text.find(separator);
        piece(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

/** The text after the first "?" up to the next one; a "?" between double quotes does not count. */
std::string_view queryOf(std::string_view text)
{
    std::size_t begin = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == '?' && !quoted)
        {
            if (begin != std::string_view::npos)
                return text.substr(begin, i - begin);
            begin = i + 1;
        }
    }
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

/** Applies every pair of pieces split at pairSeparator, key and value split at valueSeparator. */
void applyPairs(std::string_view query, char pairSeparator, char valueSeparator, AudioProcessor& processor,
                std::array<bool, ZYL0717ParameterCount>& named)
{
    const auto& ids = identifierTable();
    forEachPiece(query, pairSeparator, [&](std::string_view pair) {
        const auto keyEnd = pair.find(valueSeparator);
        const auto key = pair.substr(0, keyEnd);
        const auto found = std::lower_bound(ids.begin(), ids.end(), key,
                                            [](const auto& entry, std::string_view k) { return entry.first < k; });
        if (found == ids.end() || found->first != key)
            return;
        // The value is the token after the key, up to a further separator if there is one.
        std::string_view value;
        if (keyEnd != std::string_view::npos)
        {
            value = pair.substr(keyEnd + 1);
            value = value.substr(0, value.find(valueSeparator));
        }
        named[found->second] = true;
        setRaw(processor, found->second, leadingNumber(value));
    });
}

} // namespace

void read(const String& text, AudioProcessor& processor, KivParameterManager& manager,
          const String& currentPresetUUID)
{
    manager.PresetChangeStart(currentPresetUUID);

    const std::string utf8 = text.toStdString();
    const auto query = queryOf(utf8);
    std::array<bool, ZYL0717ParameterCount> named{};
    applyPairs(query, '&', '=', processor, named);
    applyPairs(query, '/', ':', processor, named);

    for (std::size_t i = 0; i < ZYL0717ParameterCount; ++i)
        if (!named[i])
            setRaw(processor, i, Ki_Parameters[i].defaultValue);

    manager.PresetChangeEnd(String());
}

std::array<float, ZYL0717ParameterCount> currentValues(const AudioProcessor& processor)
{
    std::array<float, ZYL0717ParameterCount> values{};
    const auto& parameters = processor.getParameters();
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto id = std::uint32_t(i);
        auto* parameter = i < std::size_t(parameters.size()) ? parameters[int(i)] : nullptr;
        float raw = Ki_Parameters[i].defaultValue;
        if (auto* own = dynamic_cast<const KivAudioParameter*>(parameter))
            raw = own->getRawValue();
        else if (parameter != nullptr)
            raw = ZYL0717PercentageToParameterFloatValue(id, parameter->getValue());
        values[i] = ZYL0717CoerceValue(id, raw);
    }
    return values;
}

} // namespace juce::KivSettingURL
