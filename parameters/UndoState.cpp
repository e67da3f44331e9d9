/*
 * Undo works on a list of snapshots whose last entry is the current state, so going back needs at
 * least two entries. Pushing captures the live values and compares them with that entry; undoing
 * moves it to the redo list and hands the one before it to the restore observers. The observer
 * registry is shared by the process and locked, while a controller has no lock and must not be
 * used from two threads at once.
 */
#include "parameters/UndoState.h"

#include <functional>
#include <mutex>
#include <utility>

#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentTarget.h"
#include "parameters/KeyedArchive.h"

namespace parameters {

namespace {

// The mutex guards both members. Tokens count up from 1, and the map's order makes observers run
// in the order they were registered.
struct Observers {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::map<std::uint64_t, StateRestoreObserver> observers;
};

Observers& observers() {
    static Observers* registry = new Observers();
    return *registry;
}

// Equal numbers hash alike (0 and -0 included).
std::uint64_t hashNumber(double v) {
    return std::hash<double>{}(v == 0 ? 0.0 : v);
}

}  // namespace

// Without a render view the strength is recorded as 0. If two adjustments share a name, the later
// one in the list wins.
std::shared_ptr<State> State::currentState(AdjustmentObjectController* adjustments) {
    auto state = std::make_shared<State>();
    AdjustmentObjectController& list = adjustments ? *adjustments : AdjustmentObjectController::shared();
    AdjustmentTarget* target = list.target();
    state->strengthValue = target ? static_cast<double>(target->strength()) : 0.0;
    for (const auto& adjustment : list.adjustments()) {
        state->adjustmentValues.insert_or_assign(adjustment->name(), adjustment->value());
    }
    return state;
}

// Writes an object named State with a single field, also State, that holds the dictionary. These
// key names must match the ones stateFromData looks up.
std::vector<std::uint8_t> State::data() const {
    std::map<std::string, archive::Value> values;
    for (const auto& [name, value] : adjustmentValues) values.emplace(name, archive::Value::ofDouble(value));
    return archive::encode(archive::Value::ofObject(
        "State", {{"State", archive::Value::ofDictionary({
                                {"strengthValue", archive::Value::ofDouble(strengthValue)},
                                {"adjustmentValues", archive::Value::ofDictionary(std::move(values))},
                            })}}));
}

// Null data, undecodable data or another kind of root object gives null. Beyond that it is
// lenient: missing fields keep their defaults and entries that are not numbers are skipped.
std::shared_ptr<State> State::stateFromData(const std::vector<std::uint8_t>* data) {
    if (!data) return nullptr;
    const std::optional<archive::Value> root = archive::decode(*data);
    if (!root || root->type != archive::Value::Type::Object || root->text != "State") return nullptr;
    auto state = std::make_shared<State>();
    const archive::Value* fields = root->find("State");
    if (!fields || fields->type != archive::Value::Type::Dictionary) return state;
    if (const archive::Value* strength = fields->find("strengthValue"); strength && strength->isNumber()) {
        state->strengthValue = strength->number;
    }
    if (const archive::Value* values = fields->find("adjustmentValues");
        values && values->type == archive::Value::Type::Dictionary) {
        for (const auto& [name, value] : values->entries) {
            if (value.isNumber()) state->adjustmentValues.emplace(name, value.number);
        }
    }
    return state;
}

void State::restore() const {
    // Observers are copied under the lock and called after it is released, so one may add or
    // remove observers without deadlock. An observer removed during the round can still be called
    // from the copy.
    std::vector<StateRestoreObserver> toCall;
    {
        Observers& registry = observers();
        std::lock_guard lock(registry.mutex);
        for (const auto& [token, observer] : registry.observers) toCall.push_back(observer);
    }
    for (const StateRestoreObserver& observer : toCall) observer(*this);
}

// Names are tried in map order, so the result is the alphabetically first difference, not the
// latest edit. Differences too small for a float go unreported although operator== sees them.
std::string State::stateDescriptionFromState(const State& other) const {
    if (strengthValue != other.strengthValue) return "Quillora";
    for (const auto& [name, value] : adjustmentValues) {
        auto found = other.adjustmentValues.find(name);
        const float theirs = found == other.adjustmentValues.end() ? 0.0f : static_cast<float>(found->second);
        if (static_cast<float>(value) != theirs) return name;
    }
    return "";
}

// Compares at full double precision, and a missing name is not equal to a stored 0.
bool State::operator==(const State& other) const {
    return strengthValue == other.strengthValue && adjustmentValues == other.adjustmentValues;
}

// Must stay consistent with operator==: the map's sorted order gives equal states the same
// sequence. std::hash may vary between runs, so the result is not for storage.
std::uint64_t State::hash() const {
    std::uint64_t h = 1;
    h = 31 * h + hashNumber(strengthValue);
    std::uint64_t values = adjustmentValues.size();
    for (const auto& [name, value] : adjustmentValues) {
        values = 31 * values + std::hash<std::string>{}(name);
        values = 31 * values + hashNumber(value);
    }
    return 31 * h + values;
}

std::uint64_t addStateRestoreObserver(StateRestoreObserver observer) {
    Observers& registry = observers();
    std::lock_guard lock(registry.mutex);
    const std::uint64_t token = registry.next++;
    registry.observers.emplace(token, std::move(observer));
    return token;
}

void removeStateRestoreObserver(std::uint64_t token) {
    Observers& registry = observers();
    std::lock_guard lock(registry.mutex);
    registry.observers.erase(token);
}

// Writes the adjustments only; strengthValue is left for the observer to apply.
void restoreAdjustmentValues(const State& state, AdjustmentObjectController& adjustments) {
    for (const auto& [name, value] : state.adjustmentValues) {
        if (auto adjustment = adjustments.adjustmentWithName(name)) adjustment->setValue(value);
    }
}

// A null list is kept as null and resolved to the shared list at each capture.
StateController::StateController(AdjustmentObjectController* adjustments) : adjustments_(adjustments) {}

StateController& StateController::sharedInstance() {
    static StateController* controller = new StateController();
    return *controller;
}

std::shared_ptr<State> StateController::capture() {
    return State::currentState(adjustments_);
}

// Adds a snapshot only if it differs from the last entry, and only then drops the redo states. It
// does not call stateChanged; callers do that, so several pushes can share one notification.
bool StateController::pushCurrentState() {
    auto captured = capture();
    if (!state_.empty() && *state_.back() == *captured) return false;
    poppedState_.clear();
    state_.push_back(std::move(captured));
    return true;
}

void StateController::pushState() {
    if (pushCurrentState()) changed();
}

// The first push saves edits not yet recorded, so undo returns to the point just before the block.
// With history A, live values B and a block that makes C, the history becomes A, B, C with one
// callback.
void StateController::pushStateWithStateBlock(const std::function<void()>& block) {
    const bool before = pushCurrentState();
    if (block) block();
    const bool after = pushCurrentState();
    if (before || after) changed();
}

void StateController::pushStateWithStateBlock(const std::function<void()>& block, bool onlyIf) {
    if (onlyIf) {
        pushStateWithStateBlock(block);
    } else if (block) {
        // Runs unrecorded: the next push captures these changes together with whatever else has
        // changed.
        block();
    }
}

// History A, B, C becomes A, B with C first in the redo list, and B is restored. Live edits must
// be pushed beforehand, since only recorded states can be redone.
void StateController::popState() {
    if (empty()) return;
    poppedState_.insert(poppedState_.begin(), state_.back());
    state_.pop_back();
    // Both lists are updated before the restore, so an observer that pushes once the values are
    // back matches the last entry and keeps the redo states.
    state_.back()->restore();
    changed();
}

// With history A, B and redo list C, D, this restores C and leaves A, B, C and D. Nothing moves
// when the live values already equal C.
void StateController::restorePoppedState() {
    if (poppedState_.empty()) return;
    std::shared_ptr<State> next = poppedState_.front();
    if (*capture() == *next) return;
    state_.push_back(next);
    next->restore();
    poppedState_.erase(poppedState_.begin());
    changed();
}

// Redo states are dropped even when there is nothing to go back to; in that case no callback runs.
void StateController::popStateToFirstState() {
    poppedState_.clear();
    if (empty()) return;
    state_.resize(1);
    state_.front()->restore();
    changed();
}

void StateController::clear() {
    state_.clear();
    changed();
}

// Onto an empty history the push always succeeds, which also drops the redo states. stateChanged
// runs twice, first with the history empty.
void StateController::clearAndPushState() {
    clear();
    pushState();
}

void StateController::storeNamedState(const std::string& name) {
    namedState_[name] = capture();
}

std::shared_ptr<State> StateController::namedState(const std::string& name) const {
    auto found = namedState_.find(name);
    return found == namedState_.end() ? nullptr : found->second;
}

// Leaves the history alone and does not call stateChanged; a push afterwards makes the change
// undoable.
void StateController::restoreNamedState(const std::string& name) {
    if (auto state = namedState(name)) state->restore();
}

// Compares the live values with the entry undo would restore, so unrecorded edits count too. The
// empty() test keeps size - 2 from wrapping below zero.
std::string StateController::popStateDescription() {
    if (empty()) return "";
    return capture()->stateDescriptionFromState(*state_[state_.size() - 2]);
}

std::string StateController::restorePoppedStateDescription() {
    if (poppedState_.empty()) return "";
    return capture()->stateDescriptionFromState(*poppedState_.front());
}

}  // namespace parameters
