#include "library/Exiv2Support.h"

namespace library {

void ensureExiv2() {
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(kXmpNamespace, kXmpPrefix);
        return true;
    }();
    (void)ready;
}

}  // namespace library
