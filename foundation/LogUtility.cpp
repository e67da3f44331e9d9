#include "foundation/LogUtility.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>

#include <QLoggingCategory>

namespace foundation {

namespace {

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the stopwatch.
double secondsSinceReferenceDate() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return unix - 978307200.0;
}

std::atomic<double> gTimingStart{0};

// The stopwatch's lines are a developer's: off unless asked for
// (QT_LOGGING_RULES="quillora.timing.debug=true").
Q_LOGGING_CATEGORY(timingLog, "quillora.timing", QtInfoMsg)

std::string addressText(const void* address) {
    char buffer[2 + 16 + 1] = "0x";
    auto [end, ec] =
        std::to_chars(buffer + 2, buffer + sizeof buffer - 1, reinterpret_cast<std::uintptr_t>(address), 16);
    (void)ec;
    return std::string(buffer, end);
}

}  // namespace

std::string LogUtility::stringForProperties(const PropertyList& properties) {
    std::string text;
    for (const auto& [name, value] : properties) text += name + " = " + value + "\n";
    return text;
}

std::string LogUtility::stringForInstance(std::string_view className, const void* address,
                                          const PropertyList& properties) {
    return "\n" + std::string(className) + " (" + addressText(address) + "): \n" +
           stringForProperties(properties);
}

void LogUtility::startTiming() {
    gTimingStart = secondsSinceReferenceDate();
}

double LogUtility::timingDuration() {
    return secondsSinceReferenceDate() - gTimingStart.load();
}

std::string LogUtility::timingLine(std::string_view label, double seconds) {
    char number[64];
    auto [end, ec] = std::to_chars(number, number + sizeof number, seconds, std::chars_format::fixed, 6);
    std::string value = ec == std::errc() ? std::string(number, end) : std::string("nan");
    return label.empty() ? value : std::string(label) + ": " + value;
}

void LogUtility::stopTiming() { stopTiming({}); }

void LogUtility::stopTiming(std::string_view label) {
    if (timingLog().isDebugEnabled()) qCDebug(timingLog, "%s", timingLine(label, timingDuration()).c_str());
}

std::uint64_t hashFromValues(std::initializer_list<std::uint64_t> hashes) {
    std::uint64_t h = 1;
    for (std::uint64_t value : hashes) h = h * 31u + value;
    return h;
}

const void* AssociatedObjects::fixedKey() {
    static const char key = 0;
    return &key;
}

void AssociatedObjects::set(const void* key, std::shared_ptr<void> object) {
    std::shared_ptr<void> previous;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto it = objects_.find(key);
    if (it != objects_.end()) previous = std::move(it->second);
    if (object)
        objects_[key] = std::move(object);
    else if (it != objects_.end())
        objects_.erase(it);
}

std::shared_ptr<void> AssociatedObjects::get(const void* key) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

namespace {
std::mutex gTableMutex;
std::map<std::string, std::string> gTable;
}  // namespace

void Localization::setTable(std::map<std::string, std::string> table) {
    std::lock_guard lock(gTableMutex);
    gTable = std::move(table);
}

std::string Localization::localizedString(const std::string& key) {
    std::lock_guard lock(gTableMutex);
    auto it = gTable.find(key);
    if (it == gTable.end() || it->second.empty()) return key;
    return it->second;
}

}  // namespace foundation
