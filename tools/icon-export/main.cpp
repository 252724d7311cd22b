// icon-export OUTDIR SIZE...: writes the application's icons for the hicolor theme from the drawing code
// the app paints them with (src/ui/icons.cpp): the app icon as a scalable SVG and as a PNG at each SIZE,
// and the tray's status symbols as symbolic SVGs. Run at build time; the output depends on nothing else,
// so two runs give identical files.
#include "svg_recorder.h"
#include "ui/icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using tessaron::Icons::appIcon;

constexpr char appId[] = "app.tessaron.Tessaron";

// The accent the icon is painted in: the highlight colour of Qt's standard palette, which the app uses
// as its accent when the desktop sets none.
const QColor accent(0x30, 0x8c, 0xc6);
// Symbolic icons are drawn in one dark grey that icon themes and tray hosts recolour.
const QColor symbolicInk(0x2e, 0x34, 0x36);

// The tray's status symbols (MenuStatus::barSymbol) under the names the theme knows them by.
struct Symbolic {
    const char *file;
    const char *symbol;
};
constexpr Symbolic symbolics[] = {
    {"app.tessaron.Tessaron-symbolic", "wand.and.stars"},
    {"app.tessaron.Tessaron-ready-symbolic", "wand.and.stars"},
    {"app.tessaron.Tessaron-attention-symbolic", "exclamationmark.triangle"},
    {"app.tessaron.Tessaron-figma-closed-symbolic", "moon.zzz"},
};

bool write(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool writeSvg(const QString &path, QSize size, const std::function<void(QPainter &)> &draw) {
    tessaron::SvgRecorder svg(size);
    {
        QPainter p(&svg);
        draw(p);
    }
    return write(path, svg.document().toUtf8());
}

bool writePng(const QString &path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        appIcon(accent).paint(&p, QRect(0, 0, size, size));
    }
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: icon-export OUTDIR SIZE...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    bool ok = writeSvg(root + "scalable/apps/" + appId + ".svg", {256, 256},
                       [](QPainter &p) { appIcon(accent).paint(&p, QRect(0, 0, 256, 256)); });
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "icon-export: bad size %s\n", argv[i]);
            return 2;
        }
        ok = ok && writePng(root + QStringLiteral("%1x%1/apps/").arg(size) + appId + ".png", size);
    }
    for (const Symbolic &s : symbolics)
        ok = ok && writeSvg(root + "symbolic/apps/" + s.file + ".svg", {16, 16}, [&s](QPainter &p) {
                 tessaron::Icons::paint(p, QRectF(0, 0, 16, 16), QString::fromLatin1(s.symbol), symbolicInk);
             });
    if (!ok) {
        std::fprintf(stderr, "icon-export: cannot write below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
