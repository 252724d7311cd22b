#pragma once

#include <QLabel>

namespace tessaron {

// Wrapping plain text shown on at most `maxLines` lines; what does not fit ends in an ellipsis. The
// label grows in height up to that many lines instead of cutting a line in half.
class ClampedLabel : public QLabel {
    Q_OBJECT
  public:
    ClampedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    QString fullText() const { return full_; }
    void setFullText(const QString &text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    QString clamped(int width) const;

    QString full_;
    int maxLines_;
};

} // namespace tessaron
