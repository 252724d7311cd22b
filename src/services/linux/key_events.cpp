#include "services/linux/key_events.h"

#include <atspi/atspi-constants.h>
// Qt's `signals` keyword would clash with a member of that name in GDBus's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "services/linux/atspi_session.h"

namespace tessaron::KeyEvents {

namespace {

constexpr long controlMask = 1 << 2; // X11's ControlMask

// The registry's device event controller makes the event (with XTest).
bool generate(long keyval, const char *text, AtspiKeySynthType type) {
    GVariant *reply = AtspiSession::instance().call(
        "org.a11y.atspi.Registry", "/org/a11y/atspi/registry/deviceeventcontroller",
        "org.a11y.atspi.DeviceEventController", "GenerateKeyboardEvent",
        g_variant_new("(isu)", gint32(keyval), text ? text : "", guint32(type)), nullptr);
    if (!reply)
        return false;
    g_variant_unref(reply);
    return true;
}

} // namespace

bool available() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool tap(unsigned long keysym) {
    return available() && generate(long(keysym), nullptr, ATSPI_KEY_SYM);
}

bool tapWithControl(unsigned long keysym) {
    if (!available() || !generate(controlMask, nullptr, ATSPI_KEY_LOCKMODIFIERS))
        return false;
    const bool done = generate(long(keysym), nullptr, ATSPI_KEY_SYM);
    // Always let go of Control again, whatever happened to the key.
    const bool released = generate(controlMask, nullptr, ATSPI_KEY_UNLOCKMODIFIERS);
    return done && released;
}

bool type(const QString &text) {
    return available() && generate(0, text.toUtf8().constData(), ATSPI_KEY_STRING);
}

} // namespace tessaron::KeyEvents
