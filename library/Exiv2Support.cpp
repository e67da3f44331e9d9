#include "library/Exiv2Support.h"

#include <mutex>

namespace library {

void ensureExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(kXmpNamespace, kXmpPrefix);
    });
}

}  // namespace library
