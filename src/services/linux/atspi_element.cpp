#include "services/linux/atspi_element.h"

#include <algorithm>

// Qt's `signals` keyword would clash with a member of that name in GDBus's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "services/linux/atspi_session.h"

namespace tessaron::Atspi {

namespace {

constexpr const char *accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char *actionInterface = "org.a11y.atspi.Action";
constexpr const char *nullPath = "/org/a11y/atspi/null";

// An owned reply body.
struct Reply {
    GVariant *v;
    explicit Reply(GVariant *adopted) : v(adopted) {}
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    ~Reply() {
        if (v)
            g_variant_unref(v);
    }
    explicit operator bool() const { return v; }
};

Reply call(const Element &e, const char *interface, const char *method, GVariant *parameters,
           const char *replyType) {
    return Reply(AtspiSession::instance().call(e.bus, e.path, interface, method, parameters, replyType));
}

// A property of the Accessible interface, as the variant inside the reply.
Reply property(const Element &e, const char *name) {
    const Reply reply = call(e, "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", accessibleInterface, name), "(v)");
    if (!reply)
        return Reply(nullptr);
    GVariant *value = nullptr;
    g_variant_get(reply.v, "(v)", &value);
    return Reply(value);
}

std::optional<Element> elementFrom(GVariant *reference) {
    const gchar *bus = nullptr;
    const gchar *path = nullptr;
    g_variant_get(reference, "(&s&o)", &bus, &path);
    if (!bus || !path || !*bus || std::string_view(path) == nullPath)
        return std::nullopt;
    return Element{bus, path};
}

// The names of the element's actions, lowered; empty when it has none (or no Action interface).
QStringList actionNames(const Element &e) {
    QStringList names;
    const Reply reply = call(e, actionInterface, "GetActions", nullptr, "(a(sss))");
    if (!reply)
        return names;
    GVariantIter *iter = nullptr;
    g_variant_get(reply.v, "(a(sss))", &iter);
    const gchar *name = nullptr;
    while (g_variant_iter_next(iter, "(&s&s&s)", &name, nullptr, nullptr))
        names << QString::fromUtf8(name).toLower();
    g_variant_iter_free(iter);
    return names;
}

std::optional<int> indexIn(const QStringList &names, const QStringList &preferred) {
    for (const QString &wanted : preferred) {
        if (const qsizetype i = names.indexOf(wanted); i >= 0)
            return int(i);
    }
    if (!names.isEmpty())
        return 0;
    return std::nullopt;
}

} // namespace

Element desktop() {
    return {"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
}

// Each child by its index: Chromium's GetChildren leaves most of them out.
std::vector<Element> childrenOf(const Element &e) {
    std::vector<Element> out;
    const Reply count = property(e, "ChildCount");
    if (!count || !g_variant_is_of_type(count.v, G_VARIANT_TYPE_INT32))
        return out;
    const int n = std::min(int(g_variant_get_int32(count.v)), maxChildren);
    for (int i = 0; i < n; ++i) {
        const Reply child =
            call(e, accessibleInterface, "GetChildAtIndex", g_variant_new("(i)", i), "((so))");
        if (!child)
            continue;
        GVariant *reference = g_variant_get_child_value(child.v, 0);
        if (std::optional<Element> element = elementFrom(reference))
            out.push_back(std::move(*element));
        g_variant_unref(reference);
    }
    return out;
}

QString titleOf(const Element &e) {
    const Reply name = property(e, "Name");
    if (!name || !g_variant_is_of_type(name.v, G_VARIANT_TYPE_STRING))
        return {};
    return QString::fromUtf8(g_variant_get_string(name.v, nullptr));
}

AtspiRole roleOf(const Element &e) {
    const Reply reply = call(e, accessibleInterface, "GetRole", nullptr, "(u)");
    if (!reply)
        return ATSPI_ROLE_INVALID;
    guint32 role = 0;
    g_variant_get(reply.v, "(u)", &role);
    return AtspiRole(role);
}

States statesOf(const Element &e) {
    const Reply reply = call(e, accessibleInterface, "GetState", nullptr, "(au)");
    States states;
    if (!reply)
        return states;
    GVariantIter *iter = nullptr;
    g_variant_get(reply.v, "(au)", &iter);
    guint32 word = 0;
    for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i)
        states.bits |= std::uint64_t(word) << (32 * i);
    g_variant_iter_free(iter);
    return states;
}

bool hasState(const Element &e, AtspiStateType state) {
    return statesOf(e).has(state);
}

bool isShowing(const Element &e) {
    const States states = statesOf(e);
    return states.has(ATSPI_STATE_SHOWING) && !states.has(ATSPI_STATE_DEFUNCT);
}

std::optional<int> actionIndex(const Element &e, const QStringList &preferred) {
    return indexIn(actionNames(e), preferred);
}

bool doAction(const Element &e, const QStringList &preferred) {
    const States states = statesOf(e);
    if (!states.has(ATSPI_STATE_ENABLED) && !states.has(ATSPI_STATE_SENSITIVE))
        return false;
    const std::optional<int> index = actionIndex(e, preferred);
    if (!index)
        return false;
    const Reply reply = call(e, actionInterface, "DoAction", g_variant_new("(i)", *index), "(b)");
    if (!reply)
        return false;
    gboolean done = FALSE;
    g_variant_get(reply.v, "(b)", &done);
    return done;
}

const QStringList &pressActions() {
    static const QStringList names = {QStringLiteral("press"),  QStringLiteral("showmenu"),
                                      QStringLiteral("click"),  QStringLiteral("open"),
                                      QStringLiteral("select"), QStringLiteral("activate")};
    return names;
}

bool press(const Element &e) {
    return doAction(e, pressActions());
}

bool grabFocus(const Element &e) {
    const Reply reply = call(e, "org.a11y.atspi.Component", "GrabFocus", nullptr, "(b)");
    if (!reply)
        return false;
    gboolean done = FALSE;
    g_variant_get(reply.v, "(b)", &done);
    return done;
}

std::optional<Seen> firstShowing(const Element &root, const std::function<bool(const Seen &)> &wanted,
                                 int limit) {
    std::vector<Element> stack = childrenOf(root);
    std::reverse(stack.begin(), stack.end());
    int seen = 0;
    while (!stack.empty() && seen < limit) {
        Element e = std::move(stack.back());
        stack.pop_back();
        const States states = statesOf(e);
        if (!states.has(ATSPI_STATE_SHOWING) || states.has(ATSPI_STATE_DEFUNCT))
            continue;
        ++seen;
        const AtspiRole role = roleOf(e);
        Seen s{std::move(e), role, states};
        if (wanted(s))
            return s;
        if (s.role == ATSPI_ROLE_CANVAS || s.role == ATSPI_ROLE_IMAGE)
            continue;
        std::vector<Element> children = childrenOf(s.element);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return std::nullopt;
}

std::optional<Element> applicationOf(qint64 pid, const QString &name) {
    const std::vector<Element> apps = childrenOf(desktop());
    for (const Element &app : apps) {
        if (qint64(AtspiSession::instance().processOf(app.bus)) == pid)
            return app;
    }
    for (const Element &app : apps) {
        if (!name.isEmpty() && titleOf(app) == name)
            return app;
    }
    return std::nullopt;
}

} // namespace tessaron::Atspi
