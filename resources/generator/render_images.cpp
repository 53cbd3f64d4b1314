// Draws the program's logo and button icons. The results are kept in resources/images/, so a
// normal build does not run this; after changing a drawing, rebuild the images with
//   cmake --build <build> --target quillon_render_images
//   QT_QPA_PLATFORM=offscreen <build>/resources/quillon_render_images resources/images
// and the application icons of the desktop menu with
//   QT_QPA_PLATFORM=offscreen <build>/resources/quillon_render_images --icons packaging/icons
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
const QColor kInk(0x1E, 0x2A, 0x3A);          // dark slate for text and outlines
const QColor kSteelTop(0x5A, 0x6B, 0x80);     // gear metal, light end
const QColor kSteelBottom(0x2C, 0x3A, 0x4D);  // gear metal, dark end
const QColor kAccent(0x1F, 0x7A, 0xE0);       // the program's blue
const QColor kAccentLight(0x5C, 0xB3, 0xFF);
const QColor kWarm(0xF2, 0x8C, 0x28);  // orange of the second gear

QImage canvas(int w, int h, const QColor &fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A gear centred at (cx, cy): `teeth` trapezoid teeth between radius `root` and `tip`, with a
// hole of radius `hole`.
QPainterPath gear(double cx, double cy, double tip, double root, double hole, int teeth) {
    QPainterPath outline;
    const double pitch = 2.0 * kPi / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * pitch - kPi / 2.0;
        // Root arc, flank up, flat tip, flank down; the tip is narrower than the base.
        const double angles[4] = {a - 0.30 * pitch, a - 0.18 * pitch, a + 0.18 * pitch,
                                  a + 0.30 * pitch};
        const double radii[4] = {root, tip, tip, root};
        for (int k = 0; k < 4; ++k) {
            const QPointF p(cx + radii[k] * std::cos(angles[k]),
                            cy + radii[k] * std::sin(angles[k]));
            if (i == 0 && k == 0)
                outline.moveTo(p);
            else
                outline.lineTo(p);
        }
        const double next = a + 0.70 * pitch;
        outline.arcTo(QRectF(cx - root, cy - root, 2 * root, 2 * root),
                      -(a + 0.30 * pitch) * 180.0 / kPi,
                      -(next - (a + 0.30 * pitch)) * 180.0 / kPi);
    }
    outline.closeSubpath();
    QPainterPath holePath;
    holePath.addEllipse(QPointF(cx, cy), hole, hole);
    return outline.subtracted(holePath);
}

void fillGear(QPainter &p, const QPainterPath &path, const QColor &top, const QColor &bottom) {
    const QRectF r = path.boundingRect();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    p.setPen(QPen(bottom.darker(130), 1.2));
    p.setBrush(g);
    p.drawPath(path);
}

QImage settingsIcon() {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillGear(p, gear(32, 32, 29, 21.5, 8.5, 8), kSteelTop, kSteelBottom);
    return image;
}

QImage internalSettingsIcon() {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillGear(p, gear(25, 25, 23, 17, 6.5, 8), kSteelTop, kSteelBottom);
    // A second, smaller gear meshing at the lower right: the settings behind the settings.
    fillGear(p, gear(47, 47, 16, 11.5, 4.5, 7), kWarm.lighter(115), kWarm.darker(125));
    return image;
}

QImage firmwareUpdateIcon() {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A chip with four pins on each side.
    p.setPen(Qt::NoPen);
    p.setBrush(kSteelBottom);
    for (int i = 0; i < 4; ++i) {
        const double y = 17 + i * 9.5;
        p.drawRoundedRect(QRectF(4, y, 9, 4), 1.2, 1.2);
        p.drawRoundedRect(QRectF(51, y, 9, 4), 1.2, 1.2);
    }
    QLinearGradient body(0, 10, 0, 58);
    body.setColorAt(0.0, kSteelTop);
    body.setColorAt(1.0, kSteelBottom);
    p.setPen(QPen(kSteelBottom.darker(130), 1.2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(11, 10, 42, 46), 6, 6);
    // A download arrow on it.
    QPainterPath arrow;
    arrow.moveTo(27, 17);
    arrow.lineTo(37, 17);
    arrow.lineTo(37, 32);
    arrow.lineTo(45, 32);
    arrow.lineTo(32, 47);
    arrow.lineTo(19, 32);
    arrow.lineTo(27, 32);
    arrow.closeSubpath();
    QLinearGradient blue(0, 17, 0, 47);
    blue.setColorAt(0.0, kAccentLight);
    blue.setColorAt(1.0, kAccent);
    p.setPen(QPen(kAccent.darker(140), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(blue);
    p.drawPath(arrow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRectF(19, 49, 26, 3.5), 1.5, 1.5);
    return image;
}

// The scanner's mark: a dot with a 270 degree fan of returns opening to the right, drawn at
// `scale` (1 = the logo's size, a fan of radius 78 around `centre`). Below `minDot` pixels the
// returns get fewer and larger, so the fan still reads at icon sizes.
void drawScannerMark(QPainter &p, const QPointF &centre, double scale, double minDot = 0.0) {
    QRadialGradient glow(centre, 90 * scale);
    glow.setColorAt(0.0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
    glow.setColorAt(1.0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawPie(QRectF(centre.x() - 90 * scale, centre.y() - 90 * scale, 180 * scale, 180 * scale),
              -135 * 16, 270 * 16);
    const double dot = 5.5 * scale;
    const int step = dot < minDot ? 3 : 1;
    for (int i = 0; i <= 36; i += step) {
        const double a = (-135.0 + i * 7.5) * kPi / 180.0;
        // A wall on the right and a rounder sweep elsewhere, as a scan would show.
        double r = 78.0;
        if (std::cos(a) > 0.0)
            r = std::min(78.0, 62.0 / std::cos(a));
        r *= scale;
        const double t = i / 36.0;
        const QColor c = QColor::fromRgbF(0.12 + 0.1 * t, 0.48 - 0.1 * t, 0.88 - 0.1 * t);
        p.setBrush(c);
        const double d = std::max(dot, minDot);
        p.drawEllipse(QPointF(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a)), d, d);
    }
    p.setBrush(kInk);
    p.drawEllipse(centre, 15 * scale, 15 * scale);
    p.setBrush(kAccentLight);
    p.drawEllipse(centre, 6 * scale, 6 * scale);
}

// The word mark with a scanner's fan of points in front of it; shown at 175 x 50.
QImage logo() {
    const int w = 700;
    const int h = 200;
    QImage image = canvas(w, h, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawScannerMark(p, QPointF(100, 100), 1.0);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(104);
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 96);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(205, 0, w - 205, h - 10), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quillon"));
    return image;
}

// The application icon of the desktop menu: the logo's scanner mark on a light tile, square.
QImage applicationIcon(int size) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = std::max(0.5, size * 0.04);
    const QRectF tile(inset, inset, size - 2 * inset, size - 2 * inset);
    QLinearGradient paper(tile.topLeft(), tile.bottomLeft());
    paper.setColorAt(0.0, Qt::white);
    paper.setColorAt(1.0, QColor(0xE4, 0xEC, 0xF5));
    p.setPen(QPen(kSteelTop, std::max(1.0, size / 64.0)));
    p.setBrush(paper);
    p.drawRoundedRect(tile, size * 0.18, size * 0.18);
    // The mark reaches 84 to the left and 68 to the right of its centre: shift it to balance.
    const double scale = size * 0.40 / 84.0;
    drawScannerMark(p, QPointF(size / 2.0 + 8 * scale, size / 2.0), scale, 0.9);
    return image;
}

}  // namespace

// With "--icons DIR", writes the application icon as DIR/<N>x<N>/apps/quillon.png at the
// usual hicolor sizes instead.
int main(int argc, char *argv[]) {
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    bool ok = true;
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--icons")) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString sub = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
            ok &= QDir().mkpath(sub);
            ok &= applicationIcon(size).save(sub + QStringLiteral("/quillon.png"));
        }
        if (!ok)
            err << "could not write the icons to " << dir << "\n";
        return ok ? 0 : 1;
    }
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    ok &= logo().save(dir + QStringLiteral("/logo.jpg"), "JPG", 92);
    ok &= settingsIcon().save(dir + QStringLiteral("/settings.png"));
    ok &= internalSettingsIcon().save(dir + QStringLiteral("/settings_internal.png"));
    ok &= firmwareUpdateIcon().save(dir + QStringLiteral("/firmware_update.png"));
    if (!ok)
        err << "could not write the images to " << dir << "\n";
    return ok ? 0 : 1;
}
