#pragma once

#include "ui/theme.h"

#include <QWidget>

namespace tessaron {

// One of our symbols (see Icons) drawn at a text size, centred in a box of fixed width, in a theme tint.
class SymbolImage : public QWidget {
    Q_OBJECT
  public:
    // `size` is the font size the symbol stands beside; `boxWidth` 0 means as wide as the symbol.
    SymbolImage(const QString &name, Theme::Tint tint, qreal size, int boxWidth = 0,
                QWidget *parent = nullptr);

    QString name() const { return name_; }
    Theme::Tint tint() const { return tint_; }
    void setSymbol(const QString &name, Theme::Tint tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    qreal side() const;

    QString name_;
    Theme::Tint tint_;
    qreal size_;
    int boxWidth_;
};

} // namespace tessaron
