// The product's pages on the maker's web site: every setting URL starts with the product page.
#pragma once

namespace juce
{

/** The product's page; the setting URL, the manual and the help links are built from it. */
inline constexpr const char* ProductPageAddress = "https://www.vantrelle.com/quandrel";
/** The manual of this version. */
inline constexpr const char* ManualPageAddress = "https://www.vantrelle.com/quandrel/manual/3.9";

} // namespace juce
