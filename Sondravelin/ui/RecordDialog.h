#pragma once
// The recording dialog: records from the default input (with monitoring through
// the output) or, by loopback, what an output device plays, into the file the
// user named, showing the levels, the time and the size.
#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sondravelin/audio/Loopback.h"
#include "Sondravelin/audio/Recorder.h"
#include "Sondravelin/core/Clip.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace sondra {

class LevelMeters;

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { kNothing = 0, kStopped = 1, kLimit = 2 };
    RecordDialog(QWidget* parent, std::string path, const ClipFormat& format,
                 Recorder::InFactory in = platform::media::MakeServerAudioIn,
                 Recorder::OutFactory out = platform::media::MakeServerAudioOut,
                 LoopbackCapture::SourceFactory loopback = platform::media::MakeServerLoopback);
    ~RecordDialog() override;

    int exec() override;
    void reject() override;

    QPushButton* StartButton() const { return start_; }
    QCheckBox* LoopbackBox() const { return loopbackBox_; }
    QCheckBox* MonitorBox() const { return monitorBox_; }
    QComboBox* DeviceList() const { return devices_; }
    QLabel* TimeLabel() const { return time_; }
    QLabel* SizeLabel() const { return size_; }
    // The byte count the labels show; the limit at which recording ends by itself.
    void SetLimit(int64_t bytes) { limit_ = bytes; }
    // The editor's busy state, entered while the dialog ends its captures.
    void SetBusyHook(std::function<void(bool)> busy) { busy_ = std::move(busy); }
    const LevelMeters* Meters() const { return meters_; }
    void CountBlock(int32_t bytes, bool written, int left, int right);

private:
    bool Setup();
    void OnStart();
    void OnLoopback(bool on);
    void OnMonitor(bool on);
    void OnDevice(int index);
    void Finish(int result);
    // loopbackTap: the meters follow the loopback capture, else the input.
    void InstallTaps(bool loopbackTap);

    std::string path_;
    ClipFormat format_;
    Recorder recorder_;
    LoopbackCapture loopback_;
    std::vector<platform::media::OutputDevice> endpoints_;
    QPushButton* start_ = nullptr;
    QCheckBox* loopbackBox_ = nullptr;
    QCheckBox* monitorBox_ = nullptr;
    QComboBox* devices_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* size_ = nullptr;
    LevelMeters* meters_ = nullptr;
    bool recording_ = false;
    bool loopbackMode_ = false;
    bool loopbackOnly_ = false;
    bool loopbackAvailable_ = false;
    int deviceIndex_ = 0;
    int64_t bytes_ = 0;
    int64_t shownBytes_ = -1;
    int64_t limit_ = 2147483647;
    bool finished_ = false;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::function<void(bool)> busy_;
};

} // namespace sondra
