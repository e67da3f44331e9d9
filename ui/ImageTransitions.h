// A picture flies from one place and scale to another while the layout behind it changes under
// a cross-dissolve; touch input is suspended from the start until the picture lands.
#pragma once

#include "ui/ContentView.h"
#include "ui/ImageView.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace ui {

struct ImageTransitions {
    using Continue = std::function<void(bool)>;
    // Where the picture flies: from `frame` shown with `mode` to the frame `toFrame` gives when
    // the flight begins (none: it stays where it starts), shown with `toMode`.
    struct Path {
        QImage image{};
        QRectF frame{};
        ContentMode mode = ContentMode::ScaleToFill;
        std::function<QRectF()> toFrame{};
        ContentMode toMode = ContentMode::ScaleToFill;
    };
    // The scene of the flight and what runs around it; every function may be left empty.
    struct Flight {
        // The picture flies over this view.
        QWidget* inView = nullptr;
        // The layout change, made under the cross-dissolve of dissolveView.
        std::function<void()> withTransition{};
        // Runs with the flying picture before the flight, which starts when it continues.
        std::function<void(ImageView*, Continue)> imageTransition{};
        QWidget* dissolveView = nullptr;
        // Gets the flying picture before it is shown.
        std::function<void(ImageView*)> start{};
        // After the picture lands (false: the flight was cut short).
        std::function<void(bool)> completion{};
    };
    static void animateImage(const Path& path, Flight flight);
    // From one image view (or image content view) to another: the to view is hidden while the
    // picture flies and shown again before the completion.
    static void animateImageView(ImageView* from, ImageView* to, Flight flight);
    static void animateImageContentView(ImageContentView* from, ImageContentView* to, Flight flight);
};

}  // namespace ui
