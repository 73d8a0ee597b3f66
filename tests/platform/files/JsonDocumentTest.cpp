/*
 * Checks the nesting limit for JSON from both sides: on raw text, then through two parsers, one
 * refusing with a discarded value and the other with an exception.
 */
#include "platform/files/JsonDocument.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
// nested(2, "7") gives [[7]]; without inner the innermost array is empty but still counts as a
// level.
std::string nested(int depth, const std::string& inner = "")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}
} // namespace

TEST(JsonDocument, CountsTheNestingOfArraysAndObjectsOutsideStrings)
{
    struct Case
    {
        const char* what;
        std::string text;
        int limit;
        bool deeper;
    };
    // The limit itself is allowed: in the first row the object is level 1 and [2] level 2, while
    // [[1]] in the second reaches 3.
    const Case cases[] = {
        {"flat", R"({"a": 1, "b": [2]})", 2, false},
        {"one level past the limit", R"({"a": [[1]]})", 2, true},
        {"at the limit", nested(64), 64, false},
        {"one past it", nested(65), 64, true},
        {"brackets in a string", R"({"a": "[[[[{{{{"})", 1, false},
        {"an escaped quote does not end the string", R"({"a": "\"[[[[", "b": 1})", 1, false},
        {"an escaped backslash does", R"({"a": "\\", "b": [[1]]})", 2, true},
        {"closings never take the count below zero", "]]]]" + nested(3), 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::nestsDeeperThan(c.text, c.limit), c.deeper) << c.what;
}

TEST(JsonDocument, DocumentsNestedTooDeepAreRefusedLikeTextThatIsNotJson)
{
    EXPECT_EQ(files::parseJson(nested(files::maximumJsonNesting, "7")).dump(), nested(files::maximumJsonNesting, "7"));
    EXPECT_TRUE(files::parseJson(nested(files::maximumJsonNesting + 1)).is_discarded());
    EXPECT_TRUE(files::parseJson(R"({"a": )").is_discarded());

    // parse_error does not derive from std::runtime_error, so these two lines tell excessive depth
    // from broken syntax.
    EXPECT_THROW(files::parseJsonOrThrow(nested(100000)), std::runtime_error);
    EXPECT_THROW(files::parseJsonOrThrow("[1,"), nlohmann::json::parse_error);
    EXPECT_EQ(files::parseJsonOrThrow(R"({"a": [1]})"), (nlohmann::json{{"a", {1}}}));
}
