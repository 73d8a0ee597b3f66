// The reader of a value text's number: what starts a number, where it ends, and the texts that hold
// none a user could mean.
#include "core/parameters/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
struct Case
{
    const char* text;
    float value; // NaN: no usable number
    const char* rest;
};
} // namespace

TEST(ValueText, LeadingNumbers)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    const std::string longDigits(41, '9'); // beyond a float
    const Case cases[] = {
        {"50 %", 50.0f, " %"},   {"4 kHz", 4.0f, " kHz"},  {"4.00kHz", 4.0f, "kHz"}, {"-1.5 dB", -1.5f, " dB"},
        {"+1.5", 1.5f, ""},      {".5", 0.5f, ""},         {"5.", 5.0f, ""},         {"-.25x", -0.25f, "x"},
        {"1e3", 1000.0f, ""},    {"2E-1 s", 0.2f, " s"},   {"1e", 1.0f, "e"},        {"0x10", 0.0f, "x10"},
        {"abc", none, ""},       {"nan", none, ""},        {"inf", none, ""},        {"-inf", none, ""},
        {"", none, ""},          {"--", none, ""},         {"-", none, ""},          {".", none, ""},
        {"1e999", none, ""},     {"-1e999", none, ""},     {"1e39", none, ""},       {" 5", none, ""},
        {longDigits.c_str(), none, ""},
    };
    for (const auto& c : cases)
    {
        const auto number = ValueText::leadingNumber(c.text);
        if (std::isnan(c.value))
        {
            EXPECT_FALSE(number.has_value()) << c.text << " read as " << number->value;
            continue;
        }
        ASSERT_TRUE(number.has_value()) << c.text;
        EXPECT_EQ(number->value, c.value) << c.text;
        EXPECT_EQ(number->rest, c.rest) << c.text;
    }
    // "-0" keeps its sign, as the laws and the snapping take it.
    const auto minusZero = ValueText::leadingNumber("-0");
    ASSERT_TRUE(minusZero.has_value());
    EXPECT_TRUE(minusZero->value == 0.0f && std::signbit(minusZero->value));
}

TEST(ValueText, BodyWithoutBlanksAndParentheses)
{
    EXPECT_EQ(ValueText::body("  -50 %\t"), "-50 %");
    EXPECT_EQ(ValueText::body("(Reserved 1)"), "Reserved 1");
    EXPECT_EQ(ValueText::body(" ( 12 ) "), "12");
    EXPECT_EQ(ValueText::body("(12"), "(12");
    EXPECT_EQ(ValueText::body("()"), "");
    EXPECT_EQ(ValueText::body(""), "");
}
