#include "Sondravelin/ui/RecordDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "Sondravelin/ui/Dialogs.h"
#include "Sondravelin/ui/LevelMeters.h"
#include "Sondravelin/ui/Utf8Text.h"

namespace sondra {

namespace {

int RecordLevel(double percent) { return int(percent * 10 / 100 + 0.5); }

} // namespace

RecordDialog::RecordDialog(QWidget* parent, std::string path, const ClipFormat& format, Recorder::InFactory in,
                           Recorder::OutFactory out, LoopbackCapture::SourceFactory loopback)
    : QDialog(parent), path_(std::move(path)), format_(format), recorder_(std::move(in), std::move(out)),
      loopback_(std::move(loopback)), alive_(std::make_shared<std::atomic<bool>>(true)) {
    setWindowTitle(T("録音 - Sondravelin"));
    auto* grid = new QGridLayout(this);
    start_ = new QPushButton(T("録音開始(&R)"));
    loopbackBox_ = new QCheckBox(T("ループバック録音(&L)"));
    devices_ = new QComboBox;
    // A long name of an output does not widen the dialog into its meters.
    devices_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devices_->setMinimumContentsLength(12);
    monitorBox_ = new QCheckBox(T("入力のモニタリング(&M)"));
    time_ = new QLabel(T("時間: 0.0秒"));
    size_ = new QLabel(T("サイズ: 0.0MB"));
    grid->addWidget(new QLabel(T("現在の状態")), 0, 0);
    grid->addWidget(time_, 1, 0);
    grid->addWidget(size_, 2, 0);
    grid->addWidget(loopbackBox_, 3, 0);
    grid->addWidget(devices_, 3, 1);
    grid->addWidget(monitorBox_, 4, 0);
    grid->addWidget(start_, 5, 0, 1, 2);
    // The meters stand at their fixed places in the client area, the left one at
    // (390, 80) and the right one at (410, 80) at the layout scale 1, as the main
    // panel's do, with "L" and "R" under them; the controls keep to the left of them.
    const LayoutScale scale = LayoutScaleOf(font());
    meters_ = new LevelMeters(this, 390, 410, 80);
    meters_->SetScale(scale);
    int bottom = 0;
    for (int c = 0; c < 2; ++c) {
        auto* label = new QLabel(c == 0 ? T("L") : T("R"), this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const QRect meter = meters_->MeterRect(c);
        label->setGeometry(meter.x() - 2, meter.bottom() + 3, meter.width() + 4, label->sizeHint().height());
        bottom = label->geometry().bottom() + 1;
    }
    const QMargins margins = grid->contentsMargins();
    const int left = meters_->geometry().left();
    const int width = meters_->geometry().right() + 1 + margins.left();
    grid->setContentsMargins(margins.left(), margins.top(), width - left + std::max(grid->horizontalSpacing(), 0),
                             margins.bottom());
    setFixedSize(width, std::max(grid->sizeHint().height(), bottom + margins.bottom()));
    connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(loopbackBox_, &QCheckBox::toggled, this, [this](bool on) { OnLoopback(on); });
    connect(monitorBox_, &QCheckBox::toggled, this, [this](bool on) { OnMonitor(on); });
    connect(devices_, &QComboBox::activated, this, [this](int index) { OnDevice(index); });
}

RecordDialog::~RecordDialog() {
    *alive_ = false;
    loopback_.Stop();
    recorder_.Close();
}

void RecordDialog::InstallTaps(bool loopbackTap) {
    // Taps run on the devices' threads: they post to the dialog and never wait for it.
    auto alive = alive_;
    const bool stereo = format_.channels == 2;
    const int bits = format_.bits;
    auto post = [this, alive, stereo, bits](const uint8_t* samples, int32_t bytes, bool written) {
        const int l =
            RecordLevel(stereo ? CWave::PeakLevelLeft(bits, samples, bytes) : CWave::PeakLevel(bits, samples, bytes));
        const int r =
            RecordLevel(stereo ? CWave::PeakLevelRight(bits, samples, bytes) : CWave::PeakLevel(bits, samples, bytes));
        QMetaObject::invokeMethod(
            this,
            [this, alive, bytes, written, l, r] {
                if (*alive) CountBlock(bytes, written, l, r);
            },
            Qt::QueuedConnection);
    };
    if (loopbackTap) {
        recorder_.SetTap(nullptr);
        loopback_.SetTap(post);
    } else {
        loopback_.SetTap(nullptr);
        recorder_.SetTap(post);
    }
}

bool RecordDialog::Setup() {
    devices_->addItem(T("規定の再生デバイス"));
    endpoints_ = LoopbackCapture::Devices();
    for (const auto& e : endpoints_) devices_->addItem(QString::fromStdString(e.description));
    devices_->setCurrentIndex(0);
    loopbackAvailable_ = loopback_.Start("", format_);
    const bool input = recorder_.Open(format_);
    if (input) {
        if (!loopbackAvailable_) {
            Warn(parentWidget(), T("ループバック録音が可能な再生デバイスがありません\n\nループバック録音は行えません"));
            // The list stays usable: a change there tries the capture again.
            loopbackBox_->setEnabled(false);
        }
    } else if (!loopbackAvailable_) {
        Warn(parentWidget(), T("現在の設定で録音可能なデバイスがありません\n\n録音を中止します"));
        return false;
    } else {
        Warn(parentWidget(), T("現在の設定で録音可能なデバイスがありません\n\nループバック録音のみ可能です"));
        loopbackMode_ = true;
        loopbackOnly_ = true;
        monitorBox_->setEnabled(false);
        start_->setEnabled(false);
    }
    if (input && recorder_.MonitorUnavailable()) {
        Warn(parentWidget(), T("現在の設定で再生可能なデバイスがありません\n\n入力のモニタリングは行えません"));
        monitorBox_->setEnabled(false);
    }
    // The meters follow the input; the loopback capture reaches them once its
    // switch or its list is used.
    InstallTaps(false);
    return true;
}

int RecordDialog::exec() {
    if (!Setup()) {
        Finish(kNothing);
        return kNothing;
    }
    adjustSize();
    QWidget* main = parentWidget();
    if (main) CentreOnWindow(*this, main);
    // The main window goes only now, after the start-up messages it owns, and is
    // hidden while the recording runs.
    if (!main || !main->isVisible()) return QDialog::exec();
    // Back where the user had it afterwards. A window manager places a window that
    // is shown again as it places a new one unless the window says where it goes,
    // and a move to the place the toolkit still holds for it would send nothing:
    // the window itself is given its place (its client area's, which the window
    // manager keeps as it is).
    const QPoint place = main->geometry().topLeft();
    main->hide();
    const int result = QDialog::exec();
    if (QWindow* handle = main->windowHandle())
        handle->setPosition(place);
    else
        main->move(place);
    main->show();
    return result;
}

void RecordDialog::OnStart() {
    if (recording_) {
        Finish(kStopped);
        return;
    }
    const bool ok = loopbackMode_ ? loopback_.SetFileWriting(true, path_) : recorder_.StartFile(path_);
    if (!ok) {
        Warn(this, T("ファイルオープンに失敗したため録音を開始できません"));
        return;
    }
    start_->setText(T("終了(&E)"));
    loopbackBox_->setEnabled(false);
    devices_->setEnabled(false);
    recording_ = true;
}

void RecordDialog::OnMonitor(bool on) {
    recorder_.SetMonitor(on);
    if (on) {
        loopbackBox_->setEnabled(false);
        devices_->setEnabled(false);
    } else if (!recording_) {
        // The loopback switch comes back only while the selected source's mix is
        // captured: without a capture, loopback mode would write a file that no
        // block ever reaches (the start-up greyed the switch for that with its message).
        loopbackBox_->setEnabled(loopbackAvailable_);
        devices_->setEnabled(true);
    }
}

void RecordDialog::OnLoopback(bool on) {
    loopbackMode_ = on;
    meters_->Clear();
    if (on) {
        if (!loopbackOnly_) recorder_.Close();
        monitorBox_->setEnabled(false);
        devices_->setEnabled(false);
        start_->setEnabled(true);
    } else {
        if (loopbackOnly_) {
            start_->setEnabled(false);
        } else {
            recorder_.Open(format_);
            monitorBox_->setEnabled(!recorder_.MonitorUnavailable());
        }
        devices_->setEnabled(true);
    }
    InstallTaps(loopbackMode_);
}

void RecordDialog::OnDevice(int index) {
    if (index == deviceIndex_) return;
    deviceIndex_ = index;
    loopback_.Stop();
    meters_->Clear();
    const std::string name =
        index <= 0 || index > int(endpoints_.size()) ? std::string() : endpoints_[size_t(index - 1)].name;
    // A failed re-open delivers nothing and is not reported; it only keeps the
    // loopback switch from being offered again.
    loopbackAvailable_ = loopback_.Start(name, format_);
    InstallTaps(loopbackMode_);
}

void RecordDialog::CountBlock(int32_t bytes, bool written, int left, int right) {
    meters_->Push(left, right);
    // Only what reached the file counts: a block taken just before the file was
    // opened may arrive here after the recording started.
    if (recording_ && written) bytes_ += bytes;
    if (bytes_ != shownBytes_) {
        shownBytes_ = bytes_;
        char text[64];
        const double seconds = double(bytes_ / (format_.bits / 8 * format_.channels)) / format_.rate;
        std::snprintf(text, sizeof text, "%.1lf", seconds);
        time_->setText(T("時間: ") + QString::fromUtf8(text) + T("秒"));
        std::snprintf(text, sizeof text, "%.1lf", double(bytes_) / 1024 / 1024);
        size_->setText(T("サイズ: ") + QString::fromUtf8(text) + T("MB"));
    }
    // The size limit: recording ends by itself, from the dialog's own thread.
    if (recording_ && bytes_ >= limit_ - recorder_.BlockBytes()) Finish(kLimit);
}

void RecordDialog::reject() { Finish(recording_ ? kStopped : kNothing); }

void RecordDialog::Finish(int result) {
    if (finished_) return;
    finished_ = true;
    *alive_ = false;
    if (recording_) {
        if (loopbackMode_)
            loopback_.SetFileWriting(false);
        else
            recorder_.StopFile();
    }
    // Ending the captures waits for their threads: the editor is busy meanwhile.
    if (busy_) busy_(true);
    loopback_.Stop();
    recorder_.Close();
    if (busy_) busy_(false);
    done(result);
}

} // namespace sondra
