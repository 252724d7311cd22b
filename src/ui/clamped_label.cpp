#include "ui/clamped_label.h"

#include <QTextLayout>

namespace tessaron {

ClampedLabel::ClampedLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), full_(text), maxLines_(std::max(1, maxLines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    // The whole text stays available to screen readers even when the shown one is shortened.
    setAccessibleName(text);
}

void ClampedLabel::setFullText(const QString &text) {
    full_ = text;
    setAccessibleName(text);
    setText(clamped(width()));
    updateGeometry();
}

QString ClampedLabel::clamped(int width) const {
    if (width <= 0)
        return full_;
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    for (int n = 0;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == maxLines_ - 1) {
            lastStart = line.textStart();
            // Whatever is left goes on the last line, shortened to fit.
            layout.endLayout();
            const QString rest = full_.mid(lastStart);
            lines << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
            return lines.join(QLatin1Char('\n'));
        }
        lines << full_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return full_;
}

int ClampedLabel::heightForWidth(int width) const {
    const QString shown = clamped(width);
    const int lines =
        std::min<int>(maxLines_, fontMetrics()
                                         .boundingRect(QRect(0, 0, width, 100000),
                                                       Qt::TextWordWrap | Qt::TextWrapAnywhere, shown)
                                         .height() /
                                     std::max(1, fontMetrics().lineSpacing()));
    return std::max(1, lines) * fontMetrics().lineSpacing() + contentsMargins().top() +
           contentsMargins().bottom();
}

QSize ClampedLabel::sizeHint() const {
    const int w = std::min(fontMetrics().horizontalAdvance(full_) + 1, 300);
    return {w, heightForWidth(w)};
}

QSize ClampedLabel::minimumSizeHint() const {
    return {20, fontMetrics().lineSpacing()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event) {
    const QString shown = clamped(width());
    if (shown != text())
        setText(shown);
    QLabel::resizeEvent(event);
}

} // namespace tessaron
