/*
 * Draws toolbar icons in code as white strokes on a transparent square, and builds flat text
 * buttons in the app's tint colour. The two functions share no state.
 */
#include "ui/ToolbarArtwork.h"

#include "ui/AppAppearance.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace ui {

QImage toolbarIcon(ToolbarIcon icon) {
    const int side = 100;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (icon) {
        case ToolbarIcon::Animation:
            for (int row = 0; row < 3; ++row) {
                QPainterPath path;
                const double y = 28 + row * 22;
                path.moveTo(18, y);
                // Each row starts 9 units further into the sine, so the three waves, around 28, 50
                // and 72, do not line up.
                for (int x = 18; x <= 82; x += 2) path.lineTo(x, y + 5 * std::sin((x + row * 9) * 0.22));
                p.drawPath(path);
            }
            break;
        case ToolbarIcon::Style: {
            p.drawEllipse(QRectF(16, 52, 34, 30));
            QPainterPath handle;
            // The handle begins just inside the ring's edge, so the two strokes join.
            handle.moveTo(44, 56);
            handle.lineTo(82, 18);
            p.drawPath(handle);
            break;
        }
        case ToolbarIcon::Wave:
            for (int i = 0; i < 7; ++i) {
                const double x = 20 + i * 10;
                // Half the bar's height, between 8 and 34: at i = 2 the sine is close to 1, and
                // the bar runs from about 16 to 84.
                const double h = 8 + 26 * std::abs(std::sin(i * 0.6 + 0.4));
                p.drawLine(QPointF(x, 50 - h), QPointF(x, 50 + h));
            }
            break;
    }
    return image;
}

QPushButton* makeBarButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppAppearance::defaultButtonFont());
    // name() gives the colour as #rrggbb, so an alpha in the tint does not reach the style sheet.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 10px; }"
                                         "QPushButton:disabled { color: rgba(160,160,160,90); }")
                              .arg(AppAppearance::defaultTintColor().name()));
    return button;
}

}  // namespace ui
