// KivDiagnostic: the lines of the diagnostics report, made from an info map of facts and the live
// processing load, in the full form copied to the clipboard and the short form of the live panel.
#pragma once

#include "core/processor/KivCPUUsage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include <map>
#include <memory>
#include <string>

namespace juce
{

class KivDiagnostic
{
  public:
    /** Facts by key ("architecture", "version", "format", "sampleRate", ...), each as its text. */
    using InfoMap = std::map<std::string, String>;

    /** Lines of the short form (true) or the full form (false), with "?" for every key the map
        lacks. The short form has ten lines and ends in "Click to Copy to Clipboard"; the full form
        has 25 elements, the preferences block being one element of several lines, and a 26th,
        prefsWriteLabel and the text under "prefsWrite", when the map holds that key (a preference
        the store could not keep). The load line reads the record's mean once; a missing record
        reads as no measurement yet. */
    static StringArray getInfo(InfoMap info, std::shared_ptr<KivCPUUsage> usage, bool forPopup);

    /** The full form's lines joined by line feeds, with none after the last: the clipboard text. */
    static String joinReport(const StringArray& lines);

    /** The load text: the mean in percent with one decimal and "%" ("3.4%"), "Loading..." while the
        mean is below zero (no block measured yet). */
    static String loadText(float meanPercent);

    /** A display scale rounded to three significant digits ("1.00", "1.5", "2.0", "0.50", "13"),
        "0.0" for zero. */
    static String scaleText(float scale);

    /** A sample rate in kHz in the shortest general form of up to six significant digits ("44.1",
        "48", "88.2"). */
    static String sampleRateText(double rateHz);

    /** The Diagnostics menu: one custom item (id 325) holding the live panel of the short-form info
        map. Building it switches load measuring on (flag set, mean -1 for "no value yet"); the
        panel refreshes every second and calls onClick when clicked, then closes the menus after
        dismissDelayMs. */
    static PopupMenu getPopupMenu(InfoMap info, std::shared_ptr<KivCPUUsage> usage, std::function<void()> onClick);

    static constexpr int dismissDelayMs = 850;
    static constexpr const char* productName = "Quandrel";
    static constexpr const char* buildId = "v15033a";
    static constexpr const char* version = "3.9.4";
    static constexpr const char* architecture = "x86_64";
    static constexpr const char* footer = "Click to Copy to Clipboard";
    /** The start of the line that tells why a preference was not stored. */
    static constexpr const char* prefsWriteLabel = "Prefs Write Failed: ";
};

} // namespace juce
