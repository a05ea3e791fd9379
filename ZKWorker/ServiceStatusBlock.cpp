/*
 * Sets up a shared-memory block and a semaphore between two processes and passes commands across
 * them. Create claims the names through a locked third object, then builds both objects; Open only
 * attaches to existing ones. SendCommand fills the block and posts the semaphore, which
 * WaitCommand on the other side waits for, and then watches the answer counter for a change. Close
 * undoes either setup, and both Create and Open call it first, so a channel can be reused.
 */
#include "ZKWorker/ServiceStatusBlock.h"

#include "platform/base/Tick.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

std::string StatusBlockName(const std::string& suffix) { return "/ZKWorkerServiceStatus" + suffix; }
std::string StatusEventName(const std::string& suffix) { return "/ZKWorkerServiceEvent" + suffix; }

namespace {
sem_t* AsSem(void* p) { return static_cast<sem_t*>(p); }
} // namespace

// Does not wait: a lock held elsewhere fails at once and sets heldByAnother_, while other errors
// leave it false. Each retry opens the name anew, creating the object again if the name is gone.
bool CServiceChannel::TakeLock() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::shm_open(lockName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            heldByAnother_ = errno == EWOULDBLOCK;
            ::close(fd);
            return false;
        }
        // An owner that was just ending unlinks the name before it lets go; a lock
        // on an object without the name guards nothing, so the name must still
        // lead to the object we hold.
        struct stat held {
        }, named{};
        int again = ::shm_open(lockName_.c_str(), O_RDONLY | O_CLOEXEC, 0);
        bool same = again >= 0 && ::fstat(fd, &held) == 0 && ::fstat(again, &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (again >= 0) ::close(again);
        if (same) {
            lockFd_ = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

// The name is unlinked while the lock is still held. Closing first would let another service lock
// the object and then lose its name to this unlink.
void CServiceChannel::ReleaseLock() {
    if (lockFd_ < 0) return;
    ::shm_unlink(lockName_.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
}

bool CServiceChannel::Create(const std::string& suffix) {
    Close();
    heldByAnother_ = false;
    blockName_ = StatusBlockName(suffix);
    eventName_ = StatusEventName(suffix);
    lockName_ = blockName_ + ".lock";
    if (!TakeLock()) return false;
    // The names are ours: objects under them were left by a run that did not
    // end cleanly and would carry its state.
    ::shm_unlink(blockName_.c_str());
    ::sem_unlink(eventName_.c_str());
    int fd = ::shm_open(blockName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReleaseLock();
        return false;
    }
    ::fchmod(fd, 0600); // independent of the umask
    if (::ftruncate(fd, static_cast<off_t>(kStatusBlockSize)) != 0) {
        ::close(fd);
        ::shm_unlink(blockName_.c_str());
        ReleaseLock();
        return false;
    }
    void* p = ::mmap(nullptr, kStatusBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        ::shm_unlink(blockName_.c_str());
        ReleaseLock();
        return false;
    }
    // Created last and with count 0, so Open, which needs both objects, fails until the block has
    // its full size.
    sem_t* s = ::sem_open(eventName_.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (s == SEM_FAILED) {
        ::munmap(p, kStatusBlockSize);
        ::shm_unlink(blockName_.c_str());
        ReleaseLock();
        return false;
    }
    block_ = static_cast<uint8_t*>(p);
    semaphore_ = s;
    owner_ = true;
    WriteInt(kStatusAnswerOffset, 0);
    Flush();
    return true;
}

bool CServiceChannel::Open(const std::string& suffix) {
    Close();
    blockName_ = StatusBlockName(suffix);
    eventName_ = StatusEventName(suffix);
    int fd = ::shm_open(blockName_.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    // A block not yet sized by Create is refused too; touching a mapping beyond the object's end
    // would raise SIGBUS.
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(kStatusBlockSize)) {
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, kStatusBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    sem_t* s = ::sem_open(eventName_.c_str(), 0);
    if (s == SEM_FAILED) {
        ::munmap(p, kStatusBlockSize);
        return false;
    }
    block_ = static_cast<uint8_t*>(p);
    semaphore_ = s;
    owner_ = false;
    return true;
}

void CServiceChannel::Close() {
    if (block_) ::munmap(block_, kStatusBlockSize);
    if (semaphore_) ::sem_close(AsSem(semaphore_));
    if (owner_) {
        ::shm_unlink(blockName_.c_str());
        ::sem_unlink(eventName_.c_str());
    }
    // The lock goes last, so that no new service can create its objects under these names before
    // the old ones are unlinked.
    ReleaseLock();
    block_ = nullptr;
    semaphore_ = nullptr;
    owner_ = false;
}

// Whole int32 words of the block are read and written atomically: the answer
// counter is how the other process learns that the rest of the block is ready.
int32_t CServiceChannel::ReadInt(size_t offset) const {
    // Pairs with the release store in WriteInt: whoever sees a new value also sees what was
    // written before it. The block must be open and offset a multiple of 4.
    return __atomic_load_n(reinterpret_cast<int32_t*>(block_ + offset), __ATOMIC_ACQUIRE);
}

void CServiceChannel::WriteInt(size_t offset, int32_t value) {
    __atomic_store_n(reinterpret_cast<int32_t*>(block_ + offset), value, __ATOMIC_RELEASE);
}

bool CServiceChannel::WaitCommand(uint32_t timeoutMs) {
    if (!semaphore_) return false;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // sem_timedwait takes an absolute time, so a retry after EINTR does not lengthen the wait. For
    // 1500 ms at 0.7 s past a full second, 1 s and 500000000 ns are added; the resulting
    // 1200000000 ns become one more second and 200000000 ns.
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sem_timedwait(AsSem(semaphore_), &ts) == 0) break;
        if (errno == EINTR) continue;
        return false;
    }
    while (::sem_trywait(AsSem(semaphore_)) == 0) {}
    return true;
}

void CServiceChannel::Signal() {
    if (semaphore_) ::sem_post(AsSem(semaphore_));
}

void CServiceChannel::Flush() {
    if (block_) ::msync(block_, kStatusBlockSize, MS_SYNC);
}

int CServiceChannel::SendCommand(uint8_t* localCopy) {
    if (!block_) return 0;
    // The whole block is overwritten below, so the current counter goes into the copy first; a
    // stale one would look like an answer.
    int32_t before = ReadInt(kStatusAnswerOffset);
    std::memcpy(localCopy + kStatusAnswerOffset, &before, 4);
    std::memcpy(block_, localCopy, kStatusBlockSize);
    Signal();
    platform::SleepMs(10);
    bool answered = ReadInt(kStatusAnswerOffset) != before;
    for (int i = 0; i < 10 && !answered; ++i) {
        platform::SleepMs(100);
        answered = ReadInt(kStatusAnswerOffset) != before;
    }
    std::memcpy(localCopy, block_, kStatusBlockSize);
    return answered ? 1 : 0;
}
