#include "services/linux/atspi_element.h"

#include <algorithm>

namespace tessaron::Atspi {

std::vector<Element> childrenOf(const Element &e) {
    std::vector<Element> out;
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(e.get(), &error);
    if (error) {
        g_error_free(error);
        return out;
    }
    for (int i = 0; i < count && i < maxChildren; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(e.get(), i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (child)
            out.emplace_back(child);
    }
    return out;
}

QString titleOf(const Element &e) {
    GError *error = nullptr;
    gchar *name = atspi_accessible_get_name(e.get(), &error);
    if (error) {
        g_error_free(error);
        return {};
    }
    const QString title = QString::fromUtf8(name ? name : "");
    g_free(name);
    return title;
}

AtspiRole roleOf(const Element &e) {
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(e.get(), &error);
    if (error) {
        g_error_free(error);
        return ATSPI_ROLE_INVALID;
    }
    return role;
}

bool hasState(const Element &e, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(e.get());
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

bool isShowing(const Element &e) {
    AtspiStateSet *states = atspi_accessible_get_state_set(e.get());
    if (!states)
        return false;
    const bool showing =
        atspi_state_set_contains(states, ATSPI_STATE_SHOWING) && !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    g_object_unref(states);
    return showing;
}

namespace {

std::optional<int> indexIn(AtspiAction *action, const QStringList &preferred) {
    GError *error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    std::optional<int> best;
    qsizetype bestRank = preferred.size();
    for (int i = 0; i < count; ++i) {
        gchar *name = atspi_action_get_action_name(action, i, &error);
        if (error) {
            g_clear_error(&error);
            continue;
        }
        const qsizetype rank = preferred.indexOf(QString::fromUtf8(name ? name : "").toLower());
        g_free(name);
        if (rank >= 0 && rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    if (!best && count > 0)
        best = 0;
    return best;
}

} // namespace

std::optional<int> actionIndex(const Element &e, const QStringList &preferred) {
    AtspiAction *action = atspi_accessible_get_action_iface(e.get());
    if (!action)
        return std::nullopt;
    const std::optional<int> index = indexIn(action, preferred);
    g_object_unref(action);
    return index;
}

bool doAction(const Element &e, const QStringList &preferred) {
    if (!hasState(e, ATSPI_STATE_ENABLED) && !hasState(e, ATSPI_STATE_SENSITIVE))
        return false;
    AtspiAction *action = atspi_accessible_get_action_iface(e.get());
    if (!action)
        return false;
    bool done = false;
    if (const std::optional<int> index = indexIn(action, preferred)) {
        GError *error = nullptr;
        done = atspi_action_do_action(action, *index, &error);
        if (error) {
            g_error_free(error);
            done = false;
        }
    }
    g_object_unref(action);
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

std::vector<Seen> showingDescendants(const Element &root, int limit, AtspiRole leafRole) {
    std::vector<Seen> out;
    std::vector<Element> stack = childrenOf(root);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty() && int(out.size()) < limit) {
        Element e = std::move(stack.back());
        stack.pop_back();
        if (!isShowing(e))
            continue;
        const AtspiRole role = roleOf(e);
        out.push_back({e, role, titleOf(e)});
        // A canvas or an image holds nothing to press.
        if (role == ATSPI_ROLE_CANVAS || role == ATSPI_ROLE_IMAGE || role == leafRole)
            continue;
        std::vector<Element> children = childrenOf(e);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return out;
}

std::optional<Element> applicationOf(qint64 pid, const QString &name) {
    AtspiAccessible *rawDesktop = atspi_get_desktop(0);
    if (!rawDesktop)
        return std::nullopt;
    const Element desktop(rawDesktop);
    const std::vector<Element> apps = childrenOf(desktop);
    for (const Element &app : apps) {
        GError *error = nullptr;
        const guint appPid = atspi_accessible_get_process_id(app.get(), &error);
        if (error) {
            g_error_free(error);
            continue;
        }
        if (qint64(appPid) == pid)
            return app;
    }
    for (const Element &app : apps) {
        if (!name.isEmpty() && titleOf(app) == name)
            return app;
    }
    return std::nullopt;
}

} // namespace tessaron::Atspi
