#include "engine/json_member_scan.h"

#include <array>

#include <nlohmann/json.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tessaron::engine {

namespace {

enum Kind : unsigned char { invalid, space, separator, literal, quote, open, close };

// What each byte is outside strings: white space, separators, the characters of numbers and of true,
// false and null, quotes and brackets. Anything else means the text is not JSON.
constexpr std::array<unsigned char, 256> kindTable() {
    std::array<unsigned char, 256> t{};
    for (const char c : std::string_view(" \t\r\n"))
        t[static_cast<unsigned char>(c)] = space;
    for (const char c : std::string_view(",:"))
        t[static_cast<unsigned char>(c)] = separator;
    for (const char c : std::string_view("0123456789+-.eEtruefalsn"))
        t[static_cast<unsigned char>(c)] = literal;
    t['"'] = quote;
    t['{'] = t['['] = open;
    t['}'] = t[']'] = close;
    return t;
}
constexpr auto kinds = kindTable();

Kind kindOf(char c) {
    return Kind(kinds[static_cast<unsigned char>(c)]);
}

// White space, separators and literal characters: what a container's scan passes over.
bool plain(char c) {
    return unsigned(kinds[static_cast<unsigned char>(c)] - space) <= unsigned(literal - space);
}

const char *skipSpace(const char *p, const char *end) {
    while (p < end && kindOf(*p) == space)
        ++p;
    return p;
}

// The first quote or backslash in [p, end), or end; 16 bytes at a time where the processor allows.
const char *quoteOrBackslash(const char *p, const char *end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (found)
            return p + __builtin_ctz(unsigned(found));
    }
#endif
    while (p < end && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// Past white space, separators and literal characters: what a container's scan passes over. Runs of
// spaces (a pretty-printed file's indentation) go 16 at a time where the processor allows.
const char *skipPlain(const char *p, const char *end) {
    while (p < end && plain(*p)) {
#ifdef __SSE2__
        if (*p == ' ' && end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const unsigned spaces = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
            p += spaces == 0xFFFFu ? 16 : __builtin_ctz(~spaces);
            continue;
        }
#endif
        ++p;
    }
    return p;
}

} // namespace

JsonMemberScan::JsonMemberScan(std::string key) : key_(std::move(key)) {}

// The rest of a string whose opening quote is behind: past its closing quote (`closed`), or to the end of
// the piece. A backslash takes the character after it as it is, in this piece or the next.
const char *JsonMemberScan::stringBody(const char *p, const char *end, bool &closed) {
    closed = false;
    while (p < end) {
        if (escaped_) {
            escaped_ = false;
            ++p;
            continue;
        }
        p = quoteOrBackslash(p, end);
        if (p == end)
            return p;
        if (*p == '\\') {
            escaped_ = true;
            ++p;
            continue;
        }
        closed = true;
        return p + 1;
    }
    return p;
}

// A container value from its opening bracket on; the state turns to afterValue once it is closed.
const char *JsonMemberScan::container(const char *p, const char *end) {
    while (p < end) {
        if (inString_) {
            bool closed = false;
            p = stringBody(p, end, closed);
            if (!closed)
                return p;
            inString_ = false;
            continue;
        }
        const char c = *p;
        switch (kindOf(c)) {
        case space:
        case separator:
        case literal:
            p = skipPlain(p, end);
            break;
        case quote:
            inString_ = true;
            ++p;
            break;
        case open:
            if (depth_ == closers_.size())
                closers_.resize(2 * closers_.size() + 32);
            closers_[depth_++] = c == '{' ? '}' : ']';
            ++p;
            break;
        case close:
            if (depth_ == 0 || closers_[depth_ - 1] != c) {
                state_ = State::failed;
                return p;
            }
            --depth_;
            ++p;
            if (depth_ == 0) {
                state_ = State::afterValue;
                return p;
            }
            break;
        case invalid:
            state_ = State::failed;
            return p;
        }
    }
    return p;
}

void JsonMemberScan::keyEnded() {
    bool matches = keyText_ == key_;
    if (!matches && keyText_.find('\\') != std::string::npos) {
        const auto decoded = nlohmann::json::parse("\"" + keyText_ + "\"", nullptr, false);
        matches = decoded.is_string() && decoded.get<std::string>() == key_;
    }
    capturing_ = matches;
    captured_.clear();
}

void JsonMemberScan::valueEnded() {
    if (capturing_) {
        found_ = std::move(captured_);
        captured_.clear();
        capturing_ = false;
    }
}

bool JsonMemberScan::feed(std::string_view piece) {
    const char *p = piece.data();
    const char *const end = p + piece.size();
    while (p < end && state_ != State::failed) {
        switch (state_) {
        case State::beforeObject:
            p = skipSpace(p, end);
            if (p < end)
                state_ = *p++ == '{' ? State::firstKey : State::failed;
            break;
        case State::firstKey:
        case State::nextKey:
            p = skipSpace(p, end);
            if (p == end)
                break;
            if (*p == '}' && state_ == State::firstKey) {
                state_ = State::after;
            } else if (*p == '"') {
                keyText_.clear();
                state_ = State::key;
            } else {
                state_ = State::failed;
            }
            ++p;
            break;
        case State::key: {
            const char *from = p;
            bool closed = false;
            p = stringBody(p, end, closed);
            keyText_.append(from, std::size_t((closed ? p - 1 : p) - from));
            if (closed) {
                keyEnded();
                state_ = State::colon;
            }
            break;
        }
        case State::colon:
            p = skipSpace(p, end);
            if (p < end)
                state_ = *p++ == ':' ? State::value : State::failed;
            break;
        case State::value:
            p = skipSpace(p, end);
            if (p == end)
                break;
            switch (kindOf(*p)) {
            case quote:
                if (capturing_)
                    captured_ += '"';
                ++p;
                state_ = State::string;
                break;
            case open:
                state_ = State::nested;
                break;
            case literal:
                state_ = State::scalar;
                break;
            default:
                state_ = State::failed;
            }
            break;
        case State::string: {
            const char *from = p;
            bool closed = false;
            p = stringBody(p, end, closed);
            if (capturing_)
                captured_.append(from, std::size_t(p - from));
            if (closed) {
                state_ = State::afterValue;
                valueEnded();
            }
            break;
        }
        case State::scalar: {
            const char *from = p;
            while (p < end && kindOf(*p) == literal)
                ++p;
            if (capturing_)
                captured_.append(from, std::size_t(p - from));
            if (p < end) {
                state_ = State::afterValue;
                valueEnded();
            }
            break;
        }
        case State::nested: {
            const char *from = p;
            p = container(p, end);
            if (capturing_)
                captured_.append(from, std::size_t(p - from));
            if (state_ == State::afterValue)
                valueEnded();
            break;
        }
        case State::afterValue:
            p = skipSpace(p, end);
            if (p == end)
                break;
            state_ = *p == ',' ? State::nextKey : *p == '}' ? State::after : State::failed;
            ++p;
            break;
        case State::after:
            p = skipSpace(p, end);
            if (p < end)
                state_ = State::failed;
            break;
        case State::failed:
            break;
        }
    }
    return state_ != State::failed;
}

std::optional<std::string> JsonMemberScan::finish() const {
    if (state_ != State::after)
        return std::nullopt;
    return found_;
}

} // namespace tessaron::engine
