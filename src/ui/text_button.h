#pragma once

#include "ui/button.h"

#include <functional>

namespace tessaron {

// A borderless text button: its title in the accent colour, no frame, no background. Clicking it calls
// `action` and nothing else.
class TextButton : public Button {
    Q_OBJECT
  public:
    TextButton(const QString &title, std::function<void()> action, QWidget *parent = nullptr);
};

} // namespace tessaron
