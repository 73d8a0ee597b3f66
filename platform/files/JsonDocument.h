// Parsing JSON documents that come from outside (preset files, preference files, the component
// layer's class-info state) with a limit on their nesting. The JSON library reads any depth without
// recursion, but copies, compares and writes a document by recursion, one call per level of arrays
// and objects: a crafted file of a few kilobytes would overflow the stack of whoever touches it next.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace files
{

/** The deepest nesting of arrays and objects read. The project's own files nest a few levels deep
    (the preset files eight). */
inline constexpr int maximumJsonNesting = 64;

/** Whether the text nests arrays and objects (outside its strings) more than `maximumDepth` deep. It
    counts brackets only: text that is not JSON may pass, and is then refused by the parser. */
bool nestsDeeperThan(std::string_view text, int maximumDepth);

/** The document the text holds, or a discarded value when the text is not JSON or nests deeper than
    maximumJsonNesting. */
nlohmann::json parseJson(std::string_view text);

/** The same, for callers that report the reason: throws the JSON library's parse error for text that
    is not JSON, and std::runtime_error for text that nests too deep. */
nlohmann::json parseJsonOrThrow(std::string_view text);

} // namespace files
