// How much of the machine's time a thread asks for: work that only prepares for later (the
// background warm-up's processes) runs below everything else.
#pragma once

namespace platform {

// What runBelowOtherWork managed.
enum class BelowOtherWork {
    Idle,   // the idle class: a core runs the thread only when nothing else wants it
    Nice,   // the idle class refused; the nice value given instead
    Unchanged,
};

// Puts the calling thread, and the threads it starts from then on, below the other work of the
// machine: Linux's idle scheduling class, the nice value `niceness` as well (where the class is
// refused, that alone).
BelowOtherWork runBelowOtherWork(int niceness);

}  // namespace platform
