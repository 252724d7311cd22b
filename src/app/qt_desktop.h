#pragma once

#include "services/desktop.h"

namespace tessaron {

// The desktop through Qt: the default browser, the clipboard and the file dialog.
class QtDesktop final : public Desktop {
  public:
    void openUrl(const QUrl &url) override;
    void copyText(const QString &text) override;
    std::optional<QString> chooseFile(const FileChooserOptions &options) override;
};

} // namespace tessaron
