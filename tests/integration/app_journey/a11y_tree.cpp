#include "a11y_tree.h"

#include <atspi/atspi.h>

namespace tessaron::testing {

namespace {

// Takes a string libatspi handed over (and the error it may have set) and frees both.
QString taken(gchar *text, GError *error) {
    if (error)
        g_error_free(error);
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

bool hasState(AtspiAccessible *node, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

} // namespace

A11yNode::A11yNode(const A11yNode &other) : node_(other.node_) {
    if (node_)
        g_object_ref(node_);
}

A11yNode &A11yNode::operator=(const A11yNode &other) {
    if (this != &other) {
        A11yNode copy(other);
        std::swap(node_, copy.node_);
    }
    return *this;
}

A11yNode::~A11yNode() {
    if (node_)
        g_object_unref(node_);
}

A11yNode A11yNode::desktop() {
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop)
        atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
    return A11yNode(desktop);
}

QString A11yNode::name() const {
    if (!node_)
        return {};
    GError *error = nullptr;
    gchar *text = atspi_accessible_get_name(node_, &error);
    return taken(text, error);
}

QString A11yNode::description() const {
    if (!node_)
        return {};
    GError *error = nullptr;
    gchar *text = atspi_accessible_get_description(node_, &error);
    return taken(text, error);
}

int A11yNode::role() const {
    if (!node_)
        return ATSPI_ROLE_INVALID;
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(node_, &error);
    if (error) {
        g_error_free(error);
        return ATSPI_ROLE_INVALID;
    }
    return role;
}

int A11yNode::processId() const {
    if (!node_)
        return -1;
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(node_, &error);
    if (error) {
        g_error_free(error);
        return -1;
    }
    return int(pid);
}

bool A11yNode::showing() const {
    return node_ && hasState(node_, ATSPI_STATE_SHOWING);
}

bool A11yNode::enabled() const {
    return node_ && hasState(node_, ATSPI_STATE_ENABLED);
}

std::vector<A11yNode> A11yNode::children() const {
    std::vector<A11yNode> out;
    if (!node_)
        return out;
    // An application's objects follow the cache setting of the application itself.
    if (role() == ATSPI_ROLE_APPLICATION)
        atspi_accessible_set_cache_mask(node_, ATSPI_CACHE_NONE);
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(node_, &error);
    if (error) {
        g_error_free(error);
        return out;
    }
    for (gint i = 0; i < count; ++i) {
        error = nullptr;
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node_, i, &error);
        if (error)
            g_error_free(error);
        if (child)
            out.emplace_back(child);
    }
    return out;
}

std::vector<A11yNode> A11yNode::findShowing(const std::function<bool(const A11yNode &)> &match) const {
    std::vector<A11yNode> out;
    for (const A11yNode &child : children()) {
        if (!child.showing())
            continue;
        if (match(child))
            out.push_back(child);
        for (A11yNode &below : child.findShowing(match))
            out.push_back(std::move(below));
    }
    return out;
}

bool A11yNode::doAction(const QString &actionName) const {
    if (!node_)
        return false;
    AtspiAction *action = atspi_accessible_get_action_iface(node_);
    if (!action)
        return false;
    bool done = false;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    for (gint i = 0; i < count && !done; ++i) {
        gchar *raw = atspi_action_get_action_name(action, i, &error);
        const QString name = taken(raw, error);
        error = nullptr;
        if (name != actionName)
            continue;
        done = atspi_action_do_action(action, i, &error);
        if (error) {
            g_error_free(error);
            done = false;
        }
        break;
    }
    g_object_unref(action);
    return done;
}

bool connectToA11yBus(int callTimeoutMs) {
    atspi_set_timeout(callTimeoutMs, callTimeoutMs);
    const int rc = atspi_init();
    // 1: it was connected already.
    return rc == 0 || rc == 1;
}

} // namespace tessaron::testing
