#include "game/sound/Sound.h"

#include <chrono>
#include <cstring>

using platform::media::AudioFormat;

namespace {
// A stop turns the next fill into an empty last buffer; the playback then ends
// after at most the two queued buffers (0.4 s). A device that never hands its
// buffers back is closed by force after that and the overrun margin.
constexpr int kStopBoundMs = 500;
} // namespace

CSound::CSound(OutFactory out, InFactory in) : outFactory_(std::move(out)), inFactory_(std::move(in)) {
    if (!outFactory_) outFactory_ = [] { return platform::media::MakeServerAudioOut(); };
    if (!inFactory_) inFactory_ = [] { return platform::media::MakeServerAudioIn(); };
    thread_.Start("sound", [this] { Run(); });
}

CSound::~CSound() { Quit(); }

void CSound::Post(Msg msg) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(msg);
    queueCv_.notify_one();
}

void CSound::Run() {
    for (;;) {
        Msg msg;
        {
            std::unique_lock lock(queueMutex_);
            queueCv_.wait(lock, [&] { return !queue_.empty(); });
            msg = queue_.front();
            queue_.pop_front();
        }
        switch (msg.kind) {
        case MsgKind::WomDone: OnWomDone(msg.tag, msg.generation); break;
        case MsgKind::WimData: OnWimData(msg.tag, msg.bytes, msg.generation); break;
        case MsgKind::Quit: return;
        }
    }
}

void CSound::Quit() {
    if (!thread_.Running()) return;
    Stop();
    std::unique_ptr<platform::media::AudioIn> in;
    {
        std::lock_guard lock(mutex_);
        in = std::move(in_);
        recording_ = false;
        listening_ = false;
        cutPending_ = false;
        ++recordGeneration_;
    }
    if (in) in->Close();
    Post({MsgKind::Quit, 0, 0, 0});
    thread_.Join();
}

int CSound::ReadPlayBuffer(uint8_t* buffer, int32_t* length) {
    if (stop_) {
        *length = 0;
        return 1;
    }
    int32_t got = wave_.Read(buffer, playBufferSize_);
    *length = got;
    return got == playBufferSize_ ? 0 : 1;
}

bool CSound::Play(const char16_t* path, Notify notify, bool wait) {
    // The sound before ends first, and its end goes to its own owner.
    Stop();
    std::unique_lock lock(mutex_);
    if (wave_.Open(path, WAVEOPEN_READ_DATAFILE) != 0) return false;
    int channels, rate, bits;
    int32_t dataSize;
    wave_.GetFormat(channels, rate, bits, dataSize);
    AudioFormat format{channels, rate, bits, false};
    const int frameBytes = channels * (bits / 8);
    const int bytesPerSecond = (rate * bits / 8) * channels;
    int32_t size = int32_t(bytesPerSecond * 0.2) / frameBytes * frameBytes;
    if (size <= 0) size = frameBytes;
    playSeconds_ = wave_.GetDuration();
    lock.unlock();
    uint64_t serial;
    {
        std::lock_guard guard(mutex_);
        serial = playSerial_;
    }
    if (!Begin(
            format, size, [this](uint8_t* b, int32_t* l) { return ReadPlayBuffer(b, l); }, [this] { wave_.Close(); },
            std::move(notify))) {
        std::lock_guard guard(mutex_);
        wave_.Close();
        return false;
    }
    if (wait) {
        const int bound = int(playSeconds_ * 1000) + 500 + overrunMarginMs_;
        std::unique_lock waitLock(mutex_);
        if (!ended_.wait_for(waitLock, std::chrono::milliseconds(bound), [&] { return playSerial_ != serial; })) {
            waitLock.unlock();
            ForceEnd();
        }
    }
    return true;
}

bool CSound::PlayStream(const AudioFormat& format, Filler filler, Notify notify) {
    Stop();
    if (!format.Valid() || !filler) return false;
    const int frameBytes = format.FrameBytes();
    int32_t size = int32_t(format.BytesPerSecond() * 0.2) / frameBytes * frameBytes;
    {
        std::lock_guard lock(mutex_);
        playSeconds_ = 0;
    }
    return Begin(format, size, std::move(filler), {}, std::move(notify));
}

bool CSound::PlayStreamAfter(const AudioFormat& format, Filler filler, Notify notify) {
    if (!format.Valid() || !filler) return false;
    const int frameBytes = format.FrameBytes();
    const int32_t size = int32_t(format.BytesPerSecond() * 0.2) / frameBytes * frameBytes;
    std::unique_lock lock(mutex_);
    if (!active_) {
        playSeconds_ = 0;
        return BeginLocked(lock, format, size, std::move(filler), {}, std::move(notify));
    }
    // The next fill of the one under way (or of the last one waiting, once it
    // plays) answers an empty last buffer; what it has queued plays on.
    waiting_.push_back({format, size, std::move(filler), std::move(notify)});
    stop_ = true;
    return true;
}

void CSound::DropWaiting(std::unique_lock<std::mutex>& lock) {
    std::deque<Waiting> dropped;
    dropped.swap(waiting_);
    if (dropped.empty()) return;
    lock.unlock();
    for (Waiting& w : dropped)
        if (w.notify) w.notify();
    lock.lock();
}

bool CSound::Begin(const AudioFormat& format, int32_t bufferSize, Filler filler, std::function<void()> onEnd,
                   Notify notify) {
    std::unique_lock lock(mutex_);
    return BeginLocked(lock, format, bufferSize, std::move(filler), std::move(onEnd), std::move(notify));
}

bool CSound::BeginLocked(std::unique_lock<std::mutex>& lock, const AudioFormat& format, int32_t bufferSize,
                         Filler filler, std::function<void()> onEnd, Notify notify) {
    playFormat_ = format;
    playBufferSize_ = bufferSize;
    for (Header& h : headers_) {
        h.buffer.assign(size_t(bufferSize), 0);
        h.length = 0;
        h.last = false;
    }
    filler_ = std::move(filler);
    onEnd_ = std::move(onEnd);
    notify_ = std::move(notify);
    stop_ = false;
    // Active before the first buffer reaches the device, so the end of a very
    // short sound always comes after it.
    active_ = true;
    ++playId_;
    if (!OpenWaveOut(lock)) {
        active_ = false;
        for (Header& h : headers_) std::vector<uint8_t>().swap(h.buffer);
        filler_ = nullptr;
        onEnd_ = nullptr;
        notify_ = nullptr;
        return false;
    }
    return true;
}

bool CSound::OpenWaveOut(std::unique_lock<std::mutex>&) {
    const uint64_t generation = ++generation_;
    out_ = outFactory_();
    if (!out_ || !out_->Open(playFormat_, [this, generation](int tag) {
            Post({MsgKind::WomDone, tag, 0, generation});
        })) {
        out_.reset();
        return false;
    }
    endFlag_ = false;
    for (int i = 0; i < 2; ++i) {
        Header& h = headers_[i];
        int32_t length = playBufferSize_;
        int last = filler_(h.buffer.data(), &length);
        h.length = length;
        h.last = last != 0;
        if (!out_->Submit(h.buffer.data(), size_t(length), i)) {
            out_->Close();
            out_.reset();
            ++generation_;
            return false;
        }
        if (last) {
            endFlag_ = true;
            break;
        }
    }
    return true;
}

void CSound::OnWomDone(int tag, uint64_t generation) {
    std::unique_lock lock(mutex_);
    if (generation != generation_ || !out_ || tag < 0 || tag > 1) return;
    Header& h = headers_[tag];
    if (h.last) {
        EndPlayback(lock);
        return;
    }
    if (endFlag_) return;
    int32_t length = playBufferSize_;
    // Asked to stop, any playback answers an empty last buffer: the one still
    // queued plays to its end.
    int last = 1;
    if (stop_)
        length = 0;
    else
        last = filler_(h.buffer.data(), &length);
    if (last) endFlag_ = true;
    h.length = length;
    h.last = last != 0;
    out_->Submit(h.buffer.data(), size_t(length), tag);
}

void CSound::EndPlayback(std::unique_lock<std::mutex>& lock) {
    const uint64_t ending = playId_;
    if (out_) {
        out_->Close();
        out_.reset();
    }
    ++generation_; // completions still on their way belong to nothing now
    if (onEnd_) onEnd_();
    onEnd_ = nullptr;
    filler_ = nullptr;
    for (Header& h : headers_) std::vector<uint8_t>().swap(h.buffer);
    Notify notify = std::move(notify_);
    notify_ = nullptr;
    if (notify) {
        lock.unlock();
        notify();
        lock.lock();
    }
    // A sound begun while the notice ran is not this one: it plays on, and
    // whoever waits for its end keeps waiting.
    if (playId_ != ending) return;
    ++playSerial_;
    // The stream waiting next begins now, here on the sound thread; when more
    // wait behind it, it is asked to stop at once, as it would be were it begun
    // before they were asked for.
    while (!waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        Notify report = next.notify;
        playSeconds_ = 0;
        if (BeginLocked(lock, next.format, next.bufferSize, std::move(next.filler), {}, std::move(next.notify))) {
            if (!waiting_.empty()) stop_ = true;
            ended_.notify_all();
            return;
        }
        // Busy still while its end is reported: a stream asked for meanwhile
        // waits its turn here.
        active_ = true;
        if (report) {
            lock.unlock();
            report();
            lock.lock();
        }
    }
    active_ = false;
    ended_.notify_all();
}

void CSound::Abort() { ForceEnd(); }

void CSound::ForceEnd() {
    std::unique_lock lock(mutex_);
    DropWaiting(lock);
    if (active_) EndPlayback(lock);
}

void CSound::Stop() {
    std::unique_lock lock(mutex_);
    DropWaiting(lock);
    if (!active_) return;
    stop_ = true;
    const uint64_t serial = playSerial_;
    bool ended = ended_.wait_for(lock, std::chrono::milliseconds(kStopBoundMs + overrunMarginMs_),
                                 [&] { return playSerial_ != serial || !active_; });
    if (!ended && active_) EndPlayback(lock);
    stop_ = false;
}

void CSound::RequestStop() {
    std::lock_guard lock(mutex_);
    if (active_) stop_ = true;
}

bool CSound::IsActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

int32_t CSound::PlayBufferSize() const {
    std::lock_guard lock(mutex_);
    return playBufferSize_;
}

bool CSound::PlaySilence() {
    Stop();
    AudioFormat format{2, 44100, 16, false};
    return Begin(format, 8820,
                 [this](uint8_t* buffer, int32_t* length) {
                     if (stop_) {
                         *length = 0;
                         return 1;
                     }
                     std::memset(buffer, 0, size_t(playBufferSize_));
                     *length = playBufferSize_;
                     return 0;
                 },
                 {}, {});
}

int CSound::SetPlayFormat(int channels, int rate, int bits) {
    std::lock_guard lock(mutex_);
    playFormat_ = AudioFormat{channels, rate, bits, false};
    return channels * bits / 8;
}

int CSound::SetRecordFormat(int channels, int rate, int bits) {
    std::lock_guard lock(mutex_);
    recordFormat_ = AudioFormat{channels, rate, bits, false};
    return channels * bits / 8;
}

void CSound::SetRecordCallback(void* context, RecordCallback callback, uint8_t* buffer1, uint8_t* buffer2,
                               int32_t size) {
    std::lock_guard lock(mutex_);
    recordContext_ = context;
    recordCallback_ = callback;
    recordBuffers_[0] = buffer1;
    recordBuffers_[1] = buffer2;
    recordBufferSize_ = size;
}

int CSound::ListenRecord() {
    std::lock_guard lock(mutex_);
    if (recording_) return -1;
    const int result = OpenWaveIn();
    listening_ = result == 0;
    return result;
}

void CSound::CancelRecord() {
    std::unique_ptr<platform::media::AudioIn> in;
    {
        std::lock_guard lock(mutex_);
        if (!listening_) return;
        in = std::move(in_);
        recording_ = false;
        listening_ = false;
        ++recordGeneration_; // what the device still hands back belongs to nothing
    }
    if (in) in->Close();
}

bool CSound::IsListening() const {
    std::lock_guard lock(mutex_);
    return listening_;
}

int CSound::StartRecord() {
    std::lock_guard lock(mutex_);
    if (listening_) {
        // The device runs already: what it hands back from here on is the
        // recording. A device that cuts its buffer hands back the one in hand,
        // recorded before now, short of its size; until that one everything is
        // dropped. Without the cut its next buffer counts whole.
        listening_ = false;
        cutPending_ = in_->Cut();
        return 0;
    }
    return OpenWaveIn();
}

int CSound::OpenWaveIn() {
    if (recording_ || !recordCallback_ || !recordBuffers_[0] || !recordBuffers_[1] || recordBufferSize_ <= 0) return -1;
    recordEnd_ = false;
    recordFinishing_ = false;
    cutPending_ = false;
    const uint64_t generation = ++recordGeneration_;
    in_ = inFactory_();
    if (!in_ || !in_->Open(recordFormat_, [this, generation](int tag, size_t bytes) {
            Post({MsgKind::WimData, tag, bytes, generation});
        })) {
        in_.reset();
        return 1;
    }
    for (int i = 0; i < 2; ++i) {
        if (!in_->AddBuffer(recordBuffers_[i], size_t(recordBufferSize_), i)) {
            in_->Close();
            in_.reset();
            return 1;
        }
    }
    recording_ = true;
    return 0;
}

void CSound::StopRecord() {
    std::lock_guard lock(mutex_);
    if (!recording_ || !in_ || recordFinishing_) return;
    recordFinishing_ = true;
    in_->Finish();
}

bool CSound::IsRecording() const {
    std::lock_guard lock(mutex_);
    return recording_ && !listening_;
}

void CSound::OnWimData(int tag, size_t bytes, uint64_t generation) {
    std::unique_lock lock(mutex_);
    if (generation != recordGeneration_ || !in_ || tag < 0 || tag > 1) return;
    RecordCallback callback = recordCallback_;
    void* context = recordContext_;
    uint8_t* buffer = recordBuffers_[tag];
    if ((listening_ || cutPending_) && !recordEnd_) {
        // Recorded before the start: dropped. The short buffer of the cut is the
        // last of these.
        if (cutPending_ && bytes < size_t(recordBufferSize_)) {
            cutPending_ = false;
        } else if (listening_ && bytes == 0 && !recordFinishing_) {
            // A listening device that hands back nothing has failed: it is closed
            // quietly, and a start opens the device again.
            std::unique_ptr<platform::media::AudioIn> in = std::move(in_);
            recording_ = false;
            listening_ = false;
            ++recordGeneration_;
            lock.unlock();
            in->Close();
            return;
        }
        // Stopped before anything of the recording came: the device's other
        // buffer brings the end.
        if (recordFinishing_)
            recordEnd_ = true;
        else
            in_->AddBuffer(buffer, size_t(recordBufferSize_), tag);
        return;
    }
    if (recordEnd_) {
        std::unique_ptr<platform::media::AudioIn> in = std::move(in_);
        recording_ = false;
        // After StopRecord the last buffer holds sound recorded before the stop:
        // it is kept. Otherwise it was recorded after the owner asked to stop.
        const bool keep = recordFinishing_ && bytes > 0;
        lock.unlock();
        in->Close();
        if (keep) callback(context, buffer, int32_t(bytes));
        callback(context, nullptr, 0);
        return;
    }
    // A device that hands back nothing unasked has failed: the recording ends,
    // and its owner hears so, instead of the buffers going round empty.
    const bool failed = bytes == 0 && !recordFinishing_;
    lock.unlock();
    int result = failed ? 1 : callback(context, buffer, int32_t(bytes));
    lock.lock();
    if (generation != recordGeneration_ || !in_) return;
    // A finished device hands back its buffers with what they hold: none goes
    // back to it, and the other buffer's return ends the recording.
    if (result == 0 && !recordFinishing_)
        in_->AddBuffer(buffer, size_t(recordBufferSize_), tag);
    else
        recordEnd_ = true;
}
