/*
 * Builds drawable paths from JSON descriptions, giving each its fill, stroke, shadow, pattern,
 * outline and bounds. StringTranslationComposite finds the entry for a parameter's choice in a
 * language and hands it to getDrawableComposite, which turns each element into one path through
 * readItem. The parts are applied in a fixed order on the same path, so a shadow or pattern
 * replaces the fill colours read before it. The small readers at the top answer malformed values
 * with an empty optional, and the part readers then skip that part or fall back to a transparent
 * fill.
 */
#include "ui/graphics/KiDrawingData.h"

#include "platform/NeverDestroyed.h"
#include "platform/files/WholeFile.h"
#include "platform/support/SupportFolder.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
using json = nlohmann::json;

// A wrong type or an index past the end yields a shared null value, so calls can be nested without
// checks: at(at(stops, 1), 0) on an empty array is simply null, which number() and colour()
// reject. The result is a reference, so the array must outlive it.
const json& at(const json& array, std::size_t index)
{
    // Never destroyed: the editor may still read drawings while the exit handlers run.
    static const NeverDestroyed<json> missing;
    return array.is_array() && index < array.size() ? array[index] : missing.get();
}

std::optional<double> number(const json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double v = value.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A double as a float without an out-of-range conversion.
float toFloat(double v)
{
    // Converting a double beyond float's range is undefined, so 1e300 becomes FLT_MAX. The value
    // must not be NaN, which number() has already excluded.
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

// A whole number by truncation, clamped to the 32-bit range first.
std::optional<int> truncated(const json& value)
{
    const auto v = number(value);
    if (!v)
        return std::nullopt;
    // 3.9 gives 3 and -3.9 gives -3; 1e12 gives INT_MAX.
    return int(std::trunc(std::clamp(*v, double(INT_MIN), double(INT_MAX))));
}

// An ARGB colour: a whole number from 0 to 2^32 - 1.
std::optional<std::uint32_t> colour(const json& value)
{
    if (value.is_number_unsigned())
    {
        const auto v = value.get<std::uint64_t>();
        return v <= 0xFFFFFFFFu ? std::optional<std::uint32_t>(std::uint32_t(v)) : std::nullopt;
    }
    // Signed integers and values written with a decimal point come this way: 255.0 is accepted,
    // 255.5 and -1 are not.
    const auto v = number(value);
    if (!v || *v < 0.0 || *v > 4294967295.0 || std::trunc(*v) != *v)
        return std::nullopt;
    return std::uint32_t(*v);
}

std::optional<gfx::Point> point(const json& value)
{
    const auto x = number(at(value, 0)), y = number(at(value, 1));
    if (!x || !y)
        return std::nullopt;
    return gfx::Point{toFloat(*x), toFloat(*y)};
}

juce::Colour frameworkColour(std::uint32_t argb)
{
    return juce::Colour(argb);
}

// A missing fill and a flat fill with a bad colour both become transparent. A fill whose kind is
// not a string, or is neither "f" nor "g", leaves the path as it was.
void readFill(const json& style, KivDrawablePath& path)
{
    const auto found = style.is_object() ? style.find("fill") : style.end();
    if (!style.is_object() || found == style.end())
    {
        path.fill = juce::FillType(frameworkColour(0));
        path.skFillColor = 0;
        return;
    }
    const json& fill = *found;
    const json& kind = at(fill, 0);
    if (!kind.is_string())
        return;
    if (kind.get_ref<const std::string&>() == "f")
    {
        if (const auto c = colour(at(fill, 1)))
        {
            path.fill = juce::FillType(frameworkColour(*c));
            path.skFillColor = *c;
        }
        else
        {
            path.fill = juce::FillType(frameworkColour(0));
            path.skFillColor = 0;
        }
    }
    else if (kind.get_ref<const std::string&>() == "g")
    {
        // Two stops are read, each as [colour, [x, y]]. Only the shader is set, and only when all
        // four values are valid; fill and skFillColor keep what they had.
        const json& stops = at(fill, 1);
        const auto c1 = colour(at(at(stops, 0), 0)), c2 = colour(at(at(stops, 1), 0));
        const auto p1 = point(at(at(stops, 0), 1)), p2 = point(at(at(stops, 1), 1));
        if (c1 && c2 && p1 && p2)
        {
            const gfx::Color colours[] = {*c1, *c2};
            path.skShader =
                gfx::Shader::makeLinearGradient(*p1, *p2, colours, nullptr, 2, gfx::TileMode::clamp);
        }
    }
}

void readStroke(const json& stroke, KivDrawablePath& path)
{
    const auto c = colour(at(stroke, 0));
    const auto width = number(at(stroke, 1));
    // A width of 0 is kept as a stroke; a negative one leaves the path without a stroke.
    if (!c || !width || *width < 0.0)
        return;
    const KivDrawablePath::Stroke s{toFloat(*width), *c};
    path.stroke = s;
    path.skStroke = s;
}

// Expects [radius, opacity, [x, y, w, h], colour] and takes all or nothing: one bad value leaves
// the path, including its fill, unchanged.
void readShadow(const json& shadow, KivDrawablePath& path)
{
    const auto radius = truncated(at(shadow, 0));
    const auto opacity = number(at(shadow, 1));
    const json& clip = at(shadow, 2);
    const auto x = truncated(at(clip, 0)), y = truncated(at(clip, 1)), w = truncated(at(clip, 2)),
               h = truncated(at(clip, 3));
    const auto c = colour(at(shadow, 3));
    if (!radius || !opacity || !x || !y || !w || !h || !c)
        return;
    const std::uint32_t alpha = gfx::alphaByteTiesToEven(toFloat(*opacity));
    // The opacity replaces the colour's own alpha: with an alpha byte of 0x80, 0xFF112233 becomes
    // 0x80112233.
    path.shadow = juce::DropShadow(frameworkColour((alpha << 24) | (*c & 0x00FFFFFFu)), *radius, {0, 0});
    path.shadowClip = {*x, *y, *w, *h};
    // Must run after readFill, whose colours it clears.
    path.fill = juce::FillType(frameworkColour(0));
    path.skFillColor = 0;
}

std::shared_ptr<const gfx::Image> patternPicture(bool dark)
{
    const auto file = support::supportFile(dark ? ".assets/pattern_dark.jpg" : ".assets/pattern.jpg");
    std::error_code error;
    // The overload with an error code reports a failed lookup as false instead of throwing.
    if (!file || !std::filesystem::exists(*file, error))
        return nullptr;
    const files::ReadResult picture = files::readAll(juce::File(file->string()));
    return picture.status == files::ReadStatus::read
               ? gfx::Image::decode(picture.bytes.data(), picture.bytes.size())
               : nullptr;
}

// Nothing on the path changes until the opacity and picture are both there, so a missing picture
// leaves the earlier fill in place. The picture is read and decoded again for each patterned item.
void readPattern(const json& pattern, bool dark, KivDrawablePath& path)
{
    const auto opacity = number(at(pattern, 0));
    if (!opacity)
        return;
    auto picture = patternPicture(dark);
    if (picture == nullptr)
        return;
    const gfx::Matrix quarter = gfx::Matrix::makeScale(0.25f, 0.25f);
    auto shader = gfx::Shader::makeImage(std::move(picture), gfx::TileMode::repeat, gfx::TileMode::repeat,
                                         gfx::FilterMode::linear, &quarter);
    // White carrying the pattern's opacity as alpha. It overwrites the flat colours, and the
    // shader below replaces a gradient's.
    const std::uint32_t c = (gfx::alphaByteTiesToEven(toFloat(*opacity)) << 24) | 0x00FFFFFFu;
    path.fill = juce::FillType(frameworkColour(c));
    path.skFillColor = c;
    path.skShader = std::move(shader);
}

// The outline from "sk_pts" and "sk_verbs"; empty when either is malformed.
gfx::Path readOutline(const json& points, const json& verbs)
{
    if (!points.is_array() || !verbs.is_array())
        return {};
    std::vector<gfx::Point> p;
    p.reserve(points.size());
    for (const json& entry : points)
    {
        const auto q = point(entry);
        // One bad point drops the whole outline, since skipping it would shift the later points
        // against the verbs.
        if (!q)
            return {};
        p.push_back(*q);
    }
    std::vector<std::uint8_t> v;
    v.reserve(verbs.size());
    for (const json& entry : verbs)
    {
        const auto code = number(entry);
        // Checked before narrowing to a byte, where 256 would otherwise turn into 0.
        if (!code || *code < 0.0 || *code > 255.0 || std::trunc(*code) != *code)
            return {};
        v.push_back(std::uint8_t(*code));
    }
    return gfx::Path::make(p.data(), int(p.size()), v.data(), int(v.size()), gfx::FillType::winding);
}

KivDrawablePath readItem(const json& element, const std::string& styleKey)
{
    KivDrawablePath path;
    // Presence decides, not content: a style key that is there but null does not fall back to
    // "default" and so ends with a transparent fill.
    const json& chosen = element.is_object() && element.contains(styleKey)
                             ? KiDrawingJSON::childOf(element, styleKey)
                             : KiDrawingJSON::childOf(element, "default");
    readFill(chosen, path);
    const json& stroke = KiDrawingJSON::childOf(chosen, "stroke");
    if (!stroke.is_null())
        readStroke(stroke, path);
    const json& shadow = KiDrawingJSON::childOf(chosen, "shadow");
    if (!shadow.is_null())
        readShadow(shadow, path);
    const json& pattern = KiDrawingJSON::childOf(chosen, "pattern");
    if (!pattern.is_null())
        readPattern(pattern, styleKey == "dark", path);
    if (element.is_object() && element.contains("sk_pts"))
        path.skPath = readOutline(KiDrawingJSON::childOf(element, "sk_pts"),
                                  KiDrawingJSON::childOf(element, "sk_verbs"));
    const json& bounds = KiDrawingJSON::childOf(element, "bounds");
    const auto x = number(at(bounds, 0)), y = number(at(bounds, 1)), w = number(at(bounds, 2)),
               h = number(at(bounds, 3));
    // All four numbers are needed; otherwise the bounds keep their default.
    if (x && y && w && h)
        path.bounds = {toFloat(*x), toFloat(*y), toFloat(*w), toFloat(*h)};
    return path;
}
} // namespace

// Every array element yields a path, even a malformed one, so path indices match the array's. For
// an object each value is an item and its key is ignored. Anything else, null included, gives an
// empty composite.
KivDrawableComposite KiDrawingData::getDrawableComposite(const nlohmann::json& items, std::string style)
{
    KivDrawableComposite composite;
    if (items.is_array())
    {
        composite.paths.reserve(items.size());
        for (const json& element : items)
            composite.paths.push_back(readItem(element, style));
    }
    else if (items.is_object())
        for (const auto& entry : items.items())
            composite.paths.push_back(readItem(entry.value(), style));
    return composite;
}

KivDrawableComposite KiDrawingData::StringTranslationComposite(int parameterId, int choiceIndex,
                                                               KivLanguage::Language language,
                                                               juce::KivUserPrefs::DarkMode darkMode)
{
    // Comes before load(), so that the document used below is fetched after this call.
    if (language != KivLanguage::English)
        mDrawingJSON->parseOnLangChange(language);
    const std::string code = KivLanguage::codeOf(language);
    // Held until the composite is built, because the entries looked up below are used by
    // reference.
    const auto document = mDrawingJSON->load();
    const json& choice = KiDrawingJSON::lookup(
        *document, {"param-string-translations", std::to_string(parameterId), std::to_string(choiceIndex)});
    // A choice without an entry for this language falls back to "en"; if that is missing too, the
    // null entry produces an empty composite.
    const json& entry = KiDrawingJSON::childOf(choice, code).is_null() ? KiDrawingJSON::childOf(choice, "en")
                                                                       : KiDrawingJSON::childOf(choice, code);
    return getDrawableComposite(entry, darkMode == juce::KivUserPrefs::DarkMode::On ? "dark" : "default");
}
