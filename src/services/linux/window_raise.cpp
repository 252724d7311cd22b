#include "services/linux/window_raise.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include <xcb/xcb.h>

namespace tessaron {

bool activateOverDBus(const QString &desktopEntryId) {
    QString name = desktopEntryId;
    if (name.endsWith(QLatin1String(".desktop")))
        name.chop(8);
    // A well-known name has at least two elements; "figma-linux" can never be one.
    if (!name.contains('.'))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Only a client that already runs: asking an unowned name would start one through D-Bus activation.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    if (!owned.isValid() || !owned.value())
        return false;
    QString path = QLatin1Char('/') + name;
    path.replace('.', '/').replace('-', '_');
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, path, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << QVariantMap{};
    return bus.send(call);
}

namespace {

struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t *x, const char *name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<xcb_window_t> windowList(xcb_connection_t *x, xcb_window_t root, xcb_atom_t property) {
    std::vector<xcb_window_t> out;
    if (property == XCB_ATOM_NONE)
        return out;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, root, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (reply && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        out.assign(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
    }
    return out;
}

std::vector<xcb_window_t> rootChildren(xcb_connection_t *x, xcb_window_t root) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

bool ownedBy(xcb_connection_t *x, xcb_window_t window, xcb_atom_t pidAtom, qint64 pid) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4 &&
           *static_cast<const uint32_t *>(xcb_get_property_value(reply.get())) == uint32_t(pid);
}

bool viewable(xcb_connection_t *x, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

bool raiseX11WindowOf(qint64 pid) {
    if (pid <= 0 || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t *x = xcb_connect(nullptr, &screenNumber);
    const auto disconnect =
        std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)>(x, xcb_disconnect);
    if (xcb_connection_has_error(x))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    const xcb_window_t root = screens.data->root;

    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    if (pidAtom == XCB_ATOM_NONE)
        return false;
    // The window manager's list of managed windows; without a window manager, the root's children.
    std::vector<xcb_window_t> candidates = windowList(x, root, atom(x, "_NET_CLIENT_LIST"));
    const bool managed = !candidates.empty();
    if (!managed)
        candidates = rootChildren(x, root);

    xcb_window_t target = XCB_WINDOW_NONE;
    for (xcb_window_t window : candidates) {
        if (ownedBy(x, window, pidAtom, pid) && (managed || viewable(x, window))) {
            target = window;
            break;
        }
    }
    if (target == XCB_WINDOW_NONE)
        return false;

    if (managed) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = target;
        message.type = atom(x, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // the request comes from a pager-like tool, acting for the user
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(x, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
    }
    xcb_flush(x);
    return true;
}

} // namespace tessaron
