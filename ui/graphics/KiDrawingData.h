// KiDrawingData: how components reach the drawing document and build composites from its item lists.
#pragma once

#include "core/parameters/KivLanguage.h"
#include "ui/graphics/KiDrawingJSON.h"
#include "ui/graphics/KivDrawable.h"
#include "ui/menus/KivUserPrefs.h"

#include <juce_events/juce_events.h>

#include <string>

/** Held by value by components; its one member keeps the process's document holder alive. */
class KiDrawingData
{
  public:
    /** A composite (alpha 1) of an item list: one path per element of an array, one per value of an
        object in key order, none for null or any other value. Each item takes the style under the
        given key ("dark" or "default") when it has one, else its "default" style. Items or style
        elements that break the document's shapes (wrong kinds, short arrays, colours outside 32
        bits, outlines whose verbs need more points than given) lose the element, never read
        outside an array, and never convert an out-of-range number to an integer. A pattern picture
        that is missing or does not decode is skipped. */
    static KivDrawableComposite getDrawableComposite(const nlohmann::json& items, std::string style);

    /** The drawing of one choice text of a parameter: "param-string-translations" / id / choice /
        language code, falling back to "en" when the choice has no entry for the language (a choice
        whose entry is an empty object draws nothing). Dark mode On (1) selects the "dark" styles,
        any other value the "default" ones. A language other than English first gives the translation
        merge its one chance. */
    KivDrawableComposite StringTranslationComposite(int parameterId, int choiceIndex,
                                                    KivLanguage::Language language,
                                                    juce::KivUserPrefs::DarkMode darkMode);

    juce::SharedResourcePointer<KiDrawingJSON> mDrawingJSON;
};
