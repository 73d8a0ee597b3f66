// Damaged documents: every node of a small valid item list replaced by values of the wrong kind,
// shortened or removed, then built and drawn; and the named bad inputs with what survives of them.
// This file is also built and run under AddressSanitizer and UndefinedBehaviorSanitizer (with the JSON
// library's assertions on), where a read outside an array, a float-to-integer conversion out of
// range or a const operator[] on a missing key stops the run.
#include "ui/graphics/KiDrawingData.h"

#include "DrawingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using drawingtest::ScratchSupportFolder;
using json = nlohmann::json;

namespace
{
// Between them the items carry a solid fill with a stroke, a gradient, a shadow and a pattern. The
// second item has no dark style and the third has no bounds, so optional parts are absent even
// before any damage.
const char* const validItems = R"([
  {"default": {"fill": ["f", 4294901760], "stroke": [4282400832, 1]},
   "dark": {"fill": ["g", [[4278190080, [0, 0]], [4294967295, [0, 10]]]]},
   "sk_pts": [[2, 2], [20, 3], [30, 10], [25, 25], [10, 30], [4, 20], [12, 12], [18, 14], [14, 18]],
   "sk_verbs": [0, 2, 4, 1, 5, 0, 1, 1, 5], "bounds": [2, 2, 28, 28], "tag": "shape"},
  {"default": {"fill": ["f", 4278190080], "shadow": [4, 0.3, [0, 0, 30, 30], 4278190080]},
   "sk_pts": [[6, 6], [24, 6], [24, 24]], "sk_verbs": [0, 1, 1, 5], "bounds": [6, 6, 18, 18]},
  {"default": {"pattern": [0.5]}, "dark": {"pattern": [1]},
   "sk_pts": [[0, 0], [16, 0], [16, 16]], "sk_verbs": [0, 1, 1, 5]}
])";

// Values of every kind, and numbers that break ranges.
std::vector<json> badValues()
{
    // The doubles step over different limits: 4294967296 is 2^32, one past an unsigned 32-bit
    // colour, -2147483649 is one below the smallest int, 1e12 still fits 64 bits and 1e30 does
    // not. The short nested arrays have the right kind but the wrong length.
    return {json(nullptr),      json(true),
            json("text"),       json(-1),
            json(4294967296.0), json(8589934592.0),
            json(1e30),         json(-1e30),
            json(1e12),         json(0.5),
            json::array(),      json::object(),
            json::array({1}),   json::array({json::array({1})}),
            json(-2147483649.0)};
}

// Every node of the tree, as a JSON pointer.
void collectPointers(const json& node, const json::json_pointer& at, std::vector<json::json_pointer>& out)
{
    // A node is recorded before its children, so the first pointer in the list is the empty one,
    // meaning the whole document. Scalars end the recursion.
    out.push_back(at);
    if (node.is_array())
        for (std::size_t i = 0; i < node.size(); ++i)
            collectPointers(node[i], at / i, out);
    else if (node.is_object())
        for (const auto& entry : node.items())
            collectPointers(entry.value(), at / entry.key(), out);
}

// Builds with both styles and draws at two scales; the canvas must come back balanced.
void buildAndDraw(const json& items)
{
    // Damage to a dark style shows up only when that style is asked for, so one style would leave
    // part of the tree untested.
    for (const char* style : {"default", "dark"})
    {
        const KivDrawableComposite composite = KiDrawingData::getDrawableComposite(items, style);
        for (float scale : {1.0f, 2.0f})
        {
            // A new surface for each scale starts with a save count of 1 and no earlier scaling.
            // The composite is shared by both passes, so drawing must leave it usable again.
            auto surface = gfx::Surface::makeRaster(48, 48);
            surface->getCanvas()->scale(scale, scale);
            composite.skiaDraw(surface->getCanvas());
            // A failed ASSERT returns from this helper alone, which is why the helper returns
            // void; the calling test goes on and is still marked as failed.
            ASSERT_EQ(surface->getCanvas()->getSaveCount(), 1);
        }
    }
}

// A JPEG start and application marker followed by noise.
std::vector<char> damagedJpeg()
{
    // The header overwrites the first 11 of the 200 bytes. Its length field says 16 but just 7 of
    // those bytes are given, so noise already begins inside the segment. The char casts are needed
    // because 0xFF in braces would be a narrowing error where char is signed.
    std::vector<char> bytes(200, char(0x55));
    const char start[] = {char(0xFF), char(0xD8), char(0xFF), char(0xE0), 0, 16, 'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(start), std::end(start), bytes.begin());
    return bytes;
}
} // namespace

TEST(KiDrawingDataMutationTest, EveryNodeReplacedShortenedOrRemovedIsSurvived)
{
    ScratchSupportFolder support("mutations");
    support.write(".assets/pattern.jpg", damagedJpeg()); // exists, does not decode
    const json valid = json::parse(validItems);
    std::vector<json::json_pointer> pointers;
    // Pointers are gathered from the undamaged tree, so each one resolves in a fresh copy of it.
    collectPointers(valid, json::json_pointer(), pointers);
    int variants = 0;
    for (const auto& pointer : pointers)
    {
        for (const json& bad : badValues())
        {
            // Copying anew for each value keeps damage from adding up: a failure belongs to the
            // single change named in the trace.
            json mutated = valid;
            mutated[pointer] = bad;
            SCOPED_TRACE(pointer.to_string() + " = " + bad.dump());
            ASSERT_NO_THROW(buildAndDraw(mutated));
            ++variants;
        }
        // The root has no parent to be erased from, so it is replaced but not removed.
        if (pointer.empty())
            continue;
        json removed = valid;
        const json::json_pointer parent = pointer.parent_pointer();
        // The last part of a pointer is always text. An object takes it as a key, while an array
        // needs it as a number: /0/sk_pts/8 erases index 8 of sk_pts, and erasing an earlier index
        // moves the later elements down.
        if (removed[parent].is_object())
            removed[parent].erase(pointer.back());
        else
            removed[parent].erase(std::stoul(pointer.back()));
        SCOPED_TRACE("removed " + pointer.to_string());
        ASSERT_NO_THROW(buildAndDraw(removed));
        ++variants;
    }
    // Guards against a loop that passes because it hardly ran. N nodes give 15 replacements each
    // and one removal for all but the root, 16N - 1 in total, so at least 63 nodes are needed to
    // exceed 1000.
    EXPECT_GT(variants, 1000);
}

TEST(KiDrawingDataMutationTest, NamedBadInputsLoseOnlyTheirBadElement)
{
    ScratchSupportFolder support("named");
    support.write(".assets/pattern.jpg", damagedJpeg());
    // A fragment without enclosing braces, so that a case can put its own style in front and close
    // the object itself.
    const std::string outline = R"("sk_pts": [[2, 2], [12, 2], [12, 12]], "sk_verbs": [0, 1, 1, 5])";
    struct Case
    {
        const char* name;
        std::string item;
        std::function<void(const KivDrawablePath&)> check;
    };
    // 0xFF00FF00 is the 4278255360 written in the cases, so this check shows that the good fill
    // outlived the bad neighbour. The cases capture it by reference, which holds because both live
    // in this test body.
    const auto filled = [](const KivDrawablePath& p) { EXPECT_EQ(p.skFillColor, 0xFF00FF00u); };
    const Case cases[] = {
        {"a fill colour of -1", R"({"default": {"fill": ["f", -1]}, )" + outline + "}",
         [](const KivDrawablePath& p)
         {
             EXPECT_EQ(p.skFillColor, 0u);
             // The bad colour reads as 0, but the outline of the same item is still built.
             EXPECT_FALSE(p.skPath.isEmpty());
         }},
        {"a fill colour of 2^33", R"({"default": {"fill": ["f", 8589934592]}, )" + outline + "}",
         [](const KivDrawablePath& p) { EXPECT_EQ(p.skFillColor, 0u); }},
        {"a fill colour of 1e30", R"({"default": {"fill": ["f", 1e30]}, )" + outline + "}",
         [](const KivDrawablePath& p) { EXPECT_EQ(p.skFillColor, 0u); }},
        {"a fill that is not an array", R"({"default": {"fill": "f"}, )" + outline + "}",
         [](const KivDrawablePath& p) { EXPECT_EQ(p.skFillColor, 0u); }},
        {"a stroke colour of 2^33",
         R"({"default": {"fill": ["f", 4278255360], "stroke": [8589934592, 1]}, )" + outline + "}",
         [&](const KivDrawablePath& p)
         {
             filled(p);
             // 2^33 does not fit a 32-bit colour; the stroke is dropped as a whole instead of
             // being kept with a wrapped colour.
             EXPECT_FALSE(p.skStroke.isValid());
         }},
        {"a stroke without a width",
         R"({"default": {"fill": ["f", 4278255360], "stroke": [4278190080]}, )" + outline + "}",
         [&](const KivDrawablePath& p)
         {
             filled(p);
             EXPECT_FALSE(p.skStroke.isValid());
         }},
        {"a shadow radius of 1e30",
         R"({"default": {"shadow": [1e30, 0.3, [0, 0, 40, 40], 4278190080]}, )" + outline + "}",
         [](const KivDrawablePath& p)
         {
             // Stops this check before get() is called on a shadow that was not set.
             ASSERT_TRUE(p.shadow.isValid());
             EXPECT_EQ(p.shadow.get().radius, INT_MAX); // drawn with the blur cut to its cap
         }},
        {"a shadow clip of 1e12",
         R"({"default": {"shadow": [4, 0.3, [0, 0, 1e12, 1e12], 4278190080]}, )" + outline + "}",
         [](const KivDrawablePath& p)
         {
             ASSERT_TRUE(p.shadow.isValid());
             // The clip starts at 0 and its far edge of 1e12 is held at the largest int, so the
             // width is that same value.
             EXPECT_EQ(p.shadowClip.getWidth(), INT_MAX);
         }},
        {"a shadow too short keeps the fill",
         R"({"default": {"fill": ["f", 4278255360], "shadow": [4, 0.3]}, )" + outline + "}",
         [&](const KivDrawablePath& p)
         {
             filled(p);
             EXPECT_FALSE(p.shadow.isValid());
         }},
        {"a gradient with one stop",
         R"({"default": {"fill": ["g", [[4278190080, [0, 0]]]]}, )" + outline + "}",
         [](const KivDrawablePath& p) { EXPECT_EQ(p.skShader, nullptr); }},
        {"a pattern picture that does not decode",
         R"({"default": {"fill": ["f", 4278255360], "pattern": [0.5]}, )" + outline + "}",
         [&](const KivDrawablePath& p)
         {
             filled(p);
             EXPECT_EQ(p.skShader, nullptr);
         }},
        {"points without verbs", R"({"default": {"fill": ["f", 4278255360]}, "sk_pts": [[2, 2], [12, 2]]})",
         [&](const KivDrawablePath& p)
         {
             filled(p);
             // The reverse of a missing point: with no verbs the points are left unused, and the
             // fill colour is read regardless.
             EXPECT_TRUE(p.skPath.isEmpty());
         }},
        {"verbs needing more points than given",
         R"({"default": {"fill": ["f", 4278255360]}, "sk_pts": [[2, 2], [12, 2]], "sk_verbs": [0, 4, 5]})",
         [](const KivDrawablePath& p) { EXPECT_TRUE(p.skPath.isEmpty()); }},
        {"a point with one number",
         R"({"default": {"fill": ["f", 4278255360]}, "sk_pts": [[2, 2], [12]], "sk_verbs": [0, 1]})",
         [](const KivDrawablePath& p) { EXPECT_TRUE(p.skPath.isEmpty()); }},
        {"a verb of 1.5",
         R"({"default": {"fill": ["f", 4278255360]}, "sk_pts": [[2, 2], [12, 2]], "sk_verbs": [0, 1.5]})",
         [](const KivDrawablePath& p) { EXPECT_TRUE(p.skPath.isEmpty()); }},
        {"short bounds", R"({"default": {"fill": ["f", 4278255360]}, "bounds": [1, 2, 3]})",
         [](const KivDrawablePath& p) { EXPECT_TRUE(p.bounds.isEmpty()); }},
        {"a style that is not an object", R"({"default": [1, 2], )" + outline + "}",
         [](const KivDrawablePath& p)
         {
             EXPECT_EQ(p.skFillColor, 0u);
             EXPECT_FALSE(p.skStroke.isValid());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const json items = json::array({json::parse(c.item)});
        const KivDrawableComposite composite = KiDrawingData::getDrawableComposite(items, "default");
        // A bad element must not take its item out of the list. The assertion also protects the
        // index on the next line.
        ASSERT_EQ(composite.paths.size(), 1u);
        // A failed ASSERT inside a check returns from that lambda only, so the item is still built
        // and drawn below.
        c.check(composite.paths[0]);
        buildAndDraw(items);
    }
}
