#pragma once

#include <QPushButton>

namespace tessaron {

class Spinner;

// A push button drawn in one of three looks: standard (framed), prominent (filled with the accent
// colour) or link (accent text, no frame), in three control sizes. It may carry a symbol before its
// text or, while busy, a spinner.
class Button : public QPushButton {
    Q_OBJECT
  public:
    enum class Look { standard, prominent, link };
    enum class Size { small, regular, large };

    explicit Button(const QString &text, Look look = Look::standard, Size size = Size::regular,
                    QWidget *parent = nullptr);

    Look look() const { return look_; }
    Size controlSize() const { return size_; }

    // A symbol name (see Icons) drawn before the text; empty for none.
    void setSymbol(const QString &name);
    QString symbol() const { return symbol_; }
    // Shows a spinner before the text instead of the symbol.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // Spans the width it is given, its content centred.
    void setFullWidth(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the button paints with in its present state: the fill behind the text (invisible for links),
    // the text colour and the opacity of the whole.
    struct Colors {
        QColor fill;
        QColor text;
        qreal opacity = 1;
    };
    Colors colors() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

  private:
    int controlHeight() const;
    int padding() const;
    int decorationSide() const;
    bool hasDecoration() const { return busy_ || !symbol_.isEmpty(); }
    QRect contentRect() const;
    void placeSpinner();

    Look look_;
    Size size_;
    QString symbol_;
    bool busy_ = false;
    bool keyboardFocus_ = false;
    Spinner *spinner_ = nullptr;
};

} // namespace tessaron
