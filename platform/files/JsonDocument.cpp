// Parsing JSON documents from outside with a limit on their nesting.
#include "platform/files/JsonDocument.h"

#include <stdexcept>
#include <string>

namespace files
{

// Counts open brackets outside strings in one pass over the raw text; both parse functions run
// this first, so the JSON library never builds a document that nests too deep.
bool nestsDeeperThan(std::string_view text, int maximumDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i; // the escaped character, a quote included, belongs to the string
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            // Depth rises before the test: with a limit of 2, "[[]]" passes and "[[[" returns true
            // at its third bracket.
            if (++depth > maximumDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            // Stopping at zero keeps stray leading closers from offsetting later openers.
            --depth;
        }
    }
    return false;
}

nlohmann::json parseJson(std::string_view text)
{
    if (nestsDeeperThan(text, maximumJsonNesting))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // The false turns exceptions off, so a syntax error also yields a discarded value.
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json parseJsonOrThrow(std::string_view text)
{
    if (nestsDeeperThan(text, maximumJsonNesting))
        throw std::runtime_error("arrays and objects nest more than " + std::to_string(maximumJsonNesting) +
                                 " levels deep");
    return nlohmann::json::parse(text);
}

} // namespace files
