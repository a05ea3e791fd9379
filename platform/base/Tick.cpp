#include "platform/base/Tick.h"

#include <chrono>
#include <thread>

namespace platform {

uint64_t GetTickCount64Ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t GetTickCount32() { return static_cast<uint32_t>(GetTickCount64Ms()); }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace platform
