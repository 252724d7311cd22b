#include "services/linux/key_events.h"

#include <atspi/atspi.h>

namespace tessaron::KeyEvents {

namespace {

constexpr long controlMask = 1 << 2; // X11's ControlMask

bool generate(long keyval, const char *text, AtspiKeySynthType type) {
    GError *error = nullptr;
    const bool done = atspi_generate_keyboard_event(keyval, text, type, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return done;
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
