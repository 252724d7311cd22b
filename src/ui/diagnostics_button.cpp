#include "ui/diagnostics_button.h"

#include "model/app_model.h"
#include "ui/text.h"

namespace tessaron {

DiagnosticsButton::DiagnosticsButton(AppModel &model, QWidget *parent)
    : TextButton(
          QString(), [&model] { model.copyDiagnostics(); }, parent),
      model_(model) {
    connect(&model_, &AppModel::changed, this, &DiagnosticsButton::sync);
    sync();
}

void DiagnosticsButton::sync() {
    const QString title = model_.diagnosticsCopied() ? pick("Diagnostics copied", "已复制诊断信息")
                                                     : pick("Copy diagnostics", "复制诊断信息");
    if (title != text()) {
        setText(title);
        updateGeometry();
    }
}

} // namespace tessaron
