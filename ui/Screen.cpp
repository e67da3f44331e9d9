/*
 * Keeps the tree of child screens that the appearance cycle walks: a parent records each child
 * with a shown flag, and setChildScreenShown passes a change on to the nearest host up the parent
 * chain. Children are held weakly, so the entry of a destroyed screen stays in the list and the
 * two list getters skip it.
 */
#include "ui/Screen.h"

#include <algorithm>

namespace ui {

Screen::Screen(QWidget* parent) : QWidget(parent) {}

Screen::~Screen() = default;

void Screen::addChildScreen(Screen* child, bool shown) {
    if (!child || child == this) return;
    for (const Child& c : children_)
        if (c.screen == child) return;
    child->parentScreen_ = this;
    children_.push_back(Child{child, shown});
}

void Screen::setChildScreenShown(Screen* child, bool shown) {
    for (Child& c : children_) {
        if (c.screen != child) continue;
        if (c.shown == shown && child->isVisible() == shown) return;
        c.shown = shown;
        if (shown) {
            child->show();
            if (child->parentWidget()) child->raise();
        }
        // The host is told after show() but before hide(), so whatever it runs here for either
        // change comes before the widget is hidden.
        if (ScreenHost* h = host()) h->childScreenShown(this, child, shown);
        if (!shown) child->hide();
        return;
    }
}

bool Screen::isChildScreenShown(const Screen* child) const {
    return std::any_of(children_.begin(), children_.end(),
                       [child](const Child& c) { return c.screen == child && c.shown; });
}

std::vector<Screen*> Screen::shownChildScreens() const {
    std::vector<Screen*> shown;
    for (const Child& c : children_)
        if (c.screen && c.shown) shown.push_back(c.screen);
    return shown;
}

std::vector<Screen*> Screen::childScreens() const {
    std::vector<Screen*> all;
    for (const Child& c : children_)
        if (c.screen) all.push_back(c.screen);
    return all;
}

ScreenHost* Screen::host() const {
    if (host_) return host_;
    return parentScreen_ ? parentScreen_->host() : nullptr;
}

}  // namespace ui
