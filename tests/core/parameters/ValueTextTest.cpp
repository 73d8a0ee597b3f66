// The reader of a value text's number: what starts a number, where it ends, what a number past the
// float range reads as, and the texts that hold none a user could mean.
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
    const float largest = std::numeric_limits<float>::max();
    const std::string longDigits(41, '9');                      // past a float, within a double
    const std::string pastDouble = "1" + std::string(400, '0') + "e-5"; // past a double, however it ends
    const std::string tinyFraction = "0." + std::string(330, '0') + "1e5"; // below a double, though raised
    const Case cases[] = {
        {"50 %", 50.0f, " %"},   {"4 kHz", 4.0f, " kHz"},  {"4.00kHz", 4.0f, "kHz"}, {"-1.5 dB", -1.5f, " dB"},
        {"+1.5", 1.5f, ""},      {".5", 0.5f, ""},         {"5.", 5.0f, ""},         {"-.25x", -0.25f, "x"},
        {"1e3", 1000.0f, ""},    {"2E-1 s", 0.2f, " s"},   {"1e", 1.0f, "e"},        {"0x10", 0.0f, "x10"},
        {"abc", none, ""},       {"nan", none, ""},        {"inf", none, ""},        {"-inf", none, ""},
        {"", none, ""},          {"--", none, ""},         {"-", none, ""},          {".", none, ""},
        {" 5", none, ""},
        // Past the float range: its end, of the number's sign; closer to 0 than its smallest: 0.
        {"1e39", largest, ""},   {"1e308", largest, ""},   {"-1e308", -largest, ""}, {"1e+999x", largest, "x"},
        {"1e999", largest, ""},  {"-1e999", -largest, ""}, {"1e-400", 0.0f, ""},     {"1e-46", 0.0f, ""},
        {"1e-45", 1e-45f, ""},   {"0.0001e400", largest, ""},
        {"1e308 kHz", largest, " kHz"},
        {longDigits.c_str(), largest, ""},
        {pastDouble.c_str(), largest, ""},
        {tinyFraction.c_str(), 0.0f, ""},
        // The minus sign U+2212 ("−", in UTF-8) is a minus.
        {"−5", -5.0f, ""},       {"−6.0 dB", -6.0f, " dB"}, {"−1e308", -largest, ""}, {"−", none, ""},
        {"−-5", none, ""},       {"-−5", none, ""},
        {"\342\2105", none, ""}, // its first two bytes alone are no sign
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
    // "-0" keeps its sign, as the laws and the snapping take it, and so does a negative number
    // closer to 0 than a float's smallest.
    for (const char* text : {"-0", "-1e-400", "−0"})
    {
        const auto minusZero = ValueText::leadingNumber(text);
        ASSERT_TRUE(minusZero.has_value()) << text;
        EXPECT_TRUE(minusZero->value == 0.0f && std::signbit(minusZero->value)) << text;
    }
}

TEST(ValueText, NearestFloatHoldsToTheFloatRange)
{
    const float largest = std::numeric_limits<float>::max();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ValueText::nearestFloat(4000.0), 4000.0f);
    EXPECT_EQ(ValueText::nearestFloat(1e38 * 1000.0), largest);
    EXPECT_EQ(ValueText::nearestFloat(-1e300), -largest);
    EXPECT_EQ(ValueText::nearestFloat(inf), largest);
    EXPECT_EQ(ValueText::nearestFloat(-inf), -largest);
    EXPECT_EQ(ValueText::nearestFloat(1e-300), 0.0f);
    EXPECT_TRUE(std::isnan(ValueText::nearestFloat(std::nan(""))));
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
