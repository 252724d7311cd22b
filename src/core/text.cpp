#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace tessaron::text {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed (RFC 3629 table).
std::size_t wellFormedLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    const std::size_t left = s.size() - i;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && isContinuation(at(i + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3)
            return 0;
        const unsigned char c1 = at(i + 1);
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return c1 >= lo && c1 <= hi && isContinuation(at(i + 2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4)
            return 0;
        const unsigned char c1 = at(i + 1);
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return c1 >= lo && c1 <= hi && isContinuation(at(i + 2)) && isContinuation(at(i + 3)) ? 4 : 0;
    }
    return 0;
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

bool validUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case: skip them eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= bytes.size())
            break;
        const std::size_t n = wellFormedLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::size_t previousCharacterStart(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    const std::size_t floor = end >= 4 ? end - 4 : 0;
    while (start > floor && isContinuation(static_cast<unsigned char>(s[start])))
        --start;
    return wellFormedLength(s, start) == end - start ? start : end - 1;
}

std::size_t characterLength(std::string_view bytes, std::size_t i) {
    const std::size_t n = wellFormedLength(bytes, i);
    return n == 0 ? 1 : n;
}

char32_t codePointAt(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
    switch (wellFormedLength(s, i)) {
    case 1:
        return at(i);
    case 2:
        return ((at(i) & 0x1F) << 6) | (at(i + 1) & 0x3F);
    case 3:
        return ((at(i) & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
    case 4:
        return ((at(i) & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) |
               (at(i + 3) & 0x3F);
    default:
        return 0xFFFD;
    }
}

std::size_t codePointCount(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); i += characterLength(bytes, i))
        ++count;
    return count;
}

std::string asciiLower(std::string_view bytes) {
    std::string out(bytes);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trimWhitespace(std::string_view bytes) {
    std::size_t begin = 0;
    while (begin < bytes.size() && isWhitespace(codePointAt(bytes, begin)))
        begin += characterLength(bytes, begin);
    std::size_t end = bytes.size();
    while (end > begin) {
        const std::size_t start = previousCharacterStart(bytes, end);
        if (!isWhitespace(codePointAt(bytes, start)) || characterLength(bytes, start) != end - start)
            break;
        end = start;
    }
    return bytes.substr(begin, end - begin);
}

std::string replaceAll(std::string_view haystack, std::string_view needle, std::string_view replacement) {
    if (needle.empty())
        return std::string(haystack);
    std::string out;
    out.reserve(haystack.size());
    std::size_t from = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, from)) {
        out.append(haystack, from, at - from);
        out.append(replacement);
        from = at + needle.size();
    }
    out.append(haystack, from);
    return out;
}

char32_t foldCase(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    // The tables below are laid out by hand, a range or a letter per cell.
    // clang-format off
    // Ranges where the capital is a fixed distance below its small letter.
    struct Shift {
        char32_t first, last;
        char32_t delta;
    };
    static constexpr Shift shifts[] = {
        {0xC0, 0xD6, 0x20},     {0xD8, 0xDE, 0x20},     {0x391, 0x3A1, 0x20},   {0x3A3, 0x3AB, 0x20},
        {0x400, 0x40F, 0x50},   {0x410, 0x42F, 0x20},   {0x531, 0x556, 0x30},   {0x10A0, 0x10C5, 0x1C60},
        {0x1C90, 0x1CBA, -0xBC0 & 0x1FFFFF}, {0x1CBD, 0x1CBF, -0xBC0 & 0x1FFFFF}, {0x2160, 0x216F, 0x10},
        {0x24B6, 0x24CF, 0x1A}, {0xFF21, 0xFF3A, 0x20},
    };
    for (const Shift &shift : shifts) {
        if (c >= shift.first && c <= shift.last)
            return (c + shift.delta) & 0x1FFFFF;
    }
    // Ranges where capital and small letter alternate: even capital, odd small.
    struct Pairs {
        char32_t first, last;
    };
    static constexpr Pairs evenPairs[] = {
        {0x100, 0x12F}, {0x132, 0x137}, {0x14A, 0x177}, {0x182, 0x185}, {0x1A0, 0x1A5}, {0x1DE, 0x1EF},
        {0x1F8, 0x21F}, {0x222, 0x233}, {0x246, 0x24F}, {0x370, 0x373}, {0x3D8, 0x3EF}, {0x460, 0x481},
        {0x48A, 0x4BF}, {0x4D0, 0x52F}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF}, {0x2C80, 0x2CE3}, {0xA640, 0xA66D},
        {0xA680, 0xA69B}, {0xA722, 0xA72F}, {0xA732, 0xA76F}, {0xA77E, 0xA787}, {0xA790, 0xA793},
        {0xA796, 0xA7A9},
    };
    for (const Pairs &range : evenPairs) {
        if (c >= range.first && c <= range.last)
            return (c % 2 == 0) ? c + 1 : c;
    }
    // Odd capital, even small.
    static constexpr Pairs oddPairs[] = {{0x139, 0x148}, {0x179, 0x17E}, {0x4C1, 0x4CE}, {0x1CD, 0x1DC}};
    for (const Pairs &range : oddPairs) {
        if (c >= range.first && c <= range.last)
            return (c % 2 == 1) ? c + 1 : c;
    }
    switch (c) {
    case 0x130: return 'i';   // capital I with dot above
    case 0x178: return 0xFF;  // capital Y with diaeresis
    case 0x17F: return 's';   // long s
    case 0x1E9E: return 0xDF; // capital sharp s
    case 0x212A: return 'k';  // Kelvin sign
    case 0x212B: return 0xE5; // Angstrom sign
    case 0x2126: return 0x3C9; // Ohm sign
    case 0x3C2: return 0x3C3; // final sigma
    case 0x386: return 0x3AC;
    case 0x388: return 0x3AD;
    case 0x389: return 0x3AE;
    case 0x38A: return 0x3AF;
    case 0x38C: return 0x3CC;
    case 0x38E: return 0x3CD;
    case 0x38F: return 0x3CE;
    case 0x4C0: return 0x4CF;
    default: return c;
    }
    // clang-format on
}

} // namespace tessaron::text
