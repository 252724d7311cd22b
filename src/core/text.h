#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small helpers over UTF-8 text shared by the core rules. Invalid UTF-8 never makes them fail: a byte
// that does not start a well-formed character counts as one character of its own.
namespace tessaron::text {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). NUL bytes are allowed.
bool validUtf8(std::string_view bytes);

// The number of code points; an ill-formed byte counts as one.
std::size_t codePointCount(std::string_view bytes);

// The length in bytes of the character starting at `bytes[i]` (1 for an ill-formed byte).
std::size_t characterLength(std::string_view bytes, std::size_t i);

// The start of the character that ends just before `end` (end - 1 when that byte is ill-formed).
std::size_t previousCharacterStart(std::string_view bytes, std::size_t end);

// The code point starting at `bytes[i]`, or U+FFFD for an ill-formed byte.
char32_t codePointAt(std::string_view bytes, std::size_t i);

// The simple lower-case fold of a code point for the scripts whose letters have case: Latin (with its
// extended and full-width forms), Greek, Cyrillic, Armenian and Georgian. Any other code point is itself.
char32_t foldCase(char32_t c);

// A–Z to a–z; every other byte unchanged.
std::string asciiLower(std::string_view bytes);

// Removes Unicode white space and line breaks (White_Space: spaces, tabs, line feeds, U+0085, U+00A0,
// U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) from both ends.
std::string_view trimWhitespace(std::string_view bytes);

// Every occurrence of `needle`, searched left to right without overlap, replaced by `replacement`
// (the text that results is not searched again). An empty needle changes nothing.
std::string replaceAll(std::string_view haystack, std::string_view needle, std::string_view replacement);
inline std::string removeAll(std::string_view haystack, std::string_view needle) {
    return replaceAll(haystack, needle, {});
}

} // namespace tessaron::text
