// The lines of the diagnostics report.
#include "ui/menus/KivDiagnostic.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace juce
{
namespace
{
String lookUp(const KivDiagnostic::InfoMap& info, const char* key)
{
    // A key stored with empty text counts as found, so its line ends after the label; only an
    // absent key gives "?".
    const auto found = info.find(key);
    return found != info.end() ? found->second : String("?");
}
} // namespace

String KivDiagnostic::loadText(float meanPercent)
{
    // The negated comparison also catches NaN, which a plain "below zero" test would let through
    // to be printed as a number.
    if (!(meanPercent >= 0.0f))
        return "Loading...";
    return String(meanPercent, 1) + "%";
}

String KivDiagnostic::scaleText(float scale)
{
    // Zero and non-finite scales must leave before the logarithm: log10(0) is minus infinity, and
    // converting that to int is undefined.
    if (scale == 0.0f)
        return "0.0";
    if (!std::isfinite(scale))
        return "?";
    // The rounded-up logarithm sets the decimals. 0.5 gives 0, so two decimals and "0.50"; 1.5
    // gives 1, so one decimal and "1.5"; 13 gives 2, so none.
    const auto digits = 2 - int(std::ceil(std::log10(std::fabs(scale))));
    const auto factor = std::pow(10.0f, float(digits));
    const auto rounded = std::round(scale * factor) / factor;
    std::ostringstream text;
    // Above 100 digits turns negative and the rounding reaches left of the point: 1234 gives -2
    // and becomes 1200. The stream still needs a precision of at least 0.
    text << std::fixed << std::setprecision(std::max(digits, 0)) << rounded;
    return text.str();
}

String KivDiagnostic::sampleRateText(double rateHz)
{
    std::ostringstream text;
    text << rateHz / 1000.0;
    return text.str();
}

StringArray KivDiagnostic::getInfo(InfoMap info, std::shared_ptr<KivCPUUsage> usage, bool forPopup)
{
    const auto mean = usage != nullptr ? usage->mPublishedMean.load() : -1.0f;
    StringArray lines;
    lines.add(String("# ") + productName + " Info");
    lines.add("Architecture: " + lookUp(info, "architecture"));
    lines.add(String("Build: ") + buildId);
    lines.add("Channels: " + lookUp(info, "channels"));
    lines.add("DSP Usage: " + loadText(mean));
    if (!forPopup)
        lines.add("DAW: " + lookUp(info, "daw"));
    lines.add("Format: " + lookUp(info, "format"));
    if (!forPopup)
        lines.add("HiDPI: " + lookUp(info, "scale") + "x");
    lines.add("Latency: " + lookUp(info, "latency"));
    lines.add("Max Buffer Size: " + lookUp(info, "bufferSize"));
    if (!forPopup)
        lines.add("Presets: " + lookUp(info, "numFactoryPresets") + " (Factory), " + lookUp(info, "numUserPresets") +
                  " (User)");
    lines.add("Version: " + lookUp(info, "version"));
    // The short form stops here, so a map gathered for the popup can lack the host, machine and
    // preference keys used below.
    if (forPopup)
    {
        lines.add(footer);
        return lines;
    }
    lines.add("Sample Rate: " + lookUp(info, "sampleRate") + " kHz");
    lines.add("Settings: " + lookUp(info, "setting"));
    lines.add("");
    lines.add("### System Info");
    lines.add("Model: " + lookUp(info, "model"));
    lines.add("OS: " + lookUp(info, "os"));
    lines.add("Processor: " + lookUp(info, "processor"));
    lines.add("Processor Cores: " + lookUp(info, "cores"));
    lines.add("");
    lines.add("### Preferences");
    // The block ends in its own line feed, so joining the lines leaves a blank one before the next
    // heading without an added empty element.
    lines.add(lookUp(info, "preferences"));
    lines.add("### Tests");
    lines.add("Prefs Test: " + lookUp(info, "prefsTest"));
    // This line appears only when the key exists; unlike lookUp, at() would throw for an absent
    // one.
    if (info.count("prefsWrite") != 0)
        lines.add(prefsWriteLabel + info.at("prefsWrite"));
    return lines;
}

String KivDiagnostic::joinReport(const StringArray& lines)
{
    return lines.joinIntoString("\n");
}

} // namespace juce
