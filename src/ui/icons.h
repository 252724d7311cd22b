#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace tessaron {

// Our own vector icons, one per symbol name the views use ("checkmark.circle.fill", "moon.zzz", …).
// Each is a filled outline drawn on a 24 × 24 grid and scaled to whatever box it is painted in, so it
// stays crisp at any size and device pixel ratio.
namespace Icons {

// Every symbol name there is an icon for.
QStringList names();
bool has(const QString &name);

// The outline of the symbol on the 24 × 24 grid; empty for an unknown name.
QPainterPath path(const QString &name);

// Paints the symbol centred in `box`, as large as fits, filled with `color`.
void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

// An icon that renders the symbol at every requested size.
QIcon icon(const QString &name, const QColor &color);

// The tray icon: the symbol with a thin halo in the opposite tone, so it reads on light and dark panels.
QIcon trayIcon(const QString &name, const QColor &color, const QColor &halo);

// The application's own icon: the wand on an accent-coloured rounded square.
QIcon appIcon(const QColor &accent);

} // namespace Icons
} // namespace tessaron
