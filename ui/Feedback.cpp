/*
 * Counts each tick, then calls the one process-wide observer if one is set.
 */
#include "ui/Feedback.h"

namespace ui {

namespace {
std::function<void()> gObserver;
}

void SelectionFeedback::selectionChanged() {
    ++count_;
    if (gObserver) gObserver();
}

void SelectionFeedback::setObserver(std::function<void()> observer) { gObserver = std::move(observer); }

}  // namespace ui
