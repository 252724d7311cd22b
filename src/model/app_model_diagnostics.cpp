// The diagnostics copy. Kept apart: the text functions take the machine's facts as one record.
#include <QPointer>

#include "core/diagnostics.h"
#include "model/app_model.h"
#include "model/app_model_parts.h"
#include "version.h"

namespace tessaron {

QCoro::Task<> AppModel::copyDiagnostics() {
    QPointer<AppModel> self(this);
    const std::string doctorText = co_await c_->engine->diagnostics();
    if (!self) {
        co_return;
    }
    const SystemFactsSource &source = c_->platform.systemFacts;
    const SystemFacts facts{source.home().toStdString(), source.userName().toStdString(),
                            source.hostName().toStdString(), source.osVersionText().toStdString(),
                            source.preferredLanguages()};
    // The version compiled into the application, which is always there.
    std::string text = Diagnostics::build(doctorText, snapshot_.report, TESSARON_VERSION, facts);
    // How the plugin was last opened in the running Figma client (the next open goes straight there).
    const std::optional<OpenRoute> route = c_->opener.access ? c_->opener.access->lastRoute() : std::nullopt;
    const std::string routeLine =
        "Plugin opened through: " + (route ? routeName(*route).toStdString() : std::string("not yet")) + "\n";
    // After the header's three lines, with the other facts about this machine.
    std::size_t afterHeader = 0;
    for (int line = 0; line < 3 && afterHeader != std::string::npos; ++line) {
        afterHeader = text.find('\n', afterHeader);
        if (afterHeader != std::string::npos)
            ++afterHeader;
    }
    text.insert(afterHeader == std::string::npos ? text.size() : afterHeader, routeLine);
    c_->platform.desktop->copyText(QString::fromStdString(text));
    setDiagnosticsCopied(true);
}

} // namespace tessaron
