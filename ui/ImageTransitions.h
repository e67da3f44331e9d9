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
    static void animateImage(const QImage& image, const QRectF& frame, ContentMode mode,
                             std::function<QRectF()> toFrame, ContentMode toMode, QWidget* inView,
                             std::function<void()> withTransition,
                             std::function<void(ImageView*, Continue)> imageTransition, QWidget* dissolveView,
                             std::function<void(ImageView*)> start, std::function<void(bool)> completion);
    // From one image view (or image content view) to another: the to view is hidden while the
    // picture flies and shown again before the completion.
    static void animateImageView(ImageView* from, ImageView* to, QWidget* inView, std::function<void()> withTransition,
                                 std::function<void(ImageView*, Continue)> imageTransition, QWidget* dissolveView,
                                 std::function<void(ImageView*)> start, std::function<void(bool)> completion);
    static void animateImageContentView(ImageContentView* from, ImageContentView* to, QWidget* inView,
                                        std::function<void()> withTransition,
                                        std::function<void(ImageView*, Continue)> imageTransition,
                                        QWidget* dissolveView, std::function<void(ImageView*)> start,
                                        std::function<void(bool)> completion);
};

}  // namespace ui
