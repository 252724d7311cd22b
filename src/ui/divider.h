#pragma once

#include <QWidget>

namespace tessaron {

// A thin horizontal line between sections, in the primary colour at low opacity.
class Divider : public QWidget {
    Q_OBJECT
  public:
    explicit Divider(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tessaron
