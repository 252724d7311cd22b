#include "ui/menu_bar_label.h"

#include "model/app_model.h"
#include "ui/symbol_image.h"
#include "ui/text.h"

namespace tessaron {

MenuBarLabel::MenuBarLabel(AppModel &model, QWidget *parent) : ModelView(model, parent) {
    setObjectName(QStringLiteral("menuBarLabel"));
    observe();
}

void MenuBarLabel::sync() {
    if (!differs(look_, qstr(model().status().barSymbol())))
        return;
    symbol_ = *look_;
    setBody(new SymbolImage(symbol_, Theme::Tint::primary, 16));
    emit symbolChanged(symbol_);
}

} // namespace tessaron
