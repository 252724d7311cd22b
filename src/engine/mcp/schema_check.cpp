#include "engine/mcp/schema_check.h"

#include <cmath>
#include <regex>

namespace tessaron::engine::mcp {

namespace {

using nlohmann::json;

std::size_t codePoints(const std::string &s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string number(const json &j) {
    if (j.is_number_integer())
        return std::to_string(j.get<long long>());
    std::string s = j.dump();
    return s;
}

bool hasType(const json &value, const std::string &type) {
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "null")
        return value.is_null();
    if (type == "number")
        return value.is_number();
    if (type == "integer")
        return value.is_number_integer() ||
               (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>());
    return true;
}

std::string article(const std::string &type) {
    if (type == "integer" || type == "array" || type == "object")
        return "an " + type;
    if (type == "boolean")
        return "true or false";
    return "a " + type;
}

std::optional<std::string> check(const json &schema, const json &value, const std::string &where) {
    if (!schema.is_object())
        return std::nullopt;
    const std::string subject = where.empty() ? "The arguments" : "The argument \"" + where + "\"";
    if (const auto t = schema.find("type"); t != schema.end() && t->is_string()) {
        const auto type = t->get<std::string>();
        if (!hasType(value, type))
            return subject + " must be " + article(type) + ".";
    }
    if (const auto e = schema.find("enum"); e != schema.end() && e->is_array()) {
        bool found = false;
        std::string choices;
        for (const auto &option : *e) {
            found = found || option == value;
            choices += (choices.empty() ? "" : ", ") + option.dump();
        }
        if (!found)
            return subject + " must be one of " + choices + ".";
    }
    if (value.is_number()) {
        const double v = value.get<double>();
        if (const auto m = schema.find("minimum");
            m != schema.end() && m->is_number() && v < m->get<double>())
            return subject + " must be at least " + number(*m) + ".";
        if (const auto m = schema.find("exclusiveMinimum");
            m != schema.end() && m->is_number() && v <= m->get<double>())
            return subject + " must be more than " + number(*m) + ".";
        if (const auto m = schema.find("maximum");
            m != schema.end() && m->is_number() && v > m->get<double>())
            return subject + " must be at most " + number(*m) + ".";
    }
    if (value.is_string()) {
        const auto &s = value.get_ref<const std::string &>();
        const auto n = codePoints(s);
        if (const auto m = schema.find("minLength");
            m != schema.end() && m->is_number_unsigned() && n < m->get<std::size_t>())
            return m->get<std::size_t>() == 1
                       ? subject + " must not be empty."
                       : subject + " must have at least " + number(*m) + " characters.";
        if (const auto m = schema.find("maxLength");
            m != schema.end() && m->is_number_unsigned() && n > m->get<std::size_t>())
            return subject + " must have at most " + number(*m) + " characters.";
        if (const auto p = schema.find("pattern"); p != schema.end() && p->is_string()) {
            try {
                if (!std::regex_search(s, std::regex(p->get<std::string>(), std::regex::ECMAScript)))
                    return subject + " does not have the expected form" +
                           (schema.contains("description") && schema["description"].is_string()
                                ? " (" + schema["description"].get<std::string>() + ")."
                                : ".");
            } catch (const std::regex_error &) {
                // A pattern we cannot compile checks nothing.
            }
        }
    }
    if (value.is_array()) {
        const auto n = value.size();
        if (const auto m = schema.find("minItems");
            m != schema.end() && m->is_number_unsigned() && n < m->get<std::size_t>())
            return subject + " must have at least " + number(*m) +
                   (m->get<std::size_t>() == 1 ? " item." : " items.");
        if (const auto m = schema.find("maxItems");
            m != schema.end() && m->is_number_unsigned() && n > m->get<std::size_t>())
            return subject + " must have at most " + number(*m) + " items.";
        if (const auto items = schema.find("items"); items != schema.end())
            for (std::size_t i = 0; i < n; ++i)
                if (auto problem =
                        check(*items, value[i], (where.empty() ? "" : where) + "[" + std::to_string(i) + "]"))
                    return problem;
    }
    if (value.is_object()) {
        const auto props = schema.find("properties");
        if (const auto r = schema.find("required"); r != schema.end() && r->is_array())
            for (const auto &name : *r)
                if (name.is_string() && !value.contains(name.get<std::string>()))
                    return "The argument \"" + (where.empty() ? "" : where + ".") + name.get<std::string>() +
                           "\" is missing.";
        const auto extra = schema.find("additionalProperties");
        for (const auto &[key, member] : value.items()) {
            const std::string path = where.empty() ? key : where + "." + key;
            if (props != schema.end() && props->is_object() && props->contains(key)) {
                if (auto problem = check((*props)[key], member, path))
                    return problem;
            } else if (extra != schema.end() && extra->is_boolean() && !extra->get<bool>()) {
                std::string known;
                if (props != schema.end() && props->is_object())
                    for (const auto &[name, _] : props->items())
                        known += (known.empty() ? "" : ", ") + name;
                return "There is no argument \"" + path + "\"" +
                       (known.empty() ? "; this tool takes no arguments."
                                      : "; the arguments are: " + known + ".");
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> checkArguments(const json &schema, const json &value) {
    return check(schema, value, "");
}

} // namespace tessaron::engine::mcp
