// The app's small images by name ("iconForeground", "checkmark", "style", "backButton",
// "styleDetailDismiss"), drawn with QPainter at the size asked for; an unknown name gives a null
// image.
#pragma once

#include <QImage>
#include <QString>

namespace ui {

struct Artwork {
    static QImage image(const QString& name, QSize size);
};

}  // namespace ui
