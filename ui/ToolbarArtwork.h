// The edit screen's toolbar artwork: the template images of its three round buttons (white shapes
// on a transparent square that the buttons tint) and the flat text buttons of its top bar.
#pragma once

#include <QImage>
#include <QString>

class QPushButton;
class QWidget;

namespace ui {

enum class ToolbarIcon {
    Animation,  // three boiling strokes: the animation picker
    Style,      // a brush over a dab of paint: the style picker
    Wave,       // the bars of a wave: the wave screen
};

// The icon drawn on a 100 x 100 transparent square.
QImage toolbarIcon(ToolbarIcon icon);

// A flat text button for a screen's top bar, in the tint colour (greyed out when disabled).
QPushButton* makeBarButton(const QString& text, QWidget* parent);

}  // namespace ui
