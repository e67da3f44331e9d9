#include "ui/Backgrounds.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

const char* const kLayerProperty = "quilloraBackgroundLayer";

class BackgroundLayer : public QWidget {
public:
    BackgroundLayer(QWidget* view, Background background) : QWidget(view), background_(std::move(background)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(view->rect());
        view->installEventFilter(this);
        lower();
        show();
        if (background_.isVisualEffect()) refresh();
    }
    void refresh() {
        QWidget* view = parentWidget();
        QWidget* behind = view ? view->parentWidget() : nullptr;
        // Taking the picture delivers the resizes still pending in a window not yet shown, which
        // would ask for a picture again from within this one.
        if (!behind || refreshing_) return;
        refreshing_ = true;
        // The picture of what the view covers, taken with the view out of the way.
        // A view not yet shown stays free to show with its window afterwards.
        const bool wasVisible = view->isVisible();
        const bool wasExplicit = view->testAttribute(Qt::WA_WState_ExplicitShowHide);
        view->setVisible(false);
        QImage picture = behind->grab(view->geometry()).toImage();
        view->setVisible(wasVisible);
        if (!wasVisible) view->setAttribute(Qt::WA_WState_ExplicitShowHide, wasExplicit);
        refreshing_ = false;
        backdrop_ = blurred(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                            static_cast<int>(background_.blurRadius));
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            if (background_.isVisualEffect()) refresh();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (background_.isGradient()) {
            QLinearGradient g(QPointF(background_.start.x() * width(), background_.start.y() * height()),
                              QPointF(background_.end.x() * width(), background_.end.y() * height()));
            const auto n = background_.gradient.size();
            for (qsizetype i = 0; i < n; ++i) g.setColorAt(n > 1 ? static_cast<double>(i) / (n - 1) : 0, background_.gradient[i]);
            p.fillRect(rect(), g);
        } else if (background_.isVisualEffect()) {
            p.drawImage(rect(), backdrop_);
            if (background_.color.alpha() > 0) p.fillRect(rect(), background_.color);
        }
    }

private:
    Background background_;
    QImage backdrop_;
    bool refreshing_ = false;
};

// Blurs `count` pixels read `stride` apart into consecutive pixels of `out`.
void boxBlurLine(const std::uint32_t* in, std::uint32_t* out, int count, int stride, int radius) {
    // Running sums per channel over a window of 2r + 1, edges repeated.
    long sum[4] = {0, 0, 0, 0};
    auto at = [&](int i) { return in[static_cast<long>(std::clamp(i, 0, count - 1)) * stride]; };
    for (int i = -radius; i <= radius; ++i) {
        const std::uint32_t v = at(i);
        for (int c = 0; c < 4; ++c) sum[c] += (v >> (c * 8)) & 0xff;
    }
    const long window = 2 * radius + 1;
    for (int i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        for (int c = 0; c < 4; ++c) v |= static_cast<std::uint32_t>(sum[c] / window) << (c * 8);
        out[i] = v;
        const std::uint32_t add = at(i + radius + 1), remove = at(i - radius);
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<long>((add >> (c * 8)) & 0xff) - ((remove >> (c * 8)) & 0xff);
    }
}

}  // namespace

QImage blurred(const QImage& source, int radius) {
    if (radius <= 0 || source.isNull()) return source;
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const int r = std::max(1, radius / 3);
    std::vector<std::uint32_t> line(static_cast<std::size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            boxBlurLine(row, line.data(), w, 1, r);
            std::copy(line.begin(), line.begin() + w, row);
        }
        auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
        const int stride = static_cast<int>(image.bytesPerLine() / 4);
        for (int x = 0; x < w; ++x) {
            boxBlurLine(bits + x, line.data(), h, stride, r);
            for (int y = 0; y < h; ++y) bits[static_cast<long>(y) * stride + x] = line[y];
        }
    }
    return image;
}

void ViewBackground::set(QWidget* view, const Background& background) {
    if (!view) return;
    delete backgroundLayer(view);
    view->setProperty(kLayerProperty, QVariant());
    if (background.kind == Background::Kind::Color) {
        view->setAutoFillBackground(background.color.alpha() > 0);
        QPalette p = view->palette();
        p.setColor(QPalette::Window, background.color);
        view->setPalette(p);
        return;
    }
    view->setAutoFillBackground(false);
    auto* layer = new BackgroundLayer(view, background);
    view->setProperty(kLayerProperty, QVariant::fromValue(static_cast<QObject*>(layer)));
}

QWidget* ViewBackground::backgroundLayer(const QWidget* view) {
    return view ? qobject_cast<QWidget*>(view->property(kLayerProperty).value<QObject*>()) : nullptr;
}

void ViewBackground::refresh(QWidget* view) {
    if (auto* layer = dynamic_cast<BackgroundLayer*>(backgroundLayer(view))) layer->refresh();
}

}  // namespace ui
