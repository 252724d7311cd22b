#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaron {

// What a JSON text contains, in the order it appears. Returning false from any call stops the read.
class JsonEvents {
  public:
    virtual ~JsonEvents() = default;
    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    // A number without fraction or exponent: negative ones that fit 64 bits signed come as `integer`,
    // the others that fit 64 bits unsigned as `unsignedInteger`, larger ones as `floating`.
    virtual bool integer(std::int64_t value) = 0;
    virtual bool unsignedInteger(std::uint64_t value) = 0;
    virtual bool floating(double value) = 0;
    // Decoded text (escapes resolved); the view is valid during the call only.
    virtual bool string(std::string_view text) = 0;
    virtual bool key(std::string_view name) = 0;
    virtual bool startObject() = 0;
    virtual bool endObject() = 0;
    virtual bool startArray() = 0;
    virtual bool endArray() = 0;
};

// Reads [first, last) as exactly one JSON value (RFC 8259, nothing else but white space around it; as
// in nlohmann's reader, a NUL byte after the value ends the text) and reports it to `events`. Strings must be
// valid UTF-8 and their escapes well formed (a \u escape of a surrogate must be half of a pair); numbers
// beyond the range of a double are an error. False when the text is not JSON or `events` stopped the read.
//
// This is the same language nlohmann's strict parser accepts; the report parser uses it because it does
// not build or copy what the report does not keep, which makes it several times faster.
bool readJsonEvents(const char *first, const char *last, JsonEvents &events);

} // namespace tessaron
