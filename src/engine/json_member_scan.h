#pragma once

// One member of a JSON document's top-level object, found without building a tree. The text may come in
// pieces of any size (a file read through a small buffer), so a settings file of many megabytes never
// sits in memory as a whole. The structure is checked on the way (brackets paired, strings closed, only
// the characters of numbers and literals outside strings, nothing after the object); the values skipped
// are not parsed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::engine {

class JsonMemberScan {
  public:
    explicit JsonMemberScan(std::string key);

    // The next piece of the text. False once the text can no longer be a JSON object (later pieces are
    // then ignored).
    bool feed(std::string_view piece);

    // After the last piece: the raw text of the last top-level member named `key` ("" when there is
    // none; as in the agents' own readers, a repeated member counts with its last value), or nothing
    // when the text is not a JSON object.
    std::optional<std::string> finish() const;

  private:
    enum class State {
        beforeObject,
        firstKey,
        nextKey,
        key,
        colon,
        value,
        string,
        scalar,
        nested,
        afterValue,
        after,
        failed
    };

    const char *stringBody(const char *p, const char *end, bool &closed);
    const char *container(const char *p, const char *end);
    void keyEnded();
    void valueEnded();

    std::string key_;
    State state_ = State::beforeObject;
    bool escaped_ = false;   // inside a string, after a backslash
    bool inString_ = false;  // inside a container, inside a string
    bool capturing_ = false; // the current value is the member asked for
    std::string keyText_;    // the current member's name as written (escapes undone only when compared)
    std::string closers_;    // the brackets the open containers of the current value wait for,
    std::size_t depth_ = 0;  // in closers_[0, depth_)
    std::string captured_;
    std::string found_;
};

} // namespace tessaron::engine
