#pragma once

#include <QList>
#include <QWidget>

namespace tessaron {

class GuideStep;

// The picture guides for the two things the user has to do by hand. They are pictures only: they read
// nothing and call nothing; the buttons beside them belong to the views that place them.

// Three steps to switch on the desktop's accessibility permission for Tessaron.
class AccessGuideView : public QWidget {
    Q_OBJECT
  public:
    explicit AccessGuideView(QWidget *parent = nullptr);
    const QList<GuideStep *> &steps() const { return steps_; }

  private:
    QList<GuideStep *> steps_;
};

// Three steps to open the plugin by hand from Figma's Plugins menu.
class ManualOpenGuideView : public QWidget {
    Q_OBJECT
  public:
    explicit ManualOpenGuideView(QWidget *parent = nullptr);
    const QList<GuideStep *> &steps() const { return steps_; }

  private:
    QList<GuideStep *> steps_;
};

// What the open plugin looks like in Figma; with `manual` it is preceded by the three hand steps.
class OpenGuideView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int singleStepMaxWidth = 220;

    explicit OpenGuideView(bool manual, QWidget *parent = nullptr);
    bool manual() const { return manual_; }
    const QList<GuideStep *> &steps() const { return steps_; }

  private:
    bool manual_;
    QList<GuideStep *> steps_;
};

} // namespace tessaron
