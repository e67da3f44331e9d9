// The app's small images by name ("iconForeground", "checkmark", "style", "backButton",
// "styleDetailDismiss"), drawn with QPainter at the size asked for; an unknown name gives a null
// image.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace ui {

struct Artwork {
    static QImage image(const QString& name, QSize size);
    // A template image: its shape (alpha) filled with one colour.
    static QImage tinted(const QImage& image, const QColor& color);
};

}  // namespace ui
