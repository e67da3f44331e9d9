// The first-run welcome screen: the product name, "FIX YOUR PHOTOS" and "INSTANTLY", an example
// picture that cross-fades from its before state to "introAfter", the animated icon and a
// "Get Started" button, brought in by a staged sequence of springs and faded out on the button.
#pragma once

#include "ui/Screen.h"

#include "ui/ActivityView.h"
#include "ui/Animation.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace screens {

// The example picture: the before picture, with the after picture dissolving over it.
class IntroPictureView : public QWidget {
public:
    explicit IntroPictureView(QWidget* parent = nullptr);
    void setImages(const QImage& before, const QImage& after);
    double dissolve = 0;  // 0: before, 1: after
    double alpha = 0;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage before_, after_;
};

class IntroViewController : public ui::Screen {
public:
    explicit IntroViewController(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* taglineLabel() const { return tagline_; }
    QLabel* detailLabel() const { return detail_; }
    QPushButton* continueButton() const { return button_; }
    ui::MoxelActivityView* activityView() const { return activity_; }
    QWidget* activityBackgroundView() const { return activityBackground_; }
    IntroPictureView* imageView() const { return image_; }
    std::function<void()> continueBlock;

    // The entrance, as the screen coming on starts it.
    void viewWillAppear() override { animateIntroView(); }
    void animateIntroView();
    void continueTouched();
    // The alpha an element is drawn with (the title, tagline, detail, button or picture).
    double alphaOf(QWidget* element) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutViews();
    void fade(QWidget* element, double to, double duration, double delay, double velocity);
    void setAlpha(QWidget* element, double alpha);
    QRectF iconRestFrame() const;

    QLabel* title_;
    QLabel* tagline_;
    QLabel* detail_;
    QPushButton* button_;
    ui::MoxelActivityView* activity_;
    QWidget* activityBackground_;
    IntroPictureView* image_;
    double iconProgress_ = 0;  // 0: at rest in the centre, 1: filling its background frame
    bool exiting_ = false;
};

}  // namespace screens
