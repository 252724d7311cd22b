// The diagnostics copy. Kept apart: the text functions take the machine's facts as one record.
#include <QPointer>

#include "core/diagnostics.h"
#include "model/app_model.h"
#include "model/app_model_parts.h"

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
    const std::string text = Diagnostics::build(doctorText, snapshot_.report, TESSARON_VERSION, facts);
    c_->platform.desktop->copyText(QString::fromStdString(text));
    setDiagnosticsCopied(true);
}

} // namespace tessaron
