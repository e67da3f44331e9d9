// Object descriptions, a single process-wide stopwatch, associated objects, hashing from members,
// and the localised-text lookup. Types describe themselves through explicit member lists
// (name and value text) instead of runtime reflection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

// One member of an object as it describes itself: its name and its value as text.
using PropertyList = std::vector<std::pair<std::string, std::string>>;

struct LogUtility {
    // "\n<class> (<address>): \n" followed by one "name = value\n" line a member.
    static std::string stringForInstance(std::string_view className, const void* address,
                                         const PropertyList& properties);
    static std::string stringForProperties(const PropertyList& properties);

    // The stopwatch: seconds since the last startTiming (since 2001-01-01 UTC before any start).
    static void startTiming();
    static double timingDuration();
    // Logs "%f" (resp. "label: %f") with timingDuration in the "quillora.timing" category, whose
    // debug lines are off unless the logging rules turn them on; the stopwatch runs on.
    static void stopTiming();
    static void stopTiming(std::string_view label);
    // The line stopTiming(label) writes, without the newline ("C" formatting, 6 decimals).
    static std::string timingLine(std::string_view label, double seconds);
};

// h = 1; h = h * 31 + hash of each value, wrapping in 64 bits: the hash of an object from its members.
std::uint64_t hashFromValues(std::initializer_list<std::uint64_t> hashes);

// Objects attached to a host under opaque address keys compared by identity. A host holds one of
// these; each attachment lives until replaced, cleared (null) or the host goes.
class AssociatedObjects {
public:
    // The key used by the forms without a key.
    static const void* fixedKey();
    void set(const void* key, std::shared_ptr<void> object);
    std::shared_ptr<void> get(const void* key) const;
    template <class T>
    std::shared_ptr<T> get(const void* key) const {
        return std::static_pointer_cast<T>(get(key));
    }

private:
    mutable std::mutex mutex_;
    std::map<const void*, std::shared_ptr<void>> objects_;
};

// The application's string table: a lookup that misses answers the key itself, never empty text.
struct Localization {
    static void setTable(std::map<std::string, std::string> table);
    static std::string localizedString(const std::string& key);
};

// The table's text for a key written in the source (Localization::localizedString).
inline std::string localized(const std::string& key) {
    return Localization::localizedString(key);
}

}  // namespace foundation
