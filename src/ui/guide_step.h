#pragma once

#include <QWidget>

class QLabel;

namespace tessaron {

class MockCard;

// One numbered step of a guide: the picture in a MockCard, and under it the step number and one
// sentence that wraps over as many lines as it needs.
class GuideStep : public QWidget {
    Q_OBJECT
  public:
    GuideStep(int number, const QString &text, QWidget *pic, QWidget *parent = nullptr);

    int number() const { return number_; }
    QString text() const;
    MockCard *card() const { return card_; }

  private:
    int number_;
    MockCard *card_;
    QLabel *text_;
};

// Lays steps side by side, top-aligned, 10 apart, sharing the width equally.
void addStepsSideBySide(QWidget *owner, const QList<GuideStep *> &steps);

} // namespace tessaron
