#include "ui/editor/KivSettingURL.h"

#include "core/manager/KivParameterManager.h"
#include "core/parameters/KiParameters.h"
#include "core/parameters/KivAudioParameter.h"
#include "core/parameters/ParameterLaws.h"
#include "core/state/KivPluginState.h"
#include "ui/editor/KivSettingURLSnap.h"
#include "ui/menus/KivWebAddresses.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace juce::KivSettingURL
{

String valueText(float value)
{
    // std::to_chars in general format with six digits is "%g" without the C locale's say over the
    // decimal point (a host running under a comma locale must still write 0.5).
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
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
        query << (record.shortIds.empty() ? "" : record.shortIds.front()) << "=" << valueText(values[i])
              << "&";
    }
    String result = String(ProductPageAddress) + "/" + KivPluginState::currentVersion;
    if (query.length() >= 2)
        result << query.dropLastCharacters(1);
    return result;
}

namespace
{

/** Powers of ten a double holds exactly: a whole number below 2^53 multiplied or divided by one of
    them is rounded once, so the result is the correctly rounded value of the decimal text. */
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/** The decimal number at the start of text (digits, point and exponent, no sign) read the slow way:
    what the fast path hands on when it cannot be sure of rounding the same. */
double slowNumber(std::string_view text)
{
    double value = 0.0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // from_chars leaves the value alone on overflow and underflow: tell them apart by the exponent.
        const auto exponent = text.find_first_of("eE");
        const bool tiny =
            exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
        return tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return result.ec == std::errc() ? value : 0.0;
}

/** Eight bytes of text as one integer, the first in the lowest byte. */
std::uint64_t loadWord(const char* p)
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr std::uint64_t everyByte(std::uint8_t byte)
{
    return 0x0101010101010101ull * byte;
}

/** Appends the run of decimal digits at p to mantissa (ten times larger per digit, wrapping beyond
    64 bits) and returns its length. */
inline int digitRun(const char* p, const char* end, std::uint64_t& mantissa)
{
    int run = 0;
    for (; p != end && isDigit(*p); ++p, ++run)
        mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    return run;
}

/** Reads the decimal number at the start of [p, end) (digits, point and exponent, no sign) into
    value and returns where it ends. A whole number of at most 19 digits and a power of ten no further
    than 22 from 1 is read exactly with one multiplication or division; anything else (long
    mantissas, large exponents) goes to from_chars. Both give the correctly rounded double. */
const char* unsignedNumber(const char* const begin, const char* const end, double& value)
{
    const char* p = begin;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0;
    int run = digitRun(p, end, mantissa);
    p += run;
    digits += run;
    if (p != end && *p == '.')
    {
        run = digitRun(++p, end, mantissa);
        p += run;
        digits += run;
        scale -= run;
    }
    if (digits == 0)
    {
        value = 0.0; // a point without digits is no number
        return p;
    }
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        // An exponent counts only with at least one digit after its sign.
        const char* q = p + 1;
        const bool negative = q != end && *q == '-';
        if (q != end && (*q == '-' || *q == '+'))
            ++q;
        if (q != end && isDigit(*q))
        {
            int exponent = 0;
            for (; q != end && isDigit(*q); ++q)
            {
                if (exponent > 9999)
                {
                    value = slowNumber({begin, std::size_t(end - begin)});
                    return q;
                }
                exponent = exponent * 10 + (*q - '0');
            }
            scale += negative ? -exponent : exponent;
            p = q;
        }
    }
    if (digits > 19 || mantissa > (std::uint64_t(1) << 53) || scale < -22 || scale > 22)
    {
        value = slowNumber({begin, std::size_t(end - begin)});
        return p;
    }
    const double whole = double(mantissa);
    value = scale < 0 ? whole / exactPowersOfTen[-scale] : whole * exactPowersOfTen[scale];
    return p;
}

/** A key of one to eight bytes as an integer, byte i in bits 8i..8i+7; 0 for any other length. */
std::uint64_t packKey(std::string_view key)
{
    if (key.empty() || key.size() > 8)
        return 0;
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        packed |= std::uint64_t((unsigned char)key[i]) << (8 * i);
    return packed;
}

/** Every short id packed into an integer, in an open-addressed table twice as large as needed, so
    that a key is found with one multiplication and, nearly always, one comparison. An id two
    parameters share belongs to the first of them. */
class IdentifierTable
{
  public:
    IdentifierTable()
    {
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
            for (const char* id : Ki_Parameters[i].shortIds)
                if (const auto key = packKey(id); key != 0)
                {
                    auto slot = slotOf(key);
                    while (slots[slot].key != 0 && slots[slot].key != key)
                        slot = (slot + 1) % slotCount;
                    if (slots[slot].key == 0)
                        slots[slot] = {key, int(i)};
                }
    }

    /** The parameter of a packed key (0: no key), or -1. */
    int find(std::uint64_t key) const
    {
        if (key == 0)
            return -1;
        for (auto slot = slotOf(key);; slot = (slot + 1) % slotCount)
        {
            if (slots[slot].key == key)
                return slots[slot].index;
            if (slots[slot].key == 0)
                return -1;
        }
    }

  private:
    static constexpr std::size_t slotBits = 8;
    static constexpr std::size_t slotCount = std::size_t(1) << slotBits;
    static_assert(slotCount >= 2 * 2 * ZYL0717ParameterCount, "room for every id and free slots");

    static std::size_t slotOf(std::uint64_t key)
    {
        return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
    }

    struct Slot
    {
        std::uint64_t key = 0;
        int index = -1;
    };
    std::array<Slot, slotCount> slots{};
};

int parameterOfPackedKey(std::uint64_t packed)
{
    static const IdentifierTable table;
    return table.find(packed);
}

/** Each parameter's default, limited and snapped as a read value is, and its proportion. */
struct Defaults
{
    std::array<float, ZYL0717ParameterCount> raw{};
    std::array<float, ZYL0717ParameterCount> proportions{};
};

const Defaults& defaults()
{
    static const auto table = []
    {
        Defaults d;
        for (std::uint32_t i = 0; i < ZYL0717ParameterCount; ++i)
        {
            d.raw[i] = ZYL0717CoerceValue(i, Ki_Parameters[i].defaultValue);
            d.proportions[i] = ZYL0717ParameterFloatValueToPercentage(i, d.raw[i]);
        }
        return d;
    }();
    return table;
}

/** The text after the first "?" up to the next one; a "?" between double quotes does not count. */
std::string_view queryOf(std::string_view text)
{
    // Without double quotes the two question marks are found by the library's search alone.
    if (text.find('"') == std::string_view::npos)
    {
        const auto begin = text.find('?');
        if (begin == std::string_view::npos)
            return {};
        const auto next = text.find('?', begin + 1);
        return text.substr(begin + 1,
                           next == std::string_view::npos ? std::string_view::npos : next - begin - 1);
    }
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

/** Reads the number at the start of [p, end) as numberAt describes it into value (0 for none) and
    returns where it ends (p, or after blanks and a sign, when there is none). */
const char* numberEnd(const char* p, const char* const end, double& value)
{
    value = 0.0;
    while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
    {
        negative = *p == '-';
        ++p;
    }
    // Only digits and a point may start the number: from_chars would also take "inf" and "nan".
    if (p == end || !(isDigit(*p) || *p == '.'))
        return p;
    p = unsignedNumber(p, end, value);
    if (negative)
        value = -value;
    return p;
}

/** Reads every pair of the query's pieces between pair separators into raw: the key up to the
    first value separator (the whole piece without one), the value after it up to a further value
    separator (none: 0). A later pair of the same parameter replaces an earlier one; pieces whose key
    is no short id are passed over. One pass over the text, keys packed and numbers read as they
    come. */
void readPairs(std::string_view query, char pairSeparator, char valueSeparator,
               std::array<float, ZYL0717ParameterCount>& raw, std::array<bool, ZYL0717ParameterCount>& named)
{
    // Text with neither separator is one key without a value, found by the library's search alone.
    if (query.find(valueSeparator) == std::string_view::npos &&
        query.find(pairSeparator) == std::string_view::npos)
    {
        if (const int index = parameterOfPackedKey(packKey(query)); index >= 0)
        {
            named[std::size_t(index)] = true;
            raw[std::size_t(index)] = 0.0f;
        }
        return;
    }
    const char* p = query.data();
    const char* const end = p + query.size();
    for (;;)
    {
        std::uint64_t packed = 0;
        std::size_t length = 0;
        bool found = false;
        if (end - p >= 8)
        {
            // A key shorter than eight bytes is found in one word: the first separator is the
            // lowest byte that the exact zero-byte test marks (its false marks lie above it).
            const std::uint64_t word = loadWord(p);
            const auto zeroBytes = [](std::uint64_t x) { return (x - everyByte(1)) & ~x & everyByte(0x80); };
            const std::uint64_t separators = zeroBytes(word ^ everyByte(std::uint8_t(pairSeparator))) |
                                             zeroBytes(word ^ everyByte(std::uint8_t(valueSeparator)));
            if (separators != 0)
            {
                length = std::size_t(__builtin_ctzll(separators) / 8);
                packed = length == 0 ? 0 : word & (~std::uint64_t(0) >> (64 - 8 * length));
                p += length;
                found = true;
            }
        }
        if (!found)
            for (; p != end && *p != pairSeparator && *p != valueSeparator; ++p, ++length)
                if (length < 8)
                    packed |= std::uint64_t((unsigned char)*p) << (8 * length);
        const int index = length <= 8 ? parameterOfPackedKey(packed) : -1;
        if (index >= 0)
        {
            // A number never holds a separator, so it ends where the value token would.
            double value = 0.0;
            if (p != end && *p == valueSeparator)
                p = numberEnd(p + 1, end, value);
            named[std::size_t(index)] = true;
            raw[std::size_t(index)] = float(value);
        }
        if (p != end && *p != pairSeparator)
        {
            const void* separator = std::memchr(p, pairSeparator, std::size_t(end - p));
            p = separator != nullptr ? static_cast<const char*>(separator) : end;
        }
        if (p == end)
            return;
        ++p;
    }
}

} // namespace

float numberAt(std::string_view text)
{
    double value = 0.0;
    numberEnd(text.data(), text.data() + text.size(), value);
    return float(value);
}

void read(const String& text, AudioProcessor& processor, KivParameterManager& manager,
          const String& currentPresetUUID)
{
    manager.PresetChangeStart(currentPresetUUID);

    // The text's own UTF-8 bytes, read in place (the library's length counts them one by one).
    const char* const bytes = text.toRawUTF8();
    const std::string_view utf8(bytes, std::strlen(bytes));
    const auto query = queryOf(utf8);
    std::array<float, ZYL0717ParameterCount> raw{};
    std::array<bool, ZYL0717ParameterCount> named{};
    readPairs(query, '&', '=', raw, named);
    readPairs(query, '/', ':', raw, named);

    // Each parameter is set once, in parameter order: a named one to its value limited to its range
    // and step, every other one, Master On/Off included, to its default.
    const auto& byDefault = defaults();
    static const FineSnap snap;
    if (const auto* own = manager.ownParameters())
    {
        // The plug-in's own parameters take the limited value as it stands: setValue would read
        // exactly it back from its proportion, and the host is told the same proportion.
        for (std::uint32_t id = 0; id < ZYL0717ParameterCount; ++id)
        {
            const float value = named[id] ? snap(id, raw[id]) : byDefault.raw[id];
            const float proportion =
                named[id] ? ZYL0717ParameterFloatValueToPercentage(id, value) : byDefault.proportions[id];
            (*own)[id]->setSnappedValueNotifyingHost(value, proportion);
        }
    }
    else
    {
        const auto& parameters = processor.getParameters();
        const int count = std::min(int(ZYL0717ParameterCount), parameters.size());
        for (int i = 0; i < count; ++i)
        {
            const auto id = std::uint32_t(i);
            const float proportion = named[id] ? ZYL0717ParameterFloatValueToPercentage(id, snap(id, raw[id]))
                                               : byDefault.proportions[id];
            parameters.getUnchecked(i)->setValueNotifyingHost(proportion);
        }
    }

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
