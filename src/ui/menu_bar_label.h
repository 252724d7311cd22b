#pragma once

#include "ui/model_view.h"

namespace tessaron {

class SymbolImage;

// The tray icon's picture: the symbol of the model's overall status ("wand.and.stars" when ready,
// "exclamationmark.triangle" when something needs attention, "moon.zzz" while Figma is closed).
class MenuBarLabel : public ModelView {
    Q_OBJECT
  public:
    explicit MenuBarLabel(AppModel &model, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }

  signals:
    void symbolChanged(const QString &symbol);

  protected:
    void sync() override;

  private:
    std::optional<QString> look_;
    QString symbol_;
};

} // namespace tessaron
