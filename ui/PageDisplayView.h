// A horizontally paged banner of large one-line texts with a page indicator, in a soft dark halo;
// each text appears character by character when its page is brought in; the banner fades in when
// paged and out 2 s after paging stops; a drag pages it too.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ui {

class PageDisplayView : public QWidget {
public:
    explicit PageDisplayView(QWidget* parent = nullptr);

    void setPageText(const QStringList& pages);
    const QStringList& pageText() const { return pages_; }
    QColor textColor;
    // The halo's colour (pages and dots).
    QColor shadowColor = Qt::black;
    void setShadowColor(const QColor& color);
    QFont font;
    std::function<void(int)> pageBlock;

    int currentPage() const;
    double contentOffset() const { return offset_; }
    double contentWidth() const { return width() * static_cast<double>(pages_.size()); }
    void animateToPage(int page);
    void animateToNextPage();
    void animateToPreviousPage();
    void showDisplayView();
    void hideDisplayView();
    double alpha() const { return alpha_; }
    // The dots' centre line: half the height and 20 points down.
    double indicatorCenterY() const { return height() * 0.5 + 20; }
    int indicatorPage() const { return indicatorPage_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Dragging pages the banner; on release it settles on a page.
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void scrollTo(double offset);
    void fadeTo(double alpha, std::function<void()> then = {});
    void scheduleHide();

    QStringList pages_;
    double offset_ = 0;
    double alpha_ = 1;
    int indicatorPage_ = 0;
    int appearingPage_ = -1;
    double appearStart_ = 0;
    QPointer<ViewAnimation> scroll_, fade_, hideLater_, appear_;
    bool dragging_ = false;
    double dragFrom_ = 0, dragOffset_ = 0;
};

}  // namespace ui
