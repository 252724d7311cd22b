#include "svg_recorder.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

namespace tessaron {

namespace {

QString num(qreal v) {
    QString s = QString::number(v, 'f', 3);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString point(const QPointF &p) {
    return num(p.x()) + QLatin1Char(' ') + num(p.y());
}

QString pathData(const QPainterPath &path) {
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            parts << QStringLiteral("M") + point(e);
            break;
        case QPainterPath::LineToElement:
            parts << QStringLiteral("L") + point(e);
            break;
        case QPainterPath::CurveToElement:
            parts << QStringLiteral("C") + point(e) + QLatin1Char(' ') + point(path.elementAt(i + 1)) +
                         QLatin1Char(' ') + point(path.elementAt(i + 2));
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString colour(const QColor &c) {
    return c.name(QColor::HexRgb);
}

QString opacity(const char *attribute, const QColor &c) {
    if (c.alpha() == 255)
        return {};
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(attribute), num(c.alphaF()));
}

} // namespace

class SvgRecordingEngine : public QPaintEngine {
  public:
    SvgRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override {
        if (state.state() & DirtyTransform)
            transform_ = state.transform();
        if (state.state() & DirtyBrush)
            brush_ = state.brush();
    }

    void drawPath(const QPainterPath &path) override {
        if (brush_.style() == Qt::NoBrush)
            return;
        const QPainterPath mapped = transform_.map(path);
        const QString rule =
            path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
        QString fill;
        if (brush_.style() == Qt::LinearGradientPattern) {
            const auto *g = static_cast<const QLinearGradient *>(brush_.gradient());
            const QString id = QStringLiteral("g%1").arg(gradients_++);
            const QPointF a = transform_.map(g->start()), b = transform_.map(g->finalStop());
            defs_ +=
                QStringLiteral("    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" "
                               "y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                    .arg(id, num(a.x()), num(a.y()), num(b.x()), num(b.y()));
            for (const auto &[at, c] : g->stops())
                defs_ += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"%3/>\n")
                             .arg(num(at), colour(c), opacity("stop-opacity", c));
            defs_ += QStringLiteral("    </linearGradient>\n");
            fill = QStringLiteral("fill=\"url(#%1)\"").arg(id);
        } else {
            fill = QStringLiteral("fill=\"%1\"").arg(colour(brush_.color())) +
                   opacity("fill-opacity", brush_.color());
        }
        body_ += QStringLiteral("  <path %1 fill-rule=\"%2\" d=\"%3\"/>\n").arg(fill, rule, pathData(mapped));
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPainterPath p;
        p.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode)
            p.closeSubpath();
        p.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawPath(p);
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    QString defs_;
    QString body_;

  private:
    QTransform transform_;
    QBrush brush_;
    int gradients_ = 0;
};

SvgRecorder::SvgRecorder(QSize size) : size_(size), engine_(std::make_unique<SvgRecordingEngine>()) {}

SvgRecorder::~SvgRecorder() = default;

QPaintEngine *SvgRecorder::paintEngine() const {
    return engine_.get();
}

QString SvgRecorder::document() const {
    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 0 %1 %2\">\n")
                      .arg(size_.width())
                      .arg(size_.height());
    if (!engine_->defs_.isEmpty())
        out += QStringLiteral("  <defs>\n") + engine_->defs_ + QStringLiteral("  </defs>\n");
    return out + engine_->body_ + QStringLiteral("</svg>\n");
}

int SvgRecorder::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return size_.width();
    case PdmHeight:
        return size_.height();
    case PdmWidthMM:
        return qRound(size_.width() * 25.4 / 96);
    case PdmHeightMM:
        return qRound(size_.height() * 25.4 / 96);
    case PdmNumColors:
        return 0;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

} // namespace tessaron
