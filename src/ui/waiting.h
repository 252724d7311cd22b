#pragma once

#include <QWidget>

class QLabel;

namespace tessaron {

class Spinner;

// A small spinner followed by a text in the secondary colour: Tessaron is waiting for something.
class Waiting : public QWidget {
    Q_OBJECT
  public:
    explicit Waiting(const QString &text, QWidget *parent = nullptr);
    QString text() const;

  private:
    QLabel *label_;
};

} // namespace tessaron
