// KivLanguage: the interface languages, their code texts and their names.
#pragma once

#include <cstdint>

struct KivLanguage
{
    enum Language : std::uint32_t
    {
        English = 0,
        Korean = 1,
        Japanese = 2,
        Portuguese = 3,
        French = 4,
        Italian = 5,
        Spanish = 6,
        Arabic = 7,
        ChineseSimplified = 8,
        ChineseTraditional = 9,
        Asemic = 10,
        Hebrew = 11,
        None = 12
    };

    /** The code text of a language ("en", "ko", ...), or an empty text for a value outside the list. */
    static constexpr const char* codeOf(Language language) noexcept
    {
        constexpr const char* codes[] = {"en", "ko",      "ja",      "pt",  "fr", "it",  "es",
                                         "ar", "zh-Hans", "zh-Hant", "zxx", "he", "none"};
        return language <= None ? codes[language] : "";
    }

    /** The name of a language ("English", "Korean", ...), the text the language preference stores,
        or an empty text for a value outside the list. */
    static constexpr const char* languageToStr(Language language) noexcept
    {
        constexpr const char* names[] = {
            "English", "Korean",  "Japanese", "Portuguese",        "French",
            "Italian", "Spanish", "Arabic",   "ChineseSimplified", "ChineseTraditional",
            "Asemic",  "Hebrew",  "None"};
        return language <= None ? names[language] : "";
    }
};
