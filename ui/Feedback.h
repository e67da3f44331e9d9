// Selection feedback (the phone's haptic tick). Linux machines have no haptics: the generator
// counts its ticks and hands them to an optional observer (tests, or a future force-feedback
// device).
#pragma once

#include <functional>

namespace ui {

class SelectionFeedback {
public:
    void selectionChanged();
    int count() const { return count_; }
    static void setObserver(std::function<void()> observer);

private:
    int count_ = 0;
};

}  // namespace ui
