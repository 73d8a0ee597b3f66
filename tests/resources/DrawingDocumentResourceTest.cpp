// The shipped drawing document: its gzip framing, its top-level layout, the counts of its items, and
// texts that keep clear of frame edges and of the section lettering.
#include "core/parameters/KiParameters.h"
#include "core/tables/KiSketches.h"
#include "resources/QuandrelResources.h"
#include "ui/graphics/KiDrawingJSON.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
using ordered = nlohmann::ordered_json;

struct Tally
{
    int items = 0;
    int withDark = 0;
    int strokes = 0;
    int outlineFree = 0;
    std::vector<std::vector<double>> shadows;
    std::set<int> verbs;
    std::set<std::string> fillKinds;
    std::set<double> strokeWidths;

    void style(const ordered& s)
    {
        if (s.contains("fill"))
            fillKinds.insert(s["fill"][0].get<std::string>());
        if (s.contains("stroke"))
            strokeWidths.insert(s["stroke"][1].get<double>());
        if (s.contains("shadow"))
        {
            const auto& sh = s["shadow"];
            shadows.push_back({sh[0].get<double>(), sh[1].get<double>(), sh[3].get<double>()});
        }
    }

    void list(const ordered& items)
    {
        ASSERT_TRUE(items.is_array());
        for (const auto& item : items)
        {
            ++this->items;
            style(item["default"]);
            if (item.contains("dark"))
            {
                ++withDark;
                style(item["dark"]);
            }
            strokes += item["default"].contains("stroke") ? 1 : 0;
            for (const auto& v : item["sk_verbs"])
                verbs.insert(v.get<int>());
            if (item["sk_pts"].empty() && item["sk_verbs"].empty())
            {
                ++outlineFree;
                EXPECT_EQ(item["default"].size(), 1u) << "an outline-free item carries only its fill";
                EXPECT_TRUE(item["default"].contains("fill"));
                EXPECT_EQ(item["bounds"].size(), 4u);
            }
        }
    }
};
} // namespace

TEST(DrawingDocumentResourceTest, IsOneGzipMemberStoredAsCodeJson)
{
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    ASSERT_GT(blob.size, 18u);
    EXPECT_EQ(blob.data[0], 0x1F);
    EXPECT_EQ(blob.data[1], 0x8B);
    EXPECT_EQ(blob.data[2], 8);           // deflate
    ASSERT_EQ(blob.data[3] & 0x1E, 0x08); // a stored name and nothing else optional before it
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.data + 10), "code.json");

    juce::MemoryInputStream compressed(blob.data, blob.size, false);
    juce::GZIPDecompressorInputStream gunzip(&compressed, false,
                                             juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock text;
    gunzip.readIntoMemoryBlock(text);
    // The trailer of the last member gives the length of that member's text: all of it, so one member.
    std::uint32_t trailerLength = 0;
    std::memcpy(&trailerLength, blob.data + blob.size - 4, 4);
    EXPECT_EQ(trailerLength, text.getSize());
    EXPECT_FALSE(KiDrawingJSON::parse(blob.data, blob.size).is_null());
}

TEST(DrawingDocumentResourceTest, HoldsTheDescribedContents)
{
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    juce::MemoryInputStream compressed(blob.data, blob.size, false);
    juce::GZIPDecompressorInputStream gunzip(&compressed, false,
                                             juce::GZIPDecompressorInputStream::gzipFormat);
    const ordered doc = ordered::parse(gunzip.readEntireStreamAsString().toStdString());

    std::vector<std::string> keys;
    for (const auto& entry : doc.items())
        keys.push_back(entry.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"bg", "bg-adv", "clump-labels", "clump-labels-adv",
                                              "param-labels", "param-bgs", "param-string-translations",
                                              "hud-controls", "flags", "md5"}));
    Tally tally;
    tally.list(doc["bg"]);
    tally.list(doc["bg-adv"]);
    // Our own artwork: the main pane's panels, and panels, displays and scales on all three advanced
    // pages (a pane of 9 items left pages 1 and 2 blank).
    EXPECT_EQ(doc["bg"].size(), 50u); // the lettered sliders draw their own scales; plates under the task buttons
    EXPECT_EQ(doc["bg-adv"].size(), 16u); // the displays draw their own grids and labels
    for (const char* clump : {"clump-labels", "clump-labels-adv"})
    {
        EXPECT_EQ(doc[clump].size(), 1u);
        tally.list(doc[clump]["en"]);
    }
    // The section titles, then the labels of the choice controls that lie beside their control (5 on
    // the main pane and sidebar, 5 on the advanced pages).
    EXPECT_EQ(doc["clump-labels"]["en"].size(), 11u);
    EXPECT_EQ(doc["clump-labels-adv"]["en"].size(), 14u);

    EXPECT_EQ(doc["param-labels"].size(), 57u);
    for (int id = 0; id < 57; ++id)
    {
        const auto& labels = doc["param-labels"][std::to_string(id)];
        ASSERT_TRUE(labels.contains("en")) << id;
        EXPECT_LE(labels["en"].size(), 4u) << id;
        tally.list(labels["en"]);
    }
    int absentBackgrounds = 0;
    for (int id = 0; id < 57; ++id)
    {
        const std::string key = std::to_string(id);
        if (!doc["param-bgs"].contains(key))
        {
            ++absentBackgrounds;
            continue;
        }
        EXPECT_LE(doc["param-bgs"][key].size(), 3u) << id;
        tally.list(doc["param-bgs"][key]);
    }
    EXPECT_EQ(doc["param-bgs"].size(), 40u);
    EXPECT_EQ(absentBackgrounds, 17);

    // Choice texts: every choice index of the parameter is present; those without a drawing map to {}.
    const auto& choices = doc["param-string-translations"];
    EXPECT_EQ(choices.size(), 22u);
    for (const auto& entry : choices.items())
    {
        const KiParameter& p = Ki_Parameters.at(std::stoul(entry.key()));
        ASSERT_EQ(entry.value().size(), p.valueStrings.size()) << entry.key();
        for (std::size_t i = 0; i < p.valueStrings.size(); ++i)
        {
            const auto& choice = entry.value()[std::to_string(i)];
            const bool drawn = std::strncmp(p.valueStrings[i], "Reserved", 8) != 0;
            if (drawn)
            {
                ASSERT_EQ(choice["en"].size(), 1u) << entry.key() << "/" << i;
                tally.list(choice["en"]);
            }
            else
                EXPECT_EQ(choice, ordered::object()) << entry.key() << "/" << i;
        }
    }
    EXPECT_EQ(doc["hud-controls"], ordered::object());
    EXPECT_EQ(doc["flags"], ordered({{"arm", ordered::array()}}));
    EXPECT_TRUE(std::regex_match(doc["md5"].get<std::string>(), std::regex("[0-9a-f]{32}")));

    EXPECT_EQ(tally.items, 212);
    EXPECT_EQ(tally.withDark, 183);
    EXPECT_EQ(tally.verbs, (std::set<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(tally.fillKinds, std::set<std::string>{"f"});
    EXPECT_EQ(tally.strokes, 38);
    EXPECT_EQ(tally.strokeWidths, std::set<double>{1.0});
    EXPECT_EQ(tally.outlineFree, 23);
    const std::vector<std::vector<double>> shadows{
        {4, 0.3, 4278190080.0}, {4, 0.3, 4278190080.0}, {1.5, 0.5, 4278190080.0}, {1.5, 0.5, 4278190080.0}};
    EXPECT_EQ(tally.shadows, shadows);
}

namespace
{
/** The extent of an item's points: left, top, right, bottom; false for an item without points. */
bool extentOf(const ordered& item, double (&e)[4])
{
    if (item["sk_pts"].empty())
        return false;
    e[0] = e[1] = 1e9;
    e[2] = e[3] = -1e9;
    for (const auto& p : item["sk_pts"])
    {
        e[0] = std::min(e[0], p[0].get<double>());
        e[1] = std::min(e[1], p[1].get<double>());
        e[2] = std::max(e[2], p[0].get<double>());
        e[3] = std::max(e[3], p[1].get<double>());
    }
    return true;
}
} // namespace

// A control paints its labels and backgrounds on its own canvas, in its own coordinates, and only
// inside its rectangle; a choice's drawing is centred in its value rectangle, so it must fit one.
TEST(DrawingDocumentResourceTest, ControlItemsLieInsideTheirControls)
{
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    juce::MemoryInputStream compressed(blob.data, blob.size, false);
    juce::GZIPDecompressorInputStream gunzip(&compressed, false,
                                             juce::GZIPDecompressorInputStream::gzipFormat);
    const ordered doc = ordered::parse(gunzip.readEntireStreamAsString().toStdString());
    constexpr double slack = 0.01;
    for (const auto& p : Ki_Parameters)
    {
        const std::string key = std::to_string(p.index);
        std::vector<const ordered*> items;
        for (const auto& item : doc["param-labels"][key]["en"])
            items.push_back(&item);
        if (doc["param-bgs"].contains(key))
            for (const auto& item : doc["param-bgs"][key])
                items.push_back(&item);
        for (const auto* item : items)
        {
            double e[4];
            if (!extentOf(*item, e))
                continue;
            EXPECT_GE(e[0], -slack) << p.name << " " << (*item)["tag"];
            EXPECT_GE(e[1], -slack) << p.name << " " << (*item)["tag"];
            EXPECT_LE(e[2], p.bounds.width + slack) << p.name << " " << (*item)["tag"];
            EXPECT_LE(e[3], p.bounds.height + slack) << p.name << " " << (*item)["tag"];
        }
        if (!doc["param-string-translations"].contains(key) || p.valueRects.empty())
            continue;
        for (const auto& choice : doc["param-string-translations"][key].items())
            for (const auto& item : choice.value().value("en", ordered::array()))
            {
                double e[4];
                if (!extentOf(item, e))
                    continue;
                const auto& r = p.valueRects.at(std::stoul(choice.key()));
                EXPECT_LE(e[2] - e[0], r.width + slack) << p.name << " choice " << choice.key();
                EXPECT_LE(e[3] - e[1], r.height + slack) << p.name << " choice " << choice.key();
            }
    }
}

// ---- Layout: what the window's artwork and the controls' labels must keep clear of ----

namespace
{
struct Box
{
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool overlaps(const Box& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
    Box grown(double d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
    bool inside(const Box& o) const { return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom(); }
};

ordered shippedDocument()
{
    const QuandrelResources::Blob blob = QuandrelResources::kiDrawingJson();
    juce::MemoryInputStream compressed(blob.data, blob.size, false);
    juce::GZIPDecompressorInputStream gunzip(&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    return ordered::parse(gunzip.readEntireStreamAsString().toStdString());
}

Box boundsOf(const ordered& item, double dx = 0, double dy = 0)
{
    const auto& b = item["bounds"];
    return {b[0].get<double>() + dx, b[1].get<double>() + dy, b[2].get<double>(), b[3].get<double>()};
}

/** Every text of the main pane and the sidebar, in window units: the section titles and outside
    labels, the scales of the window's artwork and each control's labels and scales, with a name. */
std::vector<std::pair<std::string, Box>> textsOfTheMainPane(const ordered& doc)
{
    std::vector<std::pair<std::string, Box>> texts;
    for (const auto& item : doc["clump-labels"]["en"])
        texts.emplace_back(item["tag"].get<std::string>(), boundsOf(item));
    for (const auto& item : doc["bg"])
        if (item["tag"].get<std::string>().rfind("scale-", 0) == 0)
            texts.emplace_back(item["tag"].get<std::string>(), boundsOf(item));
    for (const auto& record : Ki_Parameters)
    {
        if (record.bounds.x >= 466.0f)
            continue;
        const auto& labels = doc["param-labels"][std::to_string(record.index)]["en"];
        for (const auto& item : labels)
            texts.emplace_back(std::to_string(record.index) + " " + item["tag"].get<std::string>(),
                               boundsOf(item, record.bounds.x, record.bounds.y));
    }
    return texts;
}
} // namespace

TEST(DrawingDocumentResourceTest, NoTextOfTheMainPaneCrossesAFramesEdge)
{
    // A frame's 1-unit edge runs through its bounds' outline: a text lies wholly inside the frame,
    // half a unit clear of the edge, or wholly outside it, half a unit clear as well.
    const ordered doc = shippedDocument();
    std::vector<std::pair<std::string, Box>> frames;
    for (const auto& item : doc["bg"])
    {
        const auto tag = item["tag"].get<std::string>();
        if (tag.size() > 6 && tag.compare(tag.size() - 6, 6, "-frame") == 0)
            frames.emplace_back(tag, boundsOf(item));
    }
    ASSERT_EQ(frames.size(), 10u);
    const auto texts = textsOfTheMainPane(doc);
    ASSERT_GT(texts.size(), 40u);
    for (const auto& [name, text] : texts)
        for (const auto& [frame, box] : frames)
            EXPECT_TRUE(text.inside(box.grown(-0.5)) || !text.overlaps(box.grown(0.5)))
                << name << " crosses the edge of " << frame;
}

TEST(DrawingDocumentResourceTest, TheSectionLetteringLeavesTitlesAndLabelsClear)
{
    // The lettering sketch draws its words over the window's artwork, at any weight between its
    // outlines for 0 and 200: no title or label may lie under any of them. The scales of the three
    // lettered sliders are drawn by the sliders themselves, above the lettering.
    const ordered doc = shippedDocument();
    const auto glyphs = nlohmann::json::parse(Ki_Sketches.at(3).glyphData);
    const std::regex number(R"(-?\d+(\.\d+)?)");
    std::vector<std::pair<std::string, Box>> words;
    for (const auto& [id, weights] : glyphs.items())
    {
        std::vector<double> values;
        for (const auto& [weight, outline] : weights.items())
        {
            const auto text = outline.get<std::string>();
            for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
                values.push_back(std::stod(it->str()));
        }
        ASSERT_GE(values.size(), 2u) << id;
        Box box{values[0], values[1], 0, 0};
        double right = values[0], bottom = values[1];
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        {
            box.x = std::min(box.x, values[i]);
            box.y = std::min(box.y, values[i + 1]);
            right = std::max(right, values[i]);
            bottom = std::max(bottom, values[i + 1]);
        }
        box.w = right - box.x;
        box.h = bottom - box.y;
        words.emplace_back(id, box);
    }
    ASSERT_EQ(words.size(), 3u);
    for (const auto& [name, text] : textsOfTheMainPane(doc))
        for (const auto& [id, word] : words)
        {
            if (name == id + " scale")
                continue;
            EXPECT_FALSE(text.overlaps(word)) << name << " lies under the lettering of parameter " << id;
        }
}

namespace
{
/** The boxes of an item's contours (each starts at a move), moved by (dx, dy). */
std::vector<Box> contoursOf(const ordered& item, double dx, double dy)
{
    std::vector<Box> boxes;
    const auto& points = item["sk_pts"];
    std::size_t p = 0;
    double l = 0, t = 0, r = 0, b = 0;
    bool open = false;
    const auto close = [&] {
        if (open)
            boxes.push_back({l + dx, t + dy, r - l, b - t});
        open = false;
    };
    const auto add = [&](std::size_t count) {
        for (std::size_t i = 0; i < count && p < points.size(); ++i, ++p)
        {
            const double x = points[p][0].get<double>(), y = points[p][1].get<double>();
            if (!open)
            {
                l = r = x;
                t = b = y;
                open = true;
            }
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    };
    for (const auto& verb : item["sk_verbs"])
        switch (verb.get<int>())
        {
        case 0: close(), add(1); break; // move
        case 1: add(1); break;          // line
        case 2: add(2); break;          // quad
        case 4: add(3); break;          // cubic
        default: break;                 // close
        }
    close();
    return boxes;
}

/** Every slider's scale, in window units, with the slider's record. */
std::vector<std::pair<const KiParameter*, ordered>> slidersScales(const ordered& doc)
{
    std::vector<std::pair<const KiParameter*, ordered>> scales;
    for (const auto& record : Ki_Parameters)
    {
        const std::string tag = "scale-" + std::to_string(record.index);
        for (const auto* list : {&doc["bg"], &doc["bg-adv"]})
            for (const auto& item : *list)
                if (item["tag"] == tag)
                    scales.emplace_back(&record, item);
        for (const auto& item : doc["param-labels"][std::to_string(record.index)]["en"])
            if (item["tag"] == "scale")
            {
                auto moved = item;
                for (auto& point : moved["sk_pts"])
                    point = {point[0].get<double>() + record.bounds.x, point[1].get<double>() + record.bounds.y};
                scales.emplace_back(&record, moved);
            }
    }
    return scales;
}
} // namespace

TEST(DrawingDocumentResourceTest, NoHoverMarkCrossesAScaleLabel)
{
    // A hovered control draws marks at its active area's corners: legs 5 long along x and 6 along y,
    // stroked 1 wide. No glyph of a scale lies under one.
    const ordered doc = shippedDocument();
    const auto scales = slidersScales(doc);
    ASSERT_EQ(scales.size(), 21u);
    for (const auto& [record, item] : scales)
    {
        const double x = record->bounds.x + record->activeArea.x, y = record->bounds.y + record->activeArea.y;
        const double r = x + record->activeArea.width, b = y + record->activeArea.height;
        const Box legs[] = {{x, y, 5, 0},     {x, y, 0, 6},     {x, b - 6, 0, 6}, {x, b, 5, 0},
                            {r - 5, b, 5, 0}, {r, b - 6, 0, 6}, {r - 5, y, 5, 0}, {r, y, 0, 6}};
        for (const auto& glyph : contoursOf(item, 0, 0))
            for (const auto& leg : legs)
                EXPECT_FALSE(glyph.overlaps(leg.grown(0.5)))
                    << record->name << ": a glyph at " << glyph.x << "," << glyph.y << " under a mark at " << leg.x
                    << "," << leg.y;
    }
}

TEST(DrawingDocumentResourceTest, TheCalibrationMarkerCoversNoScaleLabel)
{
    // The calibration marker, a triangle of size 12 (half base 0.70710677 x 12), points up at the
    // slider from the bottom edge of its 40-unit area, its tip at y 28, anywhere along x 70 to 340
    // of its sketch at (466, 334).
    const ordered doc = shippedDocument();
    const double k = 0.70710677 * 12.0;
    const Box band{466.0 + 70.0 - k, 334.0 + 28.0, 270.0 + 2.0 * k, 12.0};
    int glyphs = 0;
    for (const auto& [record, item] : slidersScales(doc))
        if (record->index == 33)
            for (const auto& glyph : contoursOf(item, 0, 0))
            {
                ++glyphs;
                EXPECT_FALSE(glyph.overlaps(band)) << glyph.x << "," << glyph.y;
            }
    EXPECT_GT(glyphs, 7);
}
