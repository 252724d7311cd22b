#include "core/json_events.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace tessaron {
namespace {

// Numbers are read in the C locale whatever the process's locale says about the decimal point.
locale_t cLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

class Reader {
  public:
    Reader(const char *first, const char *last, JsonEvents &events)
        : p_(first), end_(last), events_(events) {}

    bool document() {
        skipSpace();
        if (!value())
            return false;
        skipSpace();
        // As in nlohmann's reader, a NUL byte where the next token would start ends the text.
        return p_ == end_ || *p_ == '\0';
    }

  private:
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool value() {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return object();
        case '[':
            return array();
        case '"': {
            std::string_view text;
            return string(text) && events_.string(text);
        }
        case 't':
            return literal("true") && events_.boolean(true);
        case 'f':
            return literal("false") && events_.boolean(false);
        case 'n':
            return literal("null") && events_.null();
        default:
            return number();
        }
    }

    bool literal(std::string_view word) {
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    bool object() {
        ++p_;
        if (!events_.startObject())
            return false;
        for (bool done = closesAtOnce('}'); !done;) {
            skipSpace();
            std::string_view name;
            if (p_ == end_ || *p_ != '"' || !string(name) || !events_.key(name))
                return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                return false;
            ++p_;
            skipSpace();
            if (!value() || !separator('}', done))
                return false;
        }
        return events_.endObject();
    }

    bool array() {
        ++p_;
        if (!events_.startArray())
            return false;
        for (bool done = closesAtOnce(']'); !done;) {
            skipSpace();
            if (!value() || !separator(']', done))
                return false;
        }
        return events_.endArray();
    }

    // Right after an opening bracket: true (and past it) when the closing one follows.
    bool closesAtOnce(char close) {
        skipSpace();
        if (p_ < end_ && *p_ == close) {
            ++p_;
            return true;
        }
        return false;
    }

    // After a member or an element: a comma (more follow) or the closing bracket (`done`).
    bool separator(char close, bool &done) {
        skipSpace();
        if (p_ == end_)
            return false;
        if (*p_ == ',') {
            ++p_;
            return true;
        }
        if (*p_ != close)
            return false;
        ++p_;
        done = true;
        return true;
    }

    // At the opening quote. Plain ASCII text without escapes is handed out in place; anything else is
    // decoded into a buffer.
    bool string(std::string_view &text) {
        const char *start = ++p_;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                text = std::string_view(start, std::size_t(p_ - start));
                ++p_;
                return true;
            }
            if (c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p_;
        }
        buffer_.assign(start, p_);
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                text = buffer_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (c >= 0x80) {
                if (!multiByte())
                    return false;
            } else {
                buffer_.push_back(char(c));
                ++p_;
            }
        }
        return false;
    }

    bool escape() {
        if (end_ - p_ < 2)
            return false;
        const char c = p_[1];
        p_ += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            buffer_.push_back(c);
            return true;
        case 'b':
            buffer_.push_back('\b');
            return true;
        case 'f':
            buffer_.push_back('\f');
            return true;
        case 'n':
            buffer_.push_back('\n');
            return true;
        case 'r':
            buffer_.push_back('\r');
            return true;
        case 't':
            buffer_.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp))
            return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            return false; // a second half without a first
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(buffer_, cp);
        return true;
    }

    bool hex4(std::uint32_t &cp) {
        if (end_ - p_ < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p_[i]);
            if (digit < 0)
                return false;
            cp = (cp << 4) | std::uint32_t(digit);
        }
        p_ += 4;
        return true;
    }

    // One UTF-8 sequence of two to four bytes (RFC 3629: no overlong forms, no surrogates, nothing
    // above U+10FFFF).
    bool multiByte() {
        const auto lead = static_cast<unsigned char>(*p_);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end_ - p_ < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(p_[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return false;
        }
        buffer_.append(p_, std::size_t(length));
        p_ += length;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number() {
        const char *start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_ || !isDigit(*p_))
            return false;
        if (*p_ == '0')
            ++p_;
        else
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            while (p_ < end_ && isDigit(*p_))
                ++p_;
        }
        if (integral) {
            // Digits only (after the sign): accumulate, falling back to a double on overflow.
            std::uint64_t magnitude = 0;
            bool fits = true;
            for (const char *d = start + (negative ? 1 : 0); d < p_; ++d) {
                const auto digit = std::uint64_t(*d - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    fits = false;
                    break;
                }
                magnitude = magnitude * 10 + digit;
            }
            constexpr std::uint64_t signedLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
            if (fits && !negative)
                return events_.unsignedInteger(magnitude);
            if (fits && magnitude <= signedLimit)
                return events_.integer(magnitude == signedLimit ? std::numeric_limits<std::int64_t>::min()
                                                                : -std::int64_t(magnitude));
        }
        number_.assign(start, p_);
        const double value = ::strtod_l(number_.c_str(), nullptr, cLocale());
        if (!std::isfinite(value))
            return false;
        return events_.floating(value);
    }

    const char *p_;
    const char *end_;
    JsonEvents &events_;
    std::string buffer_;
    std::string number_;
};

} // namespace

bool readJsonEvents(const char *first, const char *last, JsonEvents &events) {
    return Reader(first, last, events).document();
}

} // namespace tessaron
