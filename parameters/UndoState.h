// Undo and redo of editor states. A state is a snapshot of the render view's strength and of every
// line-boil adjustment's value; the controller keeps the history, the states undone (for redo) and
// states stored under a name, and reports each change of the history through a callback. Restoring
// a state touches nothing itself: it hands the state to every registered restore observer (the
// edit screen, which writes the values back through the adjustments: restoreAdjustmentValues).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace parameters {

class AdjustmentObjectController;

// The name of the restore notification.
inline constexpr const char* kStateRestoreNotification = "kStateRestoreNotification";

class State {
public:
    State() = default;

    // A state captured now from the adjustments of `adjustments` (the process-wide list by
    // default) and the strength of their render view.
    static std::shared_ptr<State> currentState(AdjustmentObjectController* adjustments = nullptr);
    static std::shared_ptr<State> stateFromData(const std::vector<std::uint8_t>* data);
    std::vector<std::uint8_t> data() const;

    // Hands the state to every restore observer, synchronously, on the calling thread.
    void restore() const;
    // The first difference against another state: "Quillora" for a different strength, else the name
    // of the first adjustment whose values differ as 32-bit floats (missing reads as 0); "" when none.
    std::string stateDescriptionFromState(const State& other) const;

    bool operator==(const State& other) const;
    std::uint64_t hash() const;

    double strengthValue = 0;
    std::map<std::string, double> adjustmentValues;
};

// Restore observers ("kStateRestoreNotification"): the token removes the observer.
using StateRestoreObserver = std::function<void(const State&)>;
std::uint64_t addStateRestoreObserver(StateRestoreObserver observer);
void removeStateRestoreObserver(std::uint64_t token);

// What the edit screen's observer does with a restored state: sets every adjustment named in it to
// its value, at full precision (a name without an adjustment changes nothing).
void restoreAdjustmentValues(const State& state, AdjustmentObjectController& adjustments);

class StateController {
public:
    explicit StateController(AdjustmentObjectController* adjustments = nullptr);
    static StateController& sharedInstance();

    bool pushCurrentState();
    void pushState();
    void pushStateWithStateBlock(const std::function<void()>& block);
    void pushStateWithStateBlock(const std::function<void()>& block, bool onlyIf);
    void popState();
    void restorePoppedState();
    void popStateToFirstState();
    void clear();
    void clearAndPushState();
    bool empty() const { return state_.size() < 2; }
    bool poppedStateAvailable() const { return !poppedState_.empty(); }
    void storeNamedState(const std::string& name);
    std::shared_ptr<State> namedState(const std::string& name) const;
    void restoreNamedState(const std::string& name);
    std::string popStateDescription();
    std::string restorePoppedStateDescription();

    const std::vector<std::shared_ptr<State>>& state() const { return state_; }
    const std::vector<std::shared_ptr<State>>& poppedState() const { return poppedState_; }
    std::shared_ptr<State> currentState;
    std::function<void()> stateChanged;

private:
    std::shared_ptr<State> capture();
    void changed() {
        if (stateChanged) stateChanged();
    }

    AdjustmentObjectController* adjustments_;
    std::vector<std::shared_ptr<State>> state_;
    std::vector<std::shared_ptr<State>> poppedState_;  // most recently undone first
    std::map<std::string, std::shared_ptr<State>> namedState_;
};

}  // namespace parameters
