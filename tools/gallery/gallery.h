#pragma once

#include <QDir>
#include <QString>

class QWidget;

namespace tessaron::gallery {

// Writes pictures of widgets into one folder.
class Sheet {
  public:
    explicit Sheet(QDir dir) : dir_(std::move(dir)) {}

    // Lays `view` out at `width` (0: its own width), renders it on the window background with a margin
    // of `margin`, saves it as <name>.png and deletes the view.
    void save(QWidget *view, const QString &name, int width = 0, int margin = 16);

    int count() const { return count_; }
    const QDir &dir() const { return dir_; }

  private:
    QDir dir_;
    int count_ = 0;
};

} // namespace tessaron::gallery
