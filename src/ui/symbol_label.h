#pragma once

#include "ui/label.h"

#include <QWidget>

namespace tessaron {

class SymbolImage;

// A label with a symbol before its text, both in the same tint.
class SymbolLabel : public QWidget {
    Q_OBJECT
  public:
    SymbolLabel(const QString &symbol, const QString &text, Theme::TextStyle style, Theme::Tint tint,
                LabelOptions options = {}, QWidget *parent = nullptr);

    QString text() const;
    QString symbol() const;

  private:
    SymbolImage *image_;
    QLabel *label_;
};

} // namespace tessaron
