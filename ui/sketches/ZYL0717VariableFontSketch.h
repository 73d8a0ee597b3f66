// ZYL0717VariableFontSketch: the main pane's lettering, one word each for the tube, tape and opto
// sections. Each word's outline is stored at a few weights (for the section amounts 0, 100 and 200)
// and interpolated number by number for the current amount; the words' colour follows Drive and the
// power switch, and a word fades out when its section is off. Draws only into its 2D layer.
#pragma once

#include "ui/graphics/KivDrawable.h"
#include "ui/sketches/ZYLSketch.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ZYL0717VariableFontSketch : public ZYLSketch
{
  public:
    /** One outline: sub-paths of a command letter and its numbers, each maybe closed. */
    struct FontPathCache
    {
        struct SubPath
        {
            char command = 0;
            std::vector<float> values;
            bool closed = false;
        };

        std::vector<SubPath> subPaths;
        std::string text;

        /** The text form: per sub-path its letter, a space, each value with two decimals and a
            space, then "z " when closed. Stored in text and returned. */
        const std::string& toString();
        /** Appends the sub-paths read from space-separated tokens. Fewer than five tokens read
            nothing; an empty or unreadable token stops the reading and leaves text as it was; a whole
            reading rebuilds text. */
        void parse(std::string source);
        /** Same sub-path count, and per sub-path the same letter, closed flag and value count. */
        bool sameStructure(const FontPathCache& other) const noexcept;
    };

    /** The outlines of one word by weight, and the last interpolation (its storage reused). */
    struct PathCache
    {
        std::map<std::int32_t, FontPathCache> weights;
        FontPathCache current;
        float currentValue = -1.0f;
    };

    /** Throws std::out_of_range without the row, and the JSON reader's and the integer conversion's
        exceptions for a glyph document that is not well-formed. */
    explicit ZYL0717VariableFontSketch(std::int32_t sketchId);
    ~ZYL0717VariableFontSketch() override;

    /** The values of parameters 2, 7, 1, 16, 17, 45, 13, 18 and 0: sets the four words' outlines and
        fill colours and marks the layer dirty. */
    void updateWGHT(float tubeAmount, float tapeAmount, float drive, float tubeOn, float tapeOn,
                    float wowAmount, float optoAmount, float optoOn, float power);

    /** The word's outline text for the value: a stored weight's own outline when the value's integer
        part is one, an interpolation between the two bracketing weights otherwise, empty outside
        them (and for NaN). */
    static std::string pathDataForValue(PathCache& cache, float value);

    /** Empties a word whose outlines differ in structure or whose weights do not start at 0, so it
        draws nothing instead of being interpolated past the end of an outline. */
    static void refuseIncompatible(PathCache& cache);

    void draw(juce::KivOpenGLContext* context) override;
    void updateSkiaBackground(gfx::Canvas* canvas) override;
    void reset() override;

    nlohmann::json glyphs;
    KivDrawablePath tubeWord, tapeWord, wowWord, optoWord;
    PathCache tubeCache, tapeCache, wowCache, optoCache;
};
