#include "ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QtMath>

#include <functional>
#include <map>

namespace tessaron::Icons {

namespace {

constexpr qreal grid = 24.0;
constexpr qreal line = 1.8;

QPainterPath stroked(const QPainterPath &p, qreal width = line) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    return s.createStroke(p).simplified();
}

QPainterPath disc(QPointF c, qreal r) {
    QPainterPath p;
    p.addEllipse(c, r, r);
    return p;
}

QPainterPath ring(QPointF c, qreal r, qreal width = line) {
    return stroked(disc(c, r), width);
}

QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

const QPointF centre{12, 12};

QPainterPath checkStroke(qreal width) {
    return stroked(polyline({{7.3, 12.4}, {10.6, 15.6}, {16.7, 8.7}}), width);
}

QPainterPath exclamation(qreal top, qreal bottom, qreal dotY, qreal width, qreal dotR) {
    QPainterPath p = stroked(polyline({{12, top}, {12, bottom}}), width);
    return p.united(disc({12, dotY}, dotR));
}

QPainterPath triangle() {
    QPainterPath t = polyline({{12, 3.2}, {21.6, 19.8}, {2.4, 19.8}});
    t.closeSubpath();
    return t;
}

QPainterPath questionMark() {
    QPainterPath q;
    q.moveTo(9.3, 9.5);
    q.cubicTo(9.3, 7.9, 10.5, 6.8, 12.1, 6.8);
    q.cubicTo(13.7, 6.8, 14.9, 7.8, 14.9, 9.3);
    q.cubicTo(14.9, 10.6, 14.0, 11.2, 13.1, 11.8);
    q.cubicTo(12.4, 12.3, 12.0, 12.7, 12.0, 13.7);
    return stroked(q, 1.9).united(disc({12, 16.9}, 1.2));
}

QPainterPath crescent() {
    return disc({10.8, 13.4}, 8.4).subtracted(disc({16.2, 8.6}, 7.2));
}

QPainterPath zzz() {
    QPainterPath big = stroked(polyline({{14.6, 2.8}, {18.8, 2.8}, {14.6, 7.4}, {18.8, 7.4}}), 1.5);
    QPainterPath small = stroked(polyline({{19.6, 9.6}, {22.2, 9.6}, {19.6, 12.4}, {22.2, 12.4}}), 1.3);
    return big.united(small);
}

QPainterPath sparkle(QPointF c, qreal s) {
    QPainterPath p;
    p.moveTo(c.x(), c.y() - s);
    p.quadTo(c, {c.x() + s, c.y()});
    p.quadTo(c, {c.x(), c.y() + s});
    p.quadTo(c, {c.x() - s, c.y()});
    p.quadTo(c, {c.x(), c.y() - s});
    p.closeSubpath();
    return p;
}

QPainterPath roundRect(QRectF r, qreal radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// Maps the 24 × 24 grid onto the largest centred square of `box`.
QTransform fit(const QRectF &box) {
    const qreal scale = std::min(box.width(), box.height()) / grid;
    QTransform t;
    t.translate(box.center().x() - grid * scale / 2, box.center().y() - grid * scale / 2);
    t.scale(scale, scale);
    return t;
}

using Builder = std::function<QPainterPath()>;

const std::map<QString, Builder> &builders() {
    static const std::map<QString, Builder> table = {
        {"circle", [] { return ring(centre, 9.3); }},
        {"checkmark.circle.fill", [] { return disc(centre, 10).subtracted(checkStroke(2.3)); }},
        {"checkmark",
         [] {
             return stroked(polyline({{4.2, 12.8}, {9.4, 18.0}, {19.8, 6.2}}), 2.5);
         }},
        {"minus.circle",
         [] {
             return ring(centre, 9.3).united(stroked(polyline({{7.6, 12}, {16.4, 12}}), 1.9));
         }},
        {"questionmark.circle", [] { return ring(centre, 9.3).united(questionMark()); }},
        {"exclamationmark.circle.fill",
         [] { return disc(centre, 10).subtracted(exclamation(6.6, 12.9, 16.8, 2.3, 1.4)); }},
        {"exclamationmark.triangle",
         [] { return stroked(triangle(), 1.8).united(exclamation(9.2, 14.0, 16.9, 1.9, 1.15)); }},
        {"exclamationmark.triangle.fill",
         [] {
             const QPainterPath t = triangle();
             QPainterPath solid = t.united(stroked(t, 2.6));
             return solid.subtracted(exclamation(9.0, 14.0, 17.0, 2.2, 1.35));
         }},
        {"circle.dotted.circle",
         [] {
             QPainterPath dots;
             constexpr int count = 14;
             for (int i = 0; i < count; ++i) {
                 const qreal a = 2 * M_PI * i / count;
                 dots.addEllipse(QPointF(12 + 9.6 * std::cos(a), 12 + 9.6 * std::sin(a)), 1.05, 1.05);
             }
             return dots.united(disc(centre, 5.0));
         }},
        {"moon.zzz", [] { return stroked(crescent(), 1.7).united(zzz()); }},
        {"moon.zzz.fill", [] { return crescent().united(zzz()); }},
        {"wand.and.stars",
         [] {
             QPainterPath p = stroked(polyline({{3.6, 20.4}, {14.2, 9.8}}), 2.6);
             p = p.united(sparkle({17.4, 6.4}, 3.6));
             p = p.united(sparkle({20.6, 13.2}, 2.3));
             p = p.united(sparkle({9.6, 4.2}, 2.1));
             return p;
         }},
        {"doc.on.doc",
         [] {
             const QRectF front(3.6, 7.2, 11.6, 14.4);
             const QRectF back(8.8, 2.4, 11.6, 14.4);
             QPainterPath backLine = stroked(roundRect(back, 2.4), 1.7);
             backLine = backLine.subtracted(roundRect(front.adjusted(-1.6, -1.6, 1.6, 1.6), 3.6));
             return backLine.united(stroked(roundRect(front, 2.4), 1.7));
         }},
        {"menubar.arrow.up.rectangle",
         [] {
             QPainterPath p = stroked(roundRect({2.6, 3.6, 18.8, 16.8}, 3), 1.7);
             p = p.united(stroked(polyline({{2.6, 8.0}, {21.4, 8.0}}), 1.7));
             p = p.united(stroked(polyline({{12, 17.4}, {12, 11.2}}), 1.7));
             p = p.united(stroked(polyline({{9.2, 13.9}, {12, 11.1}, {14.8, 13.9}}), 1.7));
             return p;
         }},
    };
    return table;
}

// Draws an engine into a transparent pixmap of `size` logical pixels at the given device pixel ratio.
QPixmap render(QIconEngine *engine, const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    QPixmap pm(size * scale);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        engine->paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
    }
    pm.setDevicePixelRatio(scale);
    return pm;
}

// Renders a symbol at any size on request; keeps nothing but the name and colours.
class SymbolEngine : public QIconEngine {
  public:
    SymbolEngine(QString name, QColor color, QColor halo = {})
        : name_(std::move(name)), color_(color), halo_(halo) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4);
        if (halo_.isValid()) {
            const QTransform t = fit(rect);
            QPainterPathStroker s;
            s.setWidth(2.4 / std::max(t.m11(), 0.5));
            s.setJoinStyle(Qt::RoundJoin);
            const QPainterPath outline = path(name_);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setTransform(t, true);
            painter->fillPath(s.createStroke(outline).united(outline), halo_);
            painter->restore();
        }
        Icons::paint(*painter, rect, name_, c);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return render(this, size, mode, state, scale);
    }

    QIconEngine *clone() const override { return new SymbolEngine(name_, color_, halo_); }
    QString key() const override { return QStringLiteral("tessaron-symbol"); }

  private:
    QString name_;
    QColor color_;
    QColor halo_;
};

class AppIconEngine : public QIconEngine {
  public:
    explicit AppIconEngine(QColor accent) : accent_(accent) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override {
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, accent_.lighter(125));
        g.setColorAt(1, accent_.darker(115));
        painter->setPen(Qt::NoPen);
        painter->setBrush(g);
        painter->drawRoundedRect(box.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04),
                                 side * 0.22, side * 0.22);
        painter->restore();
        Icons::paint(*painter, box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2).toRect(),
                     QStringLiteral("wand.and.stars"), Qt::white);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return render(this, size, mode, state, scale);
    }

    QIconEngine *clone() const override { return new AppIconEngine(accent_); }

  private:
    QColor accent_;
};

} // namespace

QStringList names() {
    QStringList out;
    for (const auto &[name, build] : builders())
        out << name;
    return out;
}

bool has(const QString &name) {
    return builders().count(name) > 0;
}

QPainterPath path(const QString &name) {
    // Painting happens on the GUI thread only, so a plain cache will do.
    static std::map<QString, QPainterPath> cache;
    if (auto it = cache.find(name); it != cache.end())
        return it->second;
    auto it = builders().find(name);
    if (it == builders().end())
        return {};
    // Boolean path operations leave holes as inner outlines: the default odd-even rule keeps them open.
    const QPainterPath p = it->second();
    cache.emplace(name, p);
    return p;
}

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color) {
    const QPainterPath outline = path(name);
    if (outline.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(fit(box), true);
    painter.fillPath(outline, color);
    painter.restore();
}

QIcon icon(const QString &name, const QColor &color) {
    return QIcon(new SymbolEngine(name, color));
}

QIcon trayIcon(const QString &name, const QColor &color, const QColor &halo) {
    return QIcon(new SymbolEngine(name, color, halo));
}

QIcon appIcon(const QColor &accent) {
    return QIcon(new AppIconEngine(accent));
}

} // namespace tessaron::Icons
