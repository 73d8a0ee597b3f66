// The value texts of the parameters (for the host and for the controls) and reading typed texts back.
#include "core/parameters/KivAudioParameter.h"

#include "core/parameters/KiParameters.h"
#include "core/parameters/ParameterLaws.h"
#include "core/parameters/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace juce
{

namespace
{
String utf8(const char* text)
{
    return text != nullptr ? String::fromUTF8(text) : String();
}

// The index of a choice for a raw value (truncated), when it names an entry of a list of size count.
std::optional<std::size_t> choiceIndex(float v, std::size_t count)
{
    if (!(v >= 0.0f) || !(v < float(count)))
        return std::nullopt;
    return std::size_t(v);
}

// printf-style formatting of one "%f" conversion with literal text around it, independent of the
// process's locale (a host may have set a decimal comma).
String formatNumber(const char* format, double value)
{
    const char* percent = std::strchr(format, '%');
    if (percent == nullptr)
        return utf8(format);
    const char* p = percent + 1;
    bool plusFlag = false;
    bool zeroPad = false;
    bool leftAlign = false;
    for (; *p == '+' || *p == '0' || *p == '-' || *p == ' ' || *p == '#'; ++p)
    {
        plusFlag |= *p == '+';
        zeroPad |= *p == '0';
        leftAlign |= *p == '-';
    }
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        width = width * 10 + (*p - '0');
    int precision = 6;
    if (*p == '.')
    {
        precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            precision = precision * 10 + (*p - '0');
    }
    if (*p != 'f' && *p != 'F')
    {
        char other[128];
        std::snprintf(other, sizeof other, format, value);
        return utf8(other);
    }

    char digits[400];
    char* end = digits;
    if (plusFlag && !std::signbit(value))
        *end++ = '+';
    end = std::to_chars(end, digits + sizeof digits, value, std::chars_format::fixed, precision).ptr;
    std::string number(digits, end);
    if (int(number.size()) < width)
    {
        const auto pad = std::size_t(width) - number.size();
        if (leftAlign)
            number.append(pad, ' ');
        else if (zeroPad && std::isfinite(value))
            number.insert(number[0] == '-' || number[0] == '+' ? 1 : 0, pad, '0');
        else
            number.insert(0, pad, ' ');
    }
    return String(format, std::size_t(percent - format)) + String(number) + utf8(p + 1);
}

// The special text of a value, when the record lists one within 0.01 of it.
const char* specialTextFor(const KiParameter& record, float v)
{
    for (const auto& special : record.specialValueTexts)
        if (std::fabs(double(special.value) - double(v)) <= 0.01 && special.text != nullptr &&
            special.text[0] != '\0')
            return special.text;
    return nullptr;
}

bool showsKilohertz(const KiParameter& record, float v)
{
    return record.unitKind == KiUnitKind::hertz && record.frequencyScale == 1 && v >= 1000.0f;
}
} // namespace

String KivAudioParameter::getStringForValue(std::uint32_t id, float v, bool labelForm,
                                            KivLanguage::Language language, StringMode mode)
{
    if (id >= ZYL0717ParameterCount)
        return {};
    const KiParameter& record = Ki_Parameters[id];

    // Choice texts. A value that names no entry (it lies outside the range) falls through to the
    // number rules instead of reading past the list.
    if (!record.translatedValueStrings.empty())
        if (auto translated = record.translatedValueStrings.find(KivLanguage::codeOf(language));
            translated != record.translatedValueStrings.end())
            if (auto index = choiceIndex(v, translated->second.size()))
                return String::fromUTF8(translated->second[*index].c_str());
    if (record.valueStrings.size() == 1)
    {
        if (record.controlKind == 1 && !labelForm)
            return v > 0.0f ? "On" : "Off";
        return utf8(record.valueStrings[0]);
    }
    if (!record.valueStrings.empty())
        if (auto index = choiceIndex(v, record.valueStrings.size()))
            return utf8(record.valueStrings[*index]);

    if (const char* special = specialTextFor(record, v))
        return utf8(special);
    if (showsKilohertz(record, v))
        return formatNumber(v < 10000.0f ? "%0.2f" : "%0.1f", double(v / 1000.0f));
    if (record.oneDecimalBelowTen && record.unitKind == KiUnitKind::percent && std::fabs(v) < 10.0f &&
        (v != 0.0f || (record.minValue < 0.0f && record.maxValue > 0.0f)))
        return formatNumber("%0.1f", double(v));
    if (mode == Control && record.controlStyle == 10 && v == 0.0f)
        return "0";
    if (record.numberFormat == nullptr)
        return {};
    const char* format = record.numberFormat;
    if (format[0] == '+' && v <= 0.0f)
        ++format;
    return formatNumber(format, double(v));
}

String KivAudioParameter::getSuffixForValue(std::uint32_t id, float v, StringMode mode)
{
    if (id >= ZYL0717ParameterCount)
        return {};
    const KiParameter& record = Ki_Parameters[id];
    if (specialTextFor(record, v) != nullptr)
        return {};
    if (showsKilohertz(record, v))
        return "kHz";
    // A control shows no unit beside a number of two or more characters.
    if (mode == Control && record.controlStyle == 10 &&
        getStringForValue(id, v, true, KivLanguage::English, Control).length() >= 2)
        return {};
    return utf8(record.unitSuffix);
}

String KivAudioParameter::getText(float normalisedValue, int) const
{
    float v = ZYL0717PercentageToParameterFloatValue(mId, normalisedValue);
    if (v == 0.0f)
        v = 0.0f; // no "-0"
    String text = getStringForValue(mId, v, false, KivLanguage::English, Host);
    const String suffix = getSuffixForValue(mId, v, Host);
    if (suffix.isNotEmpty())
        text << " " << suffix;
    if (mHasExcludedValues)
    {
        const float index = std::round(v);
        if (index >= 0.0f && index < float(mExcludedValues.size()) && mExcludedValues[std::size_t(index)])
            text = "(" + text + ")";
    }
    return text;
}

String KivAudioParameter::getStringValueRepresentation(float rawValue, bool, KivLanguage::Language) const
{
    if (rawValue == 0.0f)
        rawValue = 0.0f;
    return getStringForValue(mId, rawValue, false, KivLanguage::English, Host) + " " +
           getSuffixForValue(mId, rawValue, Host);
}

ZYLChecked<float> KivAudioParameter::getRawValueForText(std::uint32_t id, const String& text)
{
    if (id >= ZYL0717ParameterCount)
        return {};
    const KiParameter& record = Ki_Parameters[id];

    const std::string whole = text.toStdString();
    const std::string_view body = ValueText::body(whole);
    const String bodyText = String::fromUTF8(body.data(), int(body.size()));

    // A choice reads back by its own text ("6L6 Lo", "On", "(Reserved 1)"), not by the digits in it.
    for (std::size_t i = 0; i < record.valueStrings.size(); ++i)
        if (bodyText.equalsIgnoreCase(utf8(record.valueStrings[i])))
            return float(i);
    if (record.valueStrings.size() == 1 && record.controlKind == 1)
    {
        if (bodyText.equalsIgnoreCase("On"))
            return 1.0f;
        if (bodyText.equalsIgnoreCase("Off"))
            return 0.0f;
    }

    const auto number = ValueText::leadingNumber(body);
    if (!number)
        return {};
    // "4.00 kHz" is 4000 Hz on a frequency parameter.
    std::string_view unit = number->rest;
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    if (record.unitKind == KiUnitKind::hertz && record.frequencyScale == 1 && !unit.empty() &&
        (unit.front() == 'k' || unit.front() == 'K'))
    {
        // Thousands of a number near a float's largest are held to it, as the number itself is.
        return ValueText::nearestFloat(double(number->value) * 1000.0);
    }
    return number->value;
}

} // namespace juce
