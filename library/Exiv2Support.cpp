#include "library/Exiv2Support.h"

#include <mutex>

namespace library {

namespace {

// The XMP toolkit keeps shared state: the folder scan and the thumbnail workers parse packets on
// threads of their own, one at a time.
void lockXmpToolkit(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock) mutex->lock();
    else mutex->unlock();
}

}  // namespace

void ensureExiv2() {
    static std::recursive_mutex xmpToolkit;
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkit);
        Exiv2::XmpProperties::registerNs(kXmpNamespace, kXmpPrefix);
        return true;
    }();
    (void)ready;
}

}  // namespace library
