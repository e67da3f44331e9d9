/*
 * Shows one-time hint bubbles over the window and remembers which types were seen. presentHelpType
 * checks the flag, builds and fills a HelpView and hands it to presentHelpView, which places it on
 * a full-screen overlay and runs its entrance. The dismiss callback given to that overlay waits
 * out the minimum time, fades the bubble, deletes it and then reports completion, which is when
 * the flag is set. gPresented links the static functions to the bubble on screen and becomes null
 * when that bubble is destroyed. HelpView keeps its geometry in bubble coordinates, so each change
 * of size must be followed by centring the label, placing the arrow and placing the widget.
 */
#include "app/screens/HelpViewController.h"

#include "app/screens/CroppedImages.h"
#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "media/BundleImages.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/Clock.h"
#include "ui/ViewUtility.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace screens {

namespace {

constexpr double kCornerRadius = 20;
constexpr double kArrowWidth = 36, kArrowHeight = 13;
// Space between the target and the bubble's arrow side, and what the arrow takes of it.
constexpr double kGap = 10;
constexpr double kEdgeInset = 9;
constexpr double kWidenStep = 20;
// A text that no width fits stops widening the bubble here.
constexpr int kMaxWidenSteps = 60;

// The flags when no settings are installed: kept for the life of the process.
class MemorySettings : public HelpSettings {
public:
    // The range tests come first so that shown_ is never indexed outside 0 to 4.
    bool helpTypeShown(int type) const override { return type < 0 || type > 4 || shown_[type]; }
    void setHelpTypeShown(int type) override {
        if (type >= 0 && type <= 4) shown_[type] = true;
    }

private:
    bool shown_[5] = {};
};

// The hints' flags, from the app's settings when it installed them; the bubble on screen, one
// at a time over the window.
MemorySettings gMemory;
HelpSettings* gSettings = nullptr;
QPointer<HelpView> gPresented;

// The choice is made on every call, so newly installed settings take effect at once. Flags already
// held in gMemory are not carried over to them.
HelpSettings& settings() { return gSettings ? *gSettings : static_cast<HelpSettings&>(gMemory); }

// The number of lines the text takes when wrapped at words within `width`.
int wrappedLines(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the next createLine, since it decides how much text this
        // line takes and where the next one starts. Word wrapping does not split a word, so one
        // wider than the label still counts as a single line.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// ---- the bubble ----

HelpView::HelpView(QWidget* parent, QSizeF size) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Taps pass through the bubble to the widget behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    center_ = QPointF(size_.width() / 2, size_.height() / 2);
    color_ = ui::AppAppearance::defaultTintColor();
    textColor_ = ui::AppAppearance::defaultLightColor();
    font_ = ui::AppAppearance::defaultLocalizedTitleFontOfSize(17);
    // Centred in the default 170 by 180 bubble, this leaves 20 at each side and 10 above and
    // below.
    label_ = QRectF(0, 0, 130, 160);
    arrow_ = toQImage(media::imageNamed("popoverDownArrow", false));
    centreLabel();
    setArrowPosition(0);
    placeWidget();
}

QRectF HelpView::bubbleFrame() const {
    return QRectF(center_.x() - size_.width() / 2, center_.y() - size_.height() / 2, size_.width(), size_.height());
}

void HelpView::setBubbleCenter(QPointF center) {
    center_ = center;
    placeWidget();
}

void HelpView::placeWidget() {
    // The widget is larger than the bubble by kMargin on every side: a 170 by 180 bubble gets at
    // least 226 by 236. The arrow, which sticks out 12.5, would be clipped without this.
    const QRectF frame = bubbleFrame().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    setGeometry(frame.toAlignedRect());
    update();
}

void HelpView::centreLabel() {
    label_.moveCenter(QPointF(size_.width() / 2, size_.height() / 2));
}

// Passing false only records the flag and does not bring the large sizes back. Passing true
// replaces the bubble and label sizes, which drops any widening done by setText, so choose the
// layout before setting the text.
void HelpView::setUseSmallLayout(bool small) {
    small_ = small;
    if (!small) return;
    lines_ = 2;
    label_ = QRectF(0, 0, 80, 80);
    size_ = QSizeF(120, 100);
    centreLabel();
    setArrowPosition(arrowPosition_);
    placeWidget();
}

void HelpView::setArrowPosition(int position) {
    arrowPosition_ = position;
    const double w = size_.width(), h = size_.height();
    // The arrow overlaps the bubble by half a unit in both positions, so no seam shows between
    // them. The frame depends on the bubble's size and has to be worked out again whenever that
    // changes. For a bubble 170 wide, position 1 spans x from 134 to 170 and position 0 from 67 to
    // 103.
    if (position == 1) arrowFrame_ = QRectF(w - kArrowWidth, -12.5, kArrowWidth, kArrowHeight);
    else if (position == 0) arrowFrame_ = QRectF(w / 2 - kArrowWidth / 2, h - 0.5, kArrowWidth, kArrowHeight);
    else arrowFrame_ = QRectF();
    update();
}

void HelpView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void HelpView::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

bool HelpView::isLabelTruncated() const {
    const int needed = wrappedLines(text_, font_, label_.width());
    // The tiny addition keeps a quotient that is a whole number, but was rounded just below it,
    // from losing a line.
    const int fitByHeight = static_cast<int>(std::floor(label_.height() / QFontMetricsF(font_).lineSpacing() + 1e-9));
    const int shown = std::min({needed, lines_, fitByHeight});
    // At most lines_ lines can be shown, so the lines_ + 1 bound makes this true whenever the text
    // needs more than that. With a limit of 6, needing 8 compares 6 < 7 and is truncated. Needing
    // 3 with room for 3 compares 3 < 3 and is not. Needing 3 with height for only 2 compares 2 < 3
    // and is truncated.
    return shown < std::min(needed, lines_ + 1);
}

void HelpView::setText(const QString& text) {
    text_ = text;
    // Wider in steps until the text fits its lines.
    for (int i = 0; i < kMaxWidenSteps && isLabelTruncated(); ++i) {
        // Bubble and label grow by the same step, for example 170 to 190 and 130 to 150, so the
        // side insets stay the same. The height never changes, and a shorter text set later does
        // not narrow the bubble again.
        size_.rwidth() += kWidenStep;
        label_.setWidth(label_.width() + kWidenStep);
        centreLabel();
    }
    // The arrow's frame and the widget's geometry both follow from the final width, so they are
    // refreshed once, after the loop.
    setArrowPosition(arrowPosition_);
    placeWidget();
}

void HelpView::setScale(double scale) {
    scale_ = scale;
    update();
}

void HelpView::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

void HelpView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The alpha comes from animation steps and setAlpha accepts any number, while the painter's
    // opacity runs from 0 to 1.
    p.setOpacity(std::clamp(alpha_, 0.0, 1.0));
    p.translate(kMargin, kMargin);
    const QPointF c(size_.width() / 2, size_.height() / 2);
    // Moving the centre to the origin, scaling and moving back makes the bubble, arrow and text
    // grow about the bubble's centre. The widget's geometry stays as it is.
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(QPointF(0, 0), size_), kCornerRadius, kCornerRadius);
    p.fillPath(bubble, color_);
    if (arrowPosition_ != 2 && !arrow_.isNull()) {
        const QImage tinted = ui::Artwork::tinted(arrow_, color_);
        if (arrowPosition_ == 1) {
            // Pointing up from the top right corner, which is squared off to meet it.
            QPainterPath corner;
            corner.addRoundedRect(QRectF(size_.width() - kArrowWidth, 0, kArrowWidth, 20), 5, 5);
            p.fillPath(corner, color_);
            p.save();
            // The image points down, so it is turned half a circle about the centre of its frame.
            // Drawing it centred on the origin keeps it inside that same frame.
            p.translate(arrowFrame_.center());
            p.rotate(180);
            p.drawImage(QRectF(-kArrowWidth / 2, -kArrowHeight / 2, kArrowWidth, kArrowHeight), tinted);
            p.restore();
        } else {
            p.drawImage(arrowFrame_, tinted);
        }
    }
    // The text, wrapped at words, centred, at most the label's lines.
    QTextLayout layout(text_, font_);
    // Wrapping uses the same font, mode and width as wrappedLines, so the lines break where the
    // truncation test assumed. Text beyond lines_ lines is not drawn.
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QTextLine> lines;
    const double lineHeight = QFontMetricsF(font_).lineSpacing();
    while (static_cast<int>(lines.size()) < lines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(label_.width());
        lines.push_back(line);
    }
    layout.endLayout();
    const double height = lines.size() * lineHeight;
    // The block is centred by the number of lines actually made: two lines of 20 around a label
    // centre of 90 start at 70.
    double y = label_.center().y() - height / 2;
    for (QTextLine& line : lines) {
        line.setPosition(QPointF(label_.left(), y));
        y += lineHeight;
    }
    p.setPen(textColor_);
    for (const QTextLine& line : lines) line.draw(&p, QPointF());
}

// ---- presenting ----

void HelpViewController::setSettings(HelpSettings* s) { gSettings = s; }

bool HelpViewController::helpTypeShown(int type) { return settings().helpTypeShown(type); }

void HelpViewController::setHelpTypeShown(int type) { settings().setHelpTypeShown(type); }

// Types without a sound of their own share the general help sound.
foundation::Sound HelpViewController::soundForHelpType(int type) {
    switch (type) {
    case HelpShowOriginal: return foundation::Sound::HelpShowOriginal;
    case HelpShare: return foundation::Sound::HelpShare;
    default: return foundation::Sound::Help;
    }
}

// The English text doubles as the key for the localized string. An unknown type gives an empty
// string.
QString HelpViewController::stringForHelpType(int type) {
    QString text;
    switch (type) {
    case HelpSlider: text = QStringLiteral("SLIDE OR TAP FOR INSTANT CORRECTIONS"); break;
    case HelpShowOriginal: text = QStringLiteral("TOUCH AND HOLD TO SHOW ORIGINAL"); break;
    case HelpShare: text = QStringLiteral("TAP TO SHARE YOUR FINISHED PHOTOS"); break;
    case HelpCanvas:
        text = QStringLiteral("We've teamed up with CanvasPop to ship the highest quality prints right to your doorstep. "
                              "Pick a product and size, and you'll have your artwork hanging on the wall in no time.");
        break;
    case HelpDetail: text = QStringLiteral("Adjust the current style to make it more detailed or abstract"); break;
    default: return QString();
    }
    return ui::AppAppearance::defaultLocalizedTitleString(ui::Localization::string(text));
}

QColor HelpViewController::colorForHelpType(int) { return ui::AppAppearance::defaultDarkColor(); }

QColor HelpViewController::textColorForHelpType(int) { return ui::AppAppearance::defaultLightColor(); }

// Zero for every type means positionHelpView places the bubble above or below its target, with an
// arrow.
int HelpViewController::positioningForHelpType(int) { return 0; }

bool HelpViewController::useSmallLayoutForHelpType(int type) { return type == HelpDetail; }

void HelpViewController::helpViewWillPresent() { foundation::ApplicationUtility::beginIgnoringInteractionEvents(); }

void HelpViewController::helpViewDidPresent() {
    // Pairs with the begin call in helpViewWillPresent. Without it the application would go on
    // ignoring input.
    foundation::ApplicationUtility::endIgnoringInteractionEvents();
    // The minimum time on screen counts from the end of the fade-in, not from the moment the
    // bubble was added.
    if (gPresented) gPresented->presentedAt = ui::MediaClock::now();
}

double HelpViewController::helpViewWillDismissDelay() {
    const double presentedAt = gPresented ? gPresented->presentedAt : 0;
    // With the entrance ended at 10.0, a dismissal at 10.3 waits 0.7 more. At 11.5 the difference
    // is negative and becomes 0.
    return std::max(0.0, helpViewMinimumPresentationTime() - (ui::MediaClock::now() - presentedAt));
}

HelpView* HelpViewController::presentedHelpView() { return gPresented; }

void HelpViewController::presentHelpType(int type, const QRectF& rect, QWidget* view, Callback willDismiss,
                                         Callback completion) {
    // For a hint already seen, completion runs before this call returns, and willDismiss is not
    // called.
    if (helpTypeShown(type)) {
        if (completion) completion(false);
        return;
    }
    foundation::AppSounds::playSound(soundForHelpType(type));
    auto* helpView = new HelpView(nullptr, QSizeF(170, 180));
    // The small layout has to come before setText, which widens whatever sizes it finds.
    helpView->setUseSmallLayout(useSmallLayoutForHelpType(type));
    helpView->setColor(colorForHelpType(type));
    helpView->setTextColor(textColorForHelpType(type));
    helpView->setText(ui::AppAppearance::defaultLocalizedTitleString(stringForHelpType(type)));
    // The flag is set only after the exit has finished, so a hint that could not be presented is
    // offered again next time.
    presentHelpView(helpView, type, rect, view, std::move(willDismiss), [type, completion](bool finished) {
        setHelpTypeShown(type);
        if (completion) completion(finished);
    });
}

// Takes ownership of helpView: it is deleted at once when there is no key window, otherwise after
// its exit. Without a window neither callback runs, so callers must not count on completion.
void HelpViewController::presentHelpView(HelpView* helpView, int type, const QRectF& rect, QWidget* view,
                                         Callback willDismiss, Callback completion) {
    if (!ui::ViewUtility::keyWindow()) {
        // No window to show it over: nothing is shown and the hint stays unshown.
        delete helpView;
        return;
    }
    // The callbacks below run later, when either widget may already be gone. These pointers then
    // read as null instead of dangling.
    QPointer<HelpView> bubble(helpView);
    QPointer<QWidget> target(view);
    auto dismiss = [bubble, type, rect, target, willDismiss, completion] {
        // The flag is raised before the delay starts, so further dismissals during the wait or the
        // fade do nothing, and willDismiss and completion are not run twice.
        if (!bubble || bubble->dismissing) return;
        bubble->dismissing = true;
        ui::ViewAnimation::after(bubble, helpViewWillDismissDelay(), [bubble, type, rect, target, willDismiss,
                                                                      completion] {
            if (willDismiss) willDismiss(true);
            endSupplementaryAnimationForHelpType(type, rect, target);
            // The exit starts from the scale and opacity of this moment, so it does not jump if
            // the entrance is still moving. Halfway from a scale of 1 it stands at 0.9.
            const double scale = bubble->scale(), alpha = bubble->alpha();
            ui::ViewAnimation::spring(bubble, 0.4, 0, 1, 1,
                                      [bubble, scale, alpha](double t) {
                                          bubble->setAlpha(ui::lerp(alpha, 0, t));
                                          bubble->setScale(ui::lerp(scale, 0.8, t));
                                      },
                                      [bubble, completion](bool) {
                                          if (bubble) {
                                              // deleteLater waits for the event loop, so the
                                              // bubble is hidden first. The completion then runs
                                              // before the overlay is taken down.
                                              bubble->hide();
                                              bubble->deleteLater();
                                          }
                                          if (completion) completion(true);
                                          ui::ViewUtility::dismissFullScreenView(false);
                                      });
        });
    };
    ui::ViewUtility::presentFullScreenView(
        false, Qt::transparent,
        [bubble, type, rect, target](QWidget* overlay) {
            if (!bubble) return;
            bubble->setParent(overlay);
            positionHelpView(bubble, type, rect, target);
            // Changing a widget's parent hides it, so it needs an explicit show, and raise puts it
            // above its siblings.
            bubble->show();
            bubble->raise();
            // The supplementary animation gets the target's rectangle in window coordinates.
            // Without a target, rect is taken to be in them already.
            const QRectF windowRect = target ? QRectF(target->mapTo(target->window(), rect.topLeft()), rect.size()) : rect;
            beginSupplementaryAnimationForHelpType(type, windowRect, target);
            helpViewWillPresent();
            bubble->setScale(0.8);
            bubble->setAlpha(0);
            // Must be set before the fade ends, because helpViewDidPresent records the time on
            // gPresented.
            gPresented = bubble;
            ui::ViewAnimation::spring(bubble, 1.0, 0, 0.6, 6,
                                      [bubble](double t) { bubble->setScale(ui::lerp(0.8, 1, t)); });
            // The fade takes half as long as the scaling, and its end is what lets input through
            // again, so the bubble may still be springing when taps start to count.
            ui::ViewAnimation::spring(bubble, 0.5, 0, 1, 1, [bubble](double t) { bubble->setAlpha(t); },
                                      [](bool) { helpViewDidPresent(); });
        },
        dismiss);
}

void HelpViewController::positionHelpView(HelpView* helpView, int type, const QRectF& rect, QWidget* view) {
    QRectF r = rect;
    if (view) r.moveTopLeft(view->mapTo(view->window(), rect.topLeft()));
    const QSizeF size = helpView->bubbleSize();
    if (positioningForHelpType(type) != 0) {
        helpView->setBubbleCenter(r.center());
        helpView->setArrowPosition(2);
        return;
    }
    // Tries above the target first. For a bubble 180 high and a target top at 400, the centre is
    // 400 - 90 - 13 - 10 = 287, which leaves 23 for the arrow and the gap.
    QPointF centre(r.center().x(), r.top() - size.height() / 2 - kArrowHeight - kGap);
    bool below = false;
    // A top edge above the window sends the bubble below the target. A target from 150 to 190
    // would put the centre at 37 and the top at -53, so the centre becomes 190 + 90 + 23 = 303.
    if (centre.y() - size.height() / 2 < 0) {
        centre.setY(r.bottom() + size.height() / 2 + kArrowHeight + kGap);
        below = true;
    }
    const QWidget* overlay = ui::ViewUtility::fullScreenView();
    const double overlayWidth = overlay ? overlay->width() : (view ? view->window()->width() : 0);
    int arrow = 0;
    const double right = centre.x() + size.width() / 2;
    if (right > overlayWidth) {
        // Moves the bubble left until its right edge is kEdgeInset inside the overlay: a right
        // edge of 430 over a width of 400 shifts by 39 and ends at 391. A bubble that is also
        // below its target then takes the arrow at its top right corner.
        centre.rx() -= right - overlayWidth + kEdgeInset;
        arrow = below ? 1 : 0;
    }
    helpView->setBubbleCenter(centre);
    helpView->setArrowPosition(arrow);
}

}  // namespace screens
