/*
 * Paints the window's title picture and its icon in code with QPainter. Both draw FallingLine,
 * whose points are fractions scaled to the box they are given. That one shape serves the 48 x 24
 * line in the title band and the line on each icon size.
 */
#include "window/window_art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>

namespace dovar7 {
namespace {

constexpr int kTitleWidth = 150;
constexpr int kTitleHeight = 35;

// A price line that climbs and then turns down, in a box of `size` pixels:
// the picture of a sell candidate. Points are fractions of the box.
QPolygonF FallingLine(QSizeF size) {
  // Seven points, with x running left to right and y measured down from the top. The line climbs
  // to its peak at (0.66, 0.18), then falls to 0.62. In the title's 48 x 24 box the peak lands at
  // about (31.7, 4.3).
  static constexpr double kPoints[][2] = {
      {0.00, 0.85}, {0.18, 0.70}, {0.32, 0.76}, {0.52, 0.40},
      {0.66, 0.18}, {0.80, 0.42}, {1.00, 0.62},
  };
  QPolygonF line;
  for (const auto& p : kPoints) line << QPointF(p[0] * size.width(), p[1] * size.height());
  return line;
}

}  // namespace

QPixmap PaintTitlePicture() {
  QPixmap picture(kTitleWidth, kTitleHeight);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);

  QLinearGradient band(0, 0, 0, kTitleHeight);
  band.setColorAt(0.0, QColor(176, 24, 48));
  band.setColorAt(1.0, QColor(96, 0, 24));
  painter.fillRect(picture.rect(), band);

  // The price line on the right, behind the name.
  painter.save();
  // Places the line's box at x 96-144 and y 5-29 inside the 150 x 35 band. save/restore keeps this
  // shift and the translucent pen away from the text drawn next.
  painter.translate(96, 5);
  painter.setPen(QPen(QColor(255, 208, 208, 170), 2.0));
  painter.drawPolyline(FallingLine(QSizeF(48, 24)));
  painter.restore();

  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPixelSize(20);
  font.setWeight(QFont::Black);
  painter.setFont(font);
  const QRect text_box(8, 0, kTitleWidth - 8, kTitleHeight);
  const QString name = QString::fromUtf8("ゾルヴァ");
  painter.setPen(QColor(40, 0, 8));
  // The name is drawn twice: first one pixel right and down in a dark colour as a shadow, then in
  // the light colour on top of it.
  painter.drawText(text_box.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, name);
  painter.setPen(QColor(255, 236, 200));
  painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter, name);

  painter.setPen(QPen(QColor(255, 192, 128), 1.0));
  // With antialiasing on, a 1-pixel pen at y 33.5 fills exactly pixel row 33 rather than blurring
  // across rows 33 and 34.
  painter.drawLine(QPointF(0.5, kTitleHeight - 1.5),
                   QPointF(kTitleWidth - 0.5, kTitleHeight - 1.5));
  return picture;
}

QIcon PaintWindowIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared to transparent to keep the rounded
    // corners see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath square;
    // The half-pixel inset keeps the outline inside the pixmap. The corner radius is a sixth of
    // the size, e.g. about 5.3 for 32 pixels.
    square.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6, s / 6);
    painter.fillPath(square, QColor(255, 128, 128));
    painter.setPen(QPen(QColor(128, 0, 32), s / 16));
    painter.drawPath(square);
    painter.translate(s * 0.14, s * 0.14);
    painter.setPen(QPen(QColor(128, 0, 32), std::max(1.5, s / 10), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPolyline(FallingLine(QSizeF(s * 0.72, s * 0.72)));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace dovar7
