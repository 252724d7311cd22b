#include "ui/view_desktop.h"

#include <QUrl>

namespace tessaron::ViewDesktop {

namespace {
// Main thread only, like every view.
std::shared_ptr<Desktop> &current() {
    static std::shared_ptr<Desktop> desktop = std::make_shared<NullDesktop>();
    return desktop;
}
} // namespace

void install(std::shared_ptr<Desktop> desktop) {
    current() = desktop ? std::move(desktop) : std::make_shared<NullDesktop>();
}

Desktop &get() {
    return *current();
}

void openUrl(const char *url) {
    current()->openUrl(QUrl(QString::fromUtf8(url)));
}

} // namespace tessaron::ViewDesktop
