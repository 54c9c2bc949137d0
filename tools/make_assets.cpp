// Renders the two images in assets/ (original artwork, CC0). Run by hand:
//   g++ -std=c++20 -fPIC tools/make_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o
//   /tmp/make_assets QT_QPA_PLATFORM=offscreen /tmp/make_assets assets
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor NAVY(0x23, 0x39, 0x66);
const QColor RED(0xAC, 0x1D, 0x39);
const QColor WHITE(0xFF, 0xFF, 0xFF);

// The mark in a unit square of side `size` at the origin: a navy tile holding
// a white selection frame with red corner handles and a red text cursor.
void paint_mark(QPainter& p, qreal size) {
    const qreal u = size / 256.0;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8 * u, 8 * u, 240 * u, 240 * u), 52 * u, 52 * u);
    p.fillPath(tile, NAVY);

    // Dashed selection frame.
    QPen frame(WHITE, 10 * u, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    frame.setDashPattern({2.2, 1.6});
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    const QRectF sel(56 * u, 64 * u, 144 * u, 128 * u);
    p.drawRect(sel);

    // Corner handles.
    p.setPen(Qt::NoPen);
    p.setBrush(RED);
    const qreal h = 26 * u;
    for (const QPointF c : {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()}) {
        p.drawRoundedRect(QRectF(c.x() - h / 2, c.y() - h / 2, h, h), 5 * u, 5 * u);
        p.setBrush(WHITE);
        p.drawRoundedRect(QRectF(c.x() - h / 4, c.y() - h / 4, h / 2, h / 2), 2 * u, 2 * u);
        p.setBrush(RED);
    }

    // Lines of text inside the selection, then the I-beam cursor after them.
    p.setBrush(WHITE);
    p.drawRoundedRect(QRectF(80 * u, 96 * u, 96 * u, 14 * u), 7 * u, 7 * u);
    p.drawRoundedRect(QRectF(80 * u, 121 * u, 70 * u, 14 * u), 7 * u, 7 * u);
    p.drawRoundedRect(QRectF(80 * u, 146 * u, 46 * u, 14 * u), 7 * u, 7 * u);
    QPen beam(RED, 9 * u, Qt::SolidLine, Qt::RoundCap);
    p.setPen(beam);
    p.drawLine(QPointF(140 * u, 138 * u), QPointF(140 * u, 172 * u));
    p.drawLine(QPointF(130 * u, 138 * u), QPointF(150 * u, 138 * u));
    p.drawLine(QPointF(130 * u, 172 * u), QPointF(150 * u, 172 * u));
}

bool save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets"));

    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        paint_mark(p, 256);
    }

    // The logo: mark above the wordmark, drawn at three times the 92-pixel
    // header height so it stays sharp when scaled down.
    constexpr int scale = 3;
    QImage logo(112 * scale, 92 * scale, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    {
        QPainter p(&logo);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const qreal mark = 64 * scale;
        p.translate((logo.width() - mark) / 2, 0);
        paint_mark(p, mark);
        p.resetTransform();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20 * scale);
        font.setWeight(QFont::Bold);
        font.setLetterSpacing(QFont::PercentageSpacing, 96);
        p.setFont(font);
        p.setPen(NAVY);
        p.drawText(QRectF(0, 64 * scale, logo.width(), 28 * scale), Qt::AlignCenter,
                   QStringLiteral("Korvane"));
        // A red underline accent under the wordmark.
        p.setPen(Qt::NoPen);
        p.setBrush(RED);
        p.drawRoundedRect(
            QRectF(logo.width() / 2.0 - 14 * scale, 89 * scale, 28 * scale, 3 * scale), 1.5 * scale,
            1.5 * scale);
    }

    return save(icon, out.filePath(QStringLiteral("korvane_icon.png"))) &&
                   save(logo, out.filePath(QStringLiteral("korvane_logo.png")))
               ? 0
               : 1;
}
