#pragma once
// Waiting for a counter or state of another thread that offers nothing to block on.
#include <thread>

namespace netwait {

// Waits until done() holds (a counter of another thread reached its value),
// giving that thread the processor in between. The bound is a number of rounds,
// not a time: it only keeps a broken build from hanging.
template <class Done>
bool WaitUntil(Done done) {
    for (long round = 0; round < 50'000'000; ++round) {
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

} // namespace netwait
