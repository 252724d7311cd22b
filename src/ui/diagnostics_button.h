#pragma once

#include "ui/text_button.h"

namespace tessaron {

class AppModel;

// "Copy diagnostics", or "Diagnostics copied" once the model has copied them; a click asks the model
// to build the diagnostics text and put it on the clipboard.
class DiagnosticsButton : public TextButton {
    Q_OBJECT
  public:
    explicit DiagnosticsButton(AppModel &model, QWidget *parent = nullptr);

  private:
    void sync();

    AppModel &model_;
};

} // namespace tessaron
