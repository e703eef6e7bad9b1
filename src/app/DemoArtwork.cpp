#include "DemoArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <vector>

namespace {
constexpr int kWidth = 1632;
constexpr int kHeight = 1224;

void fillVertical(QPainter& p, const QRectF& rect, std::initializer_list<std::pair<double, QColor>> stops)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    for (const auto& [at, color] : stops)
        gradient.setColorAt(at, color);
    p.fillRect(rect, gradient);
}

// A skyline of hills or mountains: midpoint displacement between the edges,
// closed along the bottom of the picture.
QPolygonF ridge(QRandomGenerator& rng, double baseY, double roughness)
{
    std::vector<double> heights(65, 0.0);
    heights.front() = baseY + (rng.generateDouble() - 0.5) * roughness;
    heights.back() = baseY + (rng.generateDouble() - 0.5) * roughness;
    for (std::size_t step = 64; step > 1; step /= 2) {
        for (std::size_t i = step / 2; i < heights.size(); i += step)
            heights[i] = (heights[i - step / 2] + heights[i + step / 2]) / 2 +
                         (rng.generateDouble() - 0.5) * roughness * double(step) / 64.0;
    }
    QPolygonF polygon;
    for (std::size_t i = 0; i < heights.size(); ++i)
        polygon << QPointF(kWidth * double(i) / 64.0, heights[i]);
    polygon << QPointF(kWidth, kHeight) << QPointF(0, kHeight);
    return polygon;
}

void clouds(QPainter& p, QRandomGenerator& rng, int count, double top, double bottom)
{
    p.setPen(Qt::NoPen);
    for (int c = 0; c < count; ++c) {
        const QPointF centre(rng.bounded(kWidth), top + rng.generateDouble() * (bottom - top));
        for (int puff = 0; puff < 7; ++puff) {
            p.setBrush(QColor(255, 255, 255, 150 + rng.bounded(80)));
            const double r = 40 + rng.bounded(50);
            p.drawEllipse(centre + QPointF(rng.bounded(260) - 130, rng.bounded(50) - 25), r * 1.6, r);
        }
    }
}

void sunsetOverTheSea(QPainter& p, QRandomGenerator& rng)
{
    const double horizon = kHeight * 0.58;
    fillVertical(p, QRectF(0, 0, kWidth, horizon),
                 {{0, QColor("#1b2a5c")}, {0.45, QColor("#b6567c")}, {0.8, QColor("#f59e4c")}, {1, QColor("#ffd27a")}});
    const QPointF sun(kWidth * 0.62, horizon - 45);
    QRadialGradient halo(sun, 320);
    halo.setColorAt(0, QColor(255, 230, 160, 200));
    halo.setColorAt(1, QColor(255, 200, 120, 0));
    p.fillRect(QRectF(0, 0, kWidth, horizon), halo);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#fff3c8"));
    p.drawEllipse(sun, 72, 72);
    fillVertical(p, QRectF(0, horizon, kWidth, kHeight - horizon),
                 {{0, QColor("#d9825a")}, {0.3, QColor("#6b4a6e")}, {1, QColor("#141c36")}});
    // The sun's path on the water, and the swell.
    for (double y = horizon + 4; y < kHeight; y += 6 + (y - horizon) / 40) {
        const double depth = (y - horizon) / (kHeight - horizon);
        const double width = 40 + depth * 260 + rng.bounded(80);
        p.setBrush(QColor(255, 214, 130, int(220 * (1 - depth * 0.8))));
        p.drawRect(QRectF(sun.x() - width / 2 + rng.bounded(60) - 30, y, width, 2 + depth * 5));
        p.setBrush(QColor(10, 15, 35, 70));
        p.drawRect(QRectF(rng.bounded(kWidth), y, 80 + rng.bounded(240), 1 + depth * 3));
    }
    // A headland on the left.
    QPainterPath land;
    land.moveTo(0, horizon - 70);
    land.cubicTo(180, horizon - 90, 300, horizon - 30, 420, horizon + 2);
    land.lineTo(0, horizon + 2);
    p.setBrush(QColor("#2a1f33"));
    p.drawPath(land);
    // Gulls.
    p.setPen(QPen(QColor("#2a1f33"), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (const QPointF& gull : {QPointF(520, 300), QPointF(600, 350), QPointF(470, 380)}) {
        QPainterPath wings;
        wings.moveTo(gull + QPointF(-26, -8));
        wings.quadTo(gull + QPointF(-10, -16), gull);
        wings.quadTo(gull + QPointF(10, -16), gull + QPointF(26, -8));
        p.drawPath(wings);
    }
}

void mountainLake(QPainter& p, QRandomGenerator& rng)
{
    fillVertical(p, QRectF(0, 0, kWidth, kHeight), {{0, QColor("#4f86d1")}, {0.6, QColor("#cfe3f5")}});
    clouds(p, rng, 5, 80, 330);
    p.setPen(Qt::NoPen);
    const QPolygonF far = ridge(rng, kHeight * 0.42, 380);
    p.setBrush(QColor("#8fa5c4"));
    p.drawPolygon(far);
    const QPolygonF mid = ridge(rng, kHeight * 0.52, 420);
    p.setBrush(QColor("#56698a"));
    p.drawPolygon(mid);
    // Snow on the peaks of the middle range.
    p.save();
    QPainterPath midPath;
    midPath.addPolygon(mid);
    p.setClipPath(midPath);
    QPolygonF snow = ridge(rng, mid.boundingRect().top() + 90, 90);
    snow.resize(snow.size() - 2);
    snow << QPointF(kWidth, 0) << QPointF(0, 0);
    p.setBrush(QColor("#f4f7fb"));
    p.drawPolygon(snow);
    p.restore();
    p.setBrush(QColor("#3b6a3c"));
    p.drawPolygon(ridge(rng, kHeight * 0.66, 120));
    const double shore = kHeight * 0.72;
    fillVertical(p, QRectF(0, shore, kWidth, kHeight - shore), {{0, QColor("#5e8fbf")}, {1, QColor("#1f4268")}});
    // The range mirrored in the water, faintly.
    p.save();
    p.setClipRect(QRectF(0, shore, kWidth, kHeight - shore));
    p.translate(0, 2 * shore);
    p.scale(1, -1);
    p.setBrush(QColor(86, 105, 138, 90));
    p.drawPolygon(mid);
    p.restore();
    for (int i = 0; i < 160; ++i) {
        p.setBrush(QColor(255, 255, 255, 40 + rng.bounded(60)));
        p.drawRect(QRectF(rng.bounded(kWidth), shore + rng.bounded(int(kHeight - shore)), 30 + rng.bounded(120), 2));
    }
    p.setBrush(QColor("#24401f"));
    p.drawPolygon(ridge(rng, kHeight * 0.95, 60));
}

void cityAtNight(QPainter& p, QRandomGenerator& rng)
{
    fillVertical(p, QRectF(0, 0, kWidth, kHeight),
                 {{0, QColor("#060a1c")}, {0.7, QColor("#1e2a58")}, {1, QColor("#3b2f5a")}});
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        p.setBrush(QColor(255, 255, 240, 80 + rng.bounded(175)));
        const double r = 0.8 + rng.generateDouble() * 1.8;
        p.drawEllipse(QPointF(rng.bounded(kWidth), rng.bounded(int(kHeight * 0.55))), r, r);
    }
    const QPointF moon(kWidth * 0.8, kHeight * 0.17);
    QRadialGradient glow(moon, 180);
    glow.setColorAt(0, QColor(255, 250, 220, 120));
    glow.setColorAt(1, QColor(255, 250, 220, 0));
    p.fillRect(QRectF(moon.x() - 180, moon.y() - 180, 360, 360), glow);
    p.setBrush(QColor("#f6f2d6"));
    p.drawEllipse(moon, 58, 58);
    const double street = kHeight * 0.86;
    for (double x = -20; x < kWidth;) {
        const double width = 70 + rng.bounded(110);
        const double height = kHeight * (0.22 + rng.generateDouble() * 0.45);
        const int shade = 16 + rng.bounded(18);
        p.setBrush(QColor(shade, shade + 4, shade + 18));
        p.drawRect(QRectF(x, street - height, width, height));
        for (double wy = street - height + 14; wy < street - 20; wy += 22) {
            for (double wx = x + 9; wx < x + width - 14; wx += 18) {
                if (rng.bounded(100) < 33) {
                    p.setBrush(rng.bounded(4) ? QColor("#ffd98a") : QColor("#fff3cc"));
                    p.drawRect(QRectF(wx, wy, 9, 12));
                }
            }
        }
        x += width + rng.bounded(8);
    }
    fillVertical(p, QRectF(0, street, kWidth, kHeight - street), {{0, QColor("#151526")}, {1, QColor("#07070f")}});
    for (double x = 40; x < kWidth; x += 140) {
        QRadialGradient lamp(QPointF(x, street + 40), 60);
        lamp.setColorAt(0, QColor(255, 200, 110, 200));
        lamp.setColorAt(1, QColor(255, 200, 110, 0));
        p.fillRect(QRectF(x - 60, street - 20, 120, 120), lamp);
    }
}

void meadowInSpring(QPainter& p, QRandomGenerator& rng)
{
    fillVertical(p, QRectF(0, 0, kWidth, kHeight), {{0, QColor("#6aaee9")}, {0.55, QColor("#e3f1fb")}});
    clouds(p, rng, 4, 60, 300);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#86b35c"));
    p.drawPolygon(ridge(rng, kHeight * 0.5, 110));
    const QPolygonF meadow = ridge(rng, kHeight * 0.6, 70);
    QLinearGradient grass(0, kHeight * 0.55, 0, kHeight);
    grass.setColorAt(0, QColor("#69a63f"));
    grass.setColorAt(1, QColor("#2c6a1d"));
    p.setBrush(grass);
    p.drawPolygon(meadow);
    // A tree on the hill.
    p.setBrush(QColor("#5a3b22"));
    p.drawRect(QRectF(1180, kHeight * 0.4, 26, kHeight * 0.16));
    for (int i = 0; i < 14; ++i) {
        p.setBrush(QColor(40 + rng.bounded(30), 100 + rng.bounded(50), 35 + rng.bounded(20)));
        p.drawEllipse(QPointF(1193 + rng.bounded(180) - 90, kHeight * 0.37 + rng.bounded(110) - 55), 70, 60);
    }
    const std::array<QColor, 5> petals{QColor("#e8413c"), QColor("#f7d13d"), QColor("#ffffff"), QColor("#a86bd9"),
                                       QColor("#f08bb0")};
    for (int i = 0; i < 1100; ++i) {
        const double y = kHeight * 0.62 + std::pow(rng.generateDouble(), 0.8) * kHeight * 0.38;
        const double scale = 0.3 + 2.2 * (y - kHeight * 0.62) / (kHeight * 0.38);
        const QPointF at(rng.bounded(kWidth), y);
        p.setPen(QPen(QColor("#2f6b22"), scale));
        p.drawLine(at, at + QPointF(0, 10 * scale));
        p.setPen(Qt::NoPen);
        p.setBrush(petals[rng.bounded(int(petals.size()))]);
        p.drawEllipse(at, 4.5 * scale, 4 * scale);
        p.setBrush(QColor("#f5b52e"));
        p.drawEllipse(at, 1.5 * scale, 1.5 * scale);
    }
}

void pinesInFog(QPainter& p, QRandomGenerator& rng)
{
    fillVertical(p, QRectF(0, 0, kWidth, kHeight), {{0, QColor("#b9c6cb")}, {1, QColor("#eef1ef")}});
    p.setPen(Qt::NoPen);
    for (int layer = 0; layer < 5; ++layer) {
        const double base = kHeight * (0.5 + layer * 0.12);
        const int tone = 176 - layer * 26;
        p.setBrush(QColor(tone / 2, tone, tone * 3 / 4));
        for (double x = -40; x < kWidth + 40; x += 26 + rng.bounded(40)) {
            const double height = 160 + layer * 70 + rng.bounded(120);
            const double width = height * 0.32;
            QPolygonF tree;
            tree << QPointF(x, base - height) << QPointF(x + width / 2, base) << QPointF(x - width / 2, base);
            p.drawPolygon(tree);
        }
        p.drawRect(QRectF(0, base - 2, kWidth, kHeight - base + 2));
        // Fog between the rows.
        QLinearGradient fog(0, base - 140, 0, base);
        fog.setColorAt(0, QColor(238, 241, 239, 0));
        fog.setColorAt(1, QColor(238, 241, 239, 150 - layer * 25));
        p.fillRect(QRectF(0, base - 140, kWidth, 140), fog);
    }
}

void beachUmbrella(QPainter& p, QRandomGenerator& rng)
{
    const double sea = kHeight * 0.46;
    const double sand = kHeight * 0.63;
    fillVertical(p, QRectF(0, 0, kWidth, sea), {{0, QColor("#3b93d8")}, {1, QColor("#bfe3f6")}});
    clouds(p, rng, 3, 50, 220);
    fillVertical(p, QRectF(0, sea, kWidth, sand - sea), {{0, QColor("#1a79ad")}, {1, QColor("#5fc3d3")}});
    fillVertical(p, QRectF(0, sand, kWidth, kHeight - sand), {{0, QColor("#efdcae")}, {1, QColor("#d6b77c")}});
    p.setPen(Qt::NoPen);
    QPainterPath surf;
    surf.moveTo(0, sand);
    for (double x = 0; x <= kWidth; x += 68)
        surf.quadTo(x + 34, sand + 10 + rng.bounded(14), x + 68, sand);
    surf.lineTo(kWidth, sand - 12);
    surf.lineTo(0, sand - 12);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawPath(surf);
    for (int i = 0; i < 2500; ++i) {
        p.setBrush(QColor(150, 120, 70, 40 + rng.bounded(50)));
        p.drawEllipse(QPointF(rng.bounded(kWidth), sand + 15 + rng.bounded(int(kHeight - sand))), 1.5, 1.5);
    }
    // Towel, umbrella and its shadow.
    p.setBrush(QColor(120, 90, 50, 70));
    p.drawEllipse(QPointF(1010, 1080), 270, 60);
    p.save();
    p.translate(760, 1010);
    p.rotate(-8);
    for (int stripe = 0; stripe < 6; ++stripe) {
        p.setBrush(stripe % 2 ? QColor("#f6f0e2") : QColor("#2f7fc4"));
        p.drawRect(QRectF(stripe * 40, 0, 40, 150));
    }
    p.restore();
    p.setPen(QPen(QColor("#6b5234"), 9));
    p.drawLine(QPointF(1010, 610), QPointF(1030, 1080));
    p.setPen(Qt::NoPen);
    for (int panel = 0; panel < 8; ++panel) {
        p.setBrush(panel % 2 ? QColor("#ffffff") : QColor("#e0403a"));
        p.drawPie(QRectF(740, 460, 540, 300), panel * 180 * 16 / 8, 180 * 16 / 8);
    }
}

void dunesAtDusk(QPainter& p, QRandomGenerator& rng)
{
    fillVertical(p, QRectF(0, 0, kWidth, kHeight),
                 {{0, QColor("#4a68a6")}, {0.45, QColor("#e9a77a")}, {0.6, QColor("#f6d29b")}});
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row) {
        const double base = kHeight * (0.52 + row * 0.12);
        const double crest = kWidth * (0.15 + rng.generateDouble() * 0.7);
        const double top = base - 90 - rng.bounded(110);
        QPainterPath dune;
        dune.moveTo(-10, base + 20);
        dune.cubicTo(crest * 0.5, base - 10, crest * 0.8, top, crest, top);
        dune.cubicTo(crest + 120, top + 40, crest + 360, base, kWidth + 10, base + 30);
        dune.lineTo(kWidth + 10, kHeight);
        dune.lineTo(-10, kHeight);
        // The lee side, its edge curving down from the crest.
        QPainterPath lee;
        lee.moveTo(crest, top);
        lee.lineTo(kWidth + 10, top);
        lee.lineTo(kWidth + 10, kHeight);
        lee.lineTo(crest + 260, kHeight);
        lee.cubicTo(crest + 150, base + 40, crest + 40, top + 80, crest, top);
        const int warm = row * 14;
        p.setBrush(QColor(234 - warm, 170 - warm, 98 - warm / 2));
        p.drawPath(dune);
        p.setBrush(QColor(176 - warm, 104 - warm, 58 - warm / 2));
        p.drawPath(lee.intersected(dune));
    }
    p.setBrush(QColor(255, 244, 214));
    p.drawEllipse(QPointF(kWidth * 0.25, kHeight * 0.33), 46, 46);
}

void coffeeOnTheTable(QPainter& p, QRandomGenerator& rng)
{
    // Opaque, aliased grain: translucent antialiased strokes this long are slow.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int plank = 0; plank < 7; ++plank) {
        const double x = plank * kWidth / 7.0;
        const int tone = rng.bounded(30);
        const QColor wood(126 - tone, 80 - tone, 48 - tone / 2);
        fillVertical(p, QRectF(x, 0, kWidth / 7.0, kHeight), {{0, wood.lighter(110)}, {1, wood.darker(112)}});
        p.setPen(QPen(wood.darker(125), 2));
        for (int line = 0; line < 14; ++line) {
            QPolygonF wave;
            const double gx = x + 10 + rng.bounded(int(kWidth / 7.0) - 20);
            for (double y = 0; y <= kHeight; y += 24)
                wave << QPointF(gx + 6 * std::sin(y / 140.0 + line), y);
            p.drawPolyline(wave);
        }
        p.setPen(QPen(QColor(40, 22, 10), 5));
        p.drawLine(QPointF(x, 0), QPointF(x, kHeight));
    }
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF cup(kWidth * 0.52, kHeight * 0.5);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(cup + QPointF(24, 30), 330, 330);
    p.setBrush(QColor("#f3f1ec"));
    p.drawEllipse(cup, 330, 330);
    p.setBrush(QColor("#e2ded6"));
    p.drawEllipse(cup, 215, 215);
    p.setBrush(QColor("#fbfaf7"));
    p.drawEllipse(cup, 200, 200);
    p.drawRoundedRect(QRectF(cup.x() + 185, cup.y() - 40, 130, 80), 36, 36);
    QRadialGradient coffee(cup, 165);
    coffee.setColorAt(0, QColor("#c99660"));
    coffee.setColorAt(0.75, QColor("#9a6234"));
    coffee.setColorAt(1, QColor("#5c3418"));
    p.setBrush(coffee);
    p.drawEllipse(cup, 165, 165);
    QPainterPath heart;
    heart.moveTo(cup + QPointF(0, 80));
    heart.cubicTo(cup + QPointF(-150, -10), cup + QPointF(-70, -120), cup + QPointF(0, -45));
    heart.cubicTo(cup + QPointF(70, -120), cup + QPointF(150, -10), cup + QPointF(0, 80));
    p.setBrush(QColor("#f4e6cf"));
    p.drawPath(heart);
    p.setBrush(QColor("#c7c9cc"));
    p.drawRoundedRect(QRectF(cup.x() - 300, cup.y() + 250, 260, 22), 11, 11);
    p.drawEllipse(QPointF(cup.x() - 30, cup.y() + 261), 50, 30);
}

struct Scene {
    void (*paint)(QPainter&, QRandomGenerator&);
    std::int64_t takenAt;
};

// Spread over a year, at the times of day the scenes show.
constexpr Scene kScenes[] = {
    {coffeeOnTheTable, 1358553600 + 8 * 3600 + 12 * 60},  // 2013-01-19 08:12 UTC
    {cityAtNight, 1361836800 + 21 * 3600 + 47 * 60},      // 2013-02-26 21:47
    {meadowInSpring, 1366848000 + 14 * 3600 + 5 * 60},    // 2013-04-25 14:05
    {pinesInFog, 1369440000 + 7 * 3600 + 31 * 60},        // 2013-05-25 07:31
    {sunsetOverTheSea, 1371254400 + 20 * 3600 + 49 * 60}, // 2013-06-15 20:49
    {beachUmbrella, 1374364800 + 13 * 3600 + 22 * 60},    // 2013-07-21 13:22
    {mountainLake, 1377302400 + 11 * 3600 + 8 * 60},      // 2013-08-24 11:08
    {dunesAtDusk, 1380931200 + 18 * 3600 + 56 * 60},      // 2013-10-05 18:56
};

std::uint32_t hashOf(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

void drawSymbol(QPainter& p, int kind, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    switch (kind) {
    case 0: { // mountain
        QPolygonF peak;
        peak << QPointF(0.18 * s, 0.74 * s) << QPointF(0.44 * s, 0.3 * s) << QPointF(0.58 * s, 0.52 * s)
             << QPointF(0.66 * s, 0.42 * s) << QPointF(0.84 * s, 0.74 * s);
        p.drawPolygon(peak);
        break;
    }
    case 1: { // open book
        QPainterPath book;
        book.moveTo(0.5 * s, 0.36 * s);
        book.quadTo(0.35 * s, 0.26 * s, 0.18 * s, 0.3 * s);
        book.lineTo(0.18 * s, 0.72 * s);
        book.quadTo(0.35 * s, 0.68 * s, 0.5 * s, 0.76 * s);
        book.quadTo(0.65 * s, 0.68 * s, 0.82 * s, 0.72 * s);
        book.lineTo(0.82 * s, 0.3 * s);
        book.quadTo(0.65 * s, 0.26 * s, 0.5 * s, 0.36 * s);
        p.drawPath(book);
        p.setPen(QPen(QColor(0, 0, 0, 60), s * 0.02));
        p.drawLine(QPointF(0.5 * s, 0.36 * s), QPointF(0.5 * s, 0.76 * s));
        break;
    }
    case 2: { // compass
        p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.3 * s, 0.3 * s);
        QPolygonF needle;
        needle << QPointF(0.5 * s, 0.26 * s) << QPointF(0.57 * s, 0.5 * s) << QPointF(0.5 * s, 0.74 * s)
               << QPointF(0.43 * s, 0.5 * s);
        p.setBrush(QColor(200, 50, 40));
        p.drawPolygon(needle);
        break;
    }
    case 3: { // leaf
        QPainterPath leaf;
        leaf.moveTo(0.24 * s, 0.76 * s);
        leaf.cubicTo(0.2 * s, 0.35 * s, 0.5 * s, 0.2 * s, 0.8 * s, 0.22 * s);
        leaf.cubicTo(0.8 * s, 0.55 * s, 0.6 * s, 0.8 * s, 0.24 * s, 0.76 * s);
        p.drawPath(leaf);
        break;
    }
    default: { // star
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.14 : 0.32) * s;
            const double a = M_PI / 2 + i * M_PI / 5;
            star << QPointF(0.5 * s + r * std::cos(a), 0.53 * s - r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    }
}
} // namespace

int DemoArtwork::photoCount()
{
    return int(std::size(kScenes));
}

DemoArtwork::Photo DemoArtwork::photo(int index)
{
    const Scene& scene = kScenes[index];
    Photo photo;
    photo.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
    photo.image.fill(Qt::black);
    QPainter painter(&photo.image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(quint32(index + 1) * 7919u);
    scene.paint(painter, rng);
    photo.takenAt = scene.takenAt;
    return photo;
}

QImage DemoArtwork::icon(const std::string& bundleIdentifier, int size)
{
    const std::uint32_t hash = hashOf(bundleIdentifier);
    const QColor base = QColor::fromHsv(int(hash % 360), 150 + int(hash >> 9) % 80, 200);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QRectF frame(0, 0, s, s);
    QLinearGradient fill(0, 0, 0, s);
    fill.setColorAt(0, base.lighter(135));
    fill.setColorAt(1, base.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(frame, s * 0.18, s * 0.18);
    drawSymbol(p, int((hash >> 17) % 5), s);
    // The glossy top of the icons of the time.
    QPainterPath gloss;
    gloss.addRoundedRect(frame, s * 0.18, s * 0.18);
    QPainterPath upper;
    upper.addEllipse(QRectF(-0.35 * s, -0.62 * s, 1.7 * s, 1.1 * s));
    QLinearGradient shine(0, 0, 0, s * 0.48);
    shine.setColorAt(0, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 30));
    p.setBrush(shine);
    p.drawPath(gloss.intersected(upper));
    return image;
}
