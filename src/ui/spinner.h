#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace tessaron {

// A small indeterminate progress spinner. It animates only while it is visible, so a hidden window
// costs no wake-ups.
class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(int diameter = 14, QWidget *parent = nullptr);

    // The colour of the spokes; invalid means the secondary text colour.
    void setColor(const QColor &color);

    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

  private:
    int diameter_;
    int step_ = 0;
    QColor color_;
    QBasicTimer timer_;
};

} // namespace tessaron
