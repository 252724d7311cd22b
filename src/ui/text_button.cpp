#include "ui/text_button.h"

namespace tessaron {

TextButton::TextButton(const QString &title, std::function<void()> action, QWidget *parent)
    : Button(title, Look::link, Size::regular, parent) {
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace tessaron
