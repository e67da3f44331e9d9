// Compiled by the build's tests, not linked: a record read base by base, with the field named by
// QUILLORA_OWN_FIELD added to it directly (none without it). The check of its bases refuses each such
// field, wherever the layout puts it.
#include <string>

#include "engine/RecordFields.h"

struct Counts {
    int first = 0;
    float second = 0.0f;
};
// Ends on a flag: three bytes of padding after it, where a small field of the record could lie.
struct Switches {
    float level = 0.0f;
    bool on = false;
};

struct Record : Counts, Switches {
    using RecordBases = engine::record_fields::Bases<Record, Counts, Switches>;
#if defined(QUILLORA_OWN_FLAG)
    bool own = false;  // laid in the padding of Switches: the record's size stays as it was
#elif defined(QUILLORA_OWN_NUMBER)
    double own = 0.0;
#endif
};

// A base with fields left out of the list.
struct Unlisted {
    int count = 0;
};
struct RecordWithUnlistedBase : Counts, Unlisted {
#if defined(QUILLORA_UNLISTED_BASE)
    using RecordBases = engine::record_fields::Bases<RecordWithUnlistedBase, Counts>;
#else
    using RecordBases = engine::record_fields::Bases<RecordWithUnlistedBase, Counts, Unlisted>;
#endif
};

std::string fieldsOf() {
    std::string out;
    engine::record_fields::put(out, Record{});
    engine::record_fields::put(out, RecordWithUnlistedBase{});
    return out;
}
