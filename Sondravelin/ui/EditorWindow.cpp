/*
 * Runs the main window of a wave-file editor on Qt, holding one clip in memory together with its
 * path and a changed mark. Menu actions, their keys and the play button meet in Run, which refuses
 * disabled commands, carries out the rest and refreshes the controls. The start and end sliders
 * hold fractions of the clip, the position slider a fraction of the selection between them, and
 * commands turn these into byte offsets. Long edits go through StartJob, which works on the clip
 * in a thread while busy_ keeps the controls off, then runs a finishing function on the window's
 * thread. Callbacks from the player and the job reach the widgets through queued calls.
 */
#include "Sondravelin/ui/EditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <new>
#include <random>
#include <stdexcept>

#include "Sondravelin/audio/M4aWriter.h"
#include "Sondravelin/ui/Dialogs.h"
#include "Sondravelin/ui/LevelMeters.h"
#include "Sondravelin/ui/RecordDialog.h"
#include "Sondravelin/ui/Utf8Text.h"

// The icon's resource sits in this static library: naming its initialiser keeps
// it in every program that links the window.
static void InitIconResource() { Q_INIT_RESOURCE(SondravelinIcon); }

namespace sondra {

// In these arrays the place of an id is its preset index: SettingsCommand hands that index to the
// preset setters and treats the last entry as the custom one. The address of each array is also
// its key in groupChecks_, so pass the arrays themselves, not copies.
const int kVolumeIds[6] = {32879, 32880, 32881, 32882, 32883, 32884};
const int kSpeedIds[6] = {32885, 32886, 32887, 32888, 32889, 32890};
const int kPitchIds[6] = {32891, 32892, 32893, 32894, 32895, 32896};
const int kEqualizerIds[8] = {32926, 32927, 32928, 32929, 32930, 32931, 32932, 32933};
const int kEffectorIds[6] = {32900, 32905, 32902, 32903, 32904, 32935};
const int kFilterIds[6] = {32983, 32984, 32985, 32986, 32987, 32988};

namespace {

QString Fixed2(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2lf", v);
    return QString::fromUtf8(buffer);
}

const char* kWaveMime = "audio/wav";
const QString kWaveFilter = QString::fromUtf8("Wave(*.wav);;All files(*.*)");
const char* kHelpAddress = "https://github.com/kestrivandole/kestrivandole/wiki/Sondravelin";

// The job's progress bar beside its text, under the panel's right part.
constexpr int kProgressBarWidth = 160;

// Maps 0 to 100 percent onto meter steps 0 to 10, rounded to the nearest: 44 gives 4.4 + 0.5, cut
// to 4, while 45 gives 5.
int Level(double percent) { return int(percent * 10 / 100 + 0.5); }

// Seconds per position unit of a selection of whole frames.
double SecondsPerUnit(const Clip& clip, int32_t start, int32_t end) {
    const ClipFormat& f = clip.format;
    // Bytes become samples, then frames, then seconds. With 16-bit stereo at 44100, 176400 bytes
    // are 88200 samples, 44100 frames and 1 second. An empty selection gives 0, which the callers
    // that divide by the result test first.
    const double s = double(end - start) / (f.bits / 8) / f.channels / f.rate;
    return s / TRACKBAR_RANGE;
}

} // namespace

// The order of the steps counts: CheckGroup and UpdateControls dereference actions made by
// BuildMenus, and ApplyLayoutScale and ResetSelection use widgets made by BuildPanel.
EditorWindow::EditorWindow(Player::OutFactory output) : player_(std::make_unique<Player>(std::move(output))) {
    setWindowTitle(T("Sondravelin"));
    InitIconResource();
    setWindowIcon(QIcon(QStringLiteral(":/sondravelin/program.png")));
    setAcceptDrops(true);
    // Gives the chosen path, or an empty string when the dialog is cancelled; the callers take the
    // empty string as "do nothing". The first argument picks between opening an existing file and
    // naming one to write.
    chooseFile_ = [this](bool open, const QString& title, const QString& filter, const QString& ext) {
        // The dialogs open in the clip's folder, or without a clip where the
        // last one chose a file.
        QString folder = dialogFolder_;
        if (!path_.empty()) {
            const QFileInfo clip(QString::fromStdString(path_));
            if (clip.dir().exists()) folder = clip.absolutePath();
        }
        QFileDialog dialog(this, title, folder, filter);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(ext);
        // Stands for as long as the dialog runs. The dialog can open under the wait cursor of
        // SetBusy, for instance when AskSaveChanges inside FileStep saves to another file.
        const ArrowWhileAsking arrow;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        // Remembered only after a choice was made, so a cancelled dialog does not change where the
        // next one opens.
        dialogFolder_ = QFileInfo(dialog.selectedFiles().front()).absolutePath();
        return dialog.selectedFiles().front().toStdString();
    };
    openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    BuildMenus();
    BuildPanel();
    // A fixed size: a caption, a system menu and a minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ApplyLayoutScale();
    ResetSelection();
    // Until a clip is there the seconds edits show a plain 0.
    startEdit_->setText(T("0"));
    endEdit_->setText(T("0"));
    PlaybackSettings neutral;
    // Set before the CheckGroup calls, because each of them ends in UpdateSettingsMenu, which asks
    // settings_ whether anything has changed.
    settings_ = neutral;
    // Index 2 is the 100%, normal speed and unchanged pitch entry, and index 0 the "not used"
    // entry of the other groups, matching default settings. The calls also fill groupChecks_,
    // which SettingsCommand reads before it handles a choice.
    CheckGroup(kVolumeIds, 6, 2);
    CheckGroup(kSpeedIds, 6, 2);
    CheckGroup(kPitchIds, 6, 2);
    CheckGroup(kEqualizerIds, 8, 0);
    CheckGroup(kEffectorIds, 6, 0);
    CheckGroup(kFilterIds, 6, 0);
    UpdateControls();
}

EditorWindow::~EditorWindow() {
    // The flag goes up before the join so that a running job can end early. The join is needed
    // because the job's thread works on members of this window, and destroying a joinable
    // std::thread ends the program.
    wave_.cancel = true;
    if (job_.joinable()) job_.join();
    player_->Stop();
    player_->Close();
}

// Gives null for an id that was not added. Run tests for that; other callers dereference the
// result at once, so the ids they name must be added in BuildMenus.
QAction* EditorWindow::Action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Makes a menu entry whose trigger, by mouse or key, calls Run with its id, and files it in
// actions_ for Action to find. An empty key leaves the entry without a shortcut. The action is
// returned so that the caller can make it checkable.
QAction* EditorWindow::AddCommand(QMenu* menu, int id, const char* text, const QKeySequence& key) {
    QAction* a = menu->addAction(T(text));
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, id] { Run(id); });
    actions_[id] = a;
    return a;
}

// An id that UpdateControls, UpdatePasteMenu or CheckGroup names has to be added here, or they
// would dereference null. The lambdas connected here run later, when the rest of the window
// exists.
void EditorWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(T("ファイル(&F)"));
    AddCommand(fileMenu_, ID_NEW_RECORDING, "新規録音(&N)...", QKeySequence(Qt::CTRL | Qt::Key_N));
    AddCommand(fileMenu_, ID_OPEN, "開く(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O));
    AddCommand(fileMenu_, ID_RELOAD, "再読み込み(&L)", QKeySequence(Qt::CTRL | Qt::Key_L));
    AddCommand(fileMenu_, ID_SAVE, "上書き保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S));
    AddCommand(fileMenu_, ID_SAVE_AS, "別ファイルに保存(&W)...", QKeySequence(Qt::CTRL | Qt::Key_W));
    AddCommand(fileMenu_, ID_EXPORT_M4A, "m4a形式で出力(&M)...", QKeySequence(Qt::CTRL | Qt::Key_M));
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, ID_SAMPLING, "サンプリング設定(&P)...");
    fileMenu_->addSeparator();
    AddCommand(fileMenu_, ID_EXIT, "アプリケーションの終了(&X)");

    editMenu_ = bar->addMenu(T("編集(&E)"));
    AddCommand(editMenu_, ID_CUT, "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X));
    AddCommand(editMenu_, ID_COPY, "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C));
    AddCommand(editMenu_, ID_PASTE, "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V));
    AddCommand(editMenu_, ID_MIX_PASTE, "ミキシング貼り付け(&X)");
    editMenu_->addSeparator();
    AddCommand(editMenu_, ID_INSERT_FILE, "ファイルの挿入(&I)...", QKeySequence(Qt::Key_Insert));
    AddCommand(editMenu_, ID_MIX_FILE, "ファイルのミキシング(&M)...");
    editMenu_->addSeparator();
    AddCommand(editMenu_, ID_DELETE, "削除(&D)", QKeySequence(Qt::Key_Delete));
    AddCommand(editMenu_, ID_CROP, "全体化(&A)", QKeySequence(Qt::CTRL | Qt::Key_A));
    editMenu_->addSeparator();
    processMenu_ = editMenu_->addMenu(T("データ加工(&F)"));
    AddCommand(processMenu_, ID_NORMALIZE, "音量の正規化(&N)...");
    AddCommand(processMenu_, ID_WIDEN, "ステレオ音場拡大(&L)");
    AddCommand(processMenu_, ID_PSEUDO_STEREO, "擬似ステレオ化(&S)");
    AddCommand(processMenu_, ID_VOCAL_REMOVE, "ボーカル除去(&C)");
    AddCommand(processMenu_, ID_VOCAL_EXTRACT, "ボーカル抽出(&V)");
    AddCommand(processMenu_, ID_FADE_IN, "フェードイン(&I)...");
    AddCommand(processMenu_, ID_FADE_OUT, "フェードアウト(&O)...");
    AddCommand(processMenu_, ID_REVERSE, "時間逆転(&R)");
    connect(editMenu_, &QMenu::aboutToShow, this, [this] { UpdatePasteMenu(); });
    // The keys of paste follow the clipboard at once, not only when the menu opens.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // During a job the paste entries are already off, and SetBusy(false) brings them up to
        // date through UpdateControls, so a clipboard change in between is not lost.
        if (!busy_) UpdatePasteMenu();
    });

    operationMenu_ = bar->addMenu(T("操作(&O)"));
    AddCommand(operationMenu_, ID_PLAY, "再生開始／停止(&P)", QKeySequence(Qt::Key_Space));
    operationMenu_->addSeparator();
    AddCommand(operationMenu_, ID_BACK_TO_START, "再生開始位置に戻る(&O)", QKeySequence(Qt::Key_Up));
    AddCommand(operationMenu_, ID_BACK_1S, "１秒戻る(&B)", QKeySequence(Qt::Key_Left));
    AddCommand(operationMenu_, ID_FORWARD_1S, "１秒進む(&N)", QKeySequence(Qt::Key_Right));
    AddCommand(operationMenu_, ID_JUMP, "指定位置にジャンプ(&J)...", QKeySequence(Qt::Key_Down));
    operationMenu_->addSeparator();
    AddCommand(operationMenu_, ID_START_BACK_1S, "開始位置を１秒戻す(&R)", QKeySequence(Qt::CTRL | Qt::Key_Left));
    AddCommand(operationMenu_, ID_POSITION_TO_START, "現在→開始位置(&S)", QKeySequence(Qt::CTRL | Qt::Key_Up));
    AddCommand(operationMenu_, ID_POSITION_TO_END, "現在→終了位置(&E)", QKeySequence(Qt::CTRL | Qt::Key_Down));
    AddCommand(operationMenu_, ID_END_FORWARD_1S, "終了位置を1秒進める(&F)", QKeySequence(Qt::CTRL | Qt::Key_Right));
    operationMenu_->addSeparator();
    AddCommand(operationMenu_, ID_LOOP, "ループ再生(&L)", QKeySequence(Qt::Key_F3))->setCheckable(true);

    settingsMenu_ = bar->addMenu(T("設定(&S)"));
    // Entry i of the list gets ids[i], so the order of the labels decides which preset each one
    // selects. A list must not be longer than its id array.
    auto group = [this](QMenu* menu, const int* ids, const std::vector<std::pair<const char*, QKeySequence>>& items) {
        for (size_t i = 0; i < items.size(); ++i)
            AddCommand(menu, ids[i], items[i].first, items[i].second)->setCheckable(true);
    };
    // The codes of the digit keys follow one another, so n = 0 gives Ctrl+1 and n = 4 gives
    // Ctrl+5. The two helpers below count the same way.
    const auto ctrl = [](int n) { return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)); };
    const auto alt = [](int n) { return QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + n)); };
    const auto ctrlAlt = [](int n) { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + n)); };
    group(settingsMenu_->addMenu(T("速度(&S)")), kSpeedIds,
          {{"0.5倍速(&A)", ctrl(0)},
           {"0.75倍速(&B)", ctrl(1)},
           {"1倍速(&C)", ctrl(2)},
           {"1.5倍速(&D)", ctrl(3)},
           {"2倍速(&E)", ctrl(4)},
           {"カスタム(&F)...", {}}});
    group(settingsMenu_->addMenu(T("ピッチ(&P)")), kPitchIds,
          {{"全音下げる(&A)", alt(0)},
           {"半音下げる(&B)", alt(1)},
           {"無変更(&C)", alt(2)},
           {"半音上げる(&D)", alt(3)},
           {"全音上げる(&E)", alt(4)},
           {"カスタム(&F)...", {}}});
    group(settingsMenu_->addMenu(T("音量(&V)")), kVolumeIds,
          {{"50%(&A)", ctrlAlt(0)},
           {"75%(&B)", ctrlAlt(1)},
           {"100%(&C)", ctrlAlt(2)},
           {"125%(&D)", ctrlAlt(3)},
           {"150%(&E)", ctrlAlt(4)},
           {"カスタム(&F)...", {}}});
    group(settingsMenu_->addMenu(T("イコライザ(&E)")), kEqualizerIds,
          {{"使用しない(&A)", {}},
           {"低音ブースト(&B)", {}},
           {"中音ブースト(&C)", {}},
           {"高音ブースト(&D)", {}},
           {"低音カット(&E)", {}},
           {"中音カット(&F)", {}},
           {"高音カット(&G)", {}},
           {"カスタム(&H)...", {}}});
    group(settingsMenu_->addMenu(T("エフェクタ(&F)")), kEffectorIds,
          {{"使用しない(&A)", {}},
           {"エコー(&B)", {}},
           {"リバーブ(&C)", {}},
           {"コーラス(&D)", {}},
           {"フランジャー(E)", {}},
           {"カスタム(&F)...", {}}});
    group(settingsMenu_->addMenu(T("フィルター(&L)")), kFilterIds,
          {{"使用しない(&A)", {}},
           {"ハイパス(&B)", {}},
           {"ローパス(&C)", {}},
           {"バンドパス(&D)", {}},
           {"バンドエリミネーション(&E)", {}},
           {"カスタム(&F)...", {}}});
    settingsMenu_->addSeparator();
    AddCommand(settingsMenu_, ID_RESET_SETTINGS, "初期値に戻す(&D)", QKeySequence(Qt::Key_F4));
    AddCommand(settingsMenu_, ID_APPLY_SETTINGS, "データに適用(&U)", QKeySequence(Qt::Key_F5));

    QMenu* help = bar->addMenu(T("ヘルプ(&H)"));
    AddCommand(help, ID_HELP, "オンラインヘルプ(&H)...");
    AddCommand(help, ID_ABOUT, "バージョン情報(&A)...");
}

// The widgets made without a parent get one when their layout is placed in the panel, and the
// window owns the panel as its central widget. Nothing here is deleted by hand.
void EditorWindow::BuildPanel() {
    auto* panel = new QWidget(this);
    auto* outer = new QGridLayout(panel);
    auto* box = new QGroupBox(T("編集/再生領域"));
    auto* grid = new QGridLayout(box);
    auto slider = [this]() {
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, TRACKBAR_RANGE);
        // A tenth of the range per page; the line step stays one unit, so a wheel
        // notch does not visibly move the selection or seek the playback (the
        // arrow keys are commands, not line steps).
        s->setPageStep(107374182);
        s->setSingleStep(1);
        // actionTriggered comes from the user's handling of the slider, not from setValue. Code
        // may therefore move a slider, as OnPlaybackBlock does for each block, without entering
        // OnSliderAction.
        connect(s, &QSlider::actionTriggered, this, [this, s](int action) { OnSliderAction(s, action); });
        connect(s, &QSlider::sliderReleased, this, [this, s] { OnSliderReleased(s); });
        return s;
    };
    auto edit = [this]() {
        auto* e = new QLineEdit(T("0"));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(70);
        // Routes the edit's events through eventFilter, which keeps typed keys such as Space or
        // Delete from running menu commands.
        e->installEventFilter(this);
        return e;
    };
    startSlider_ = slider();
    endSlider_ = slider();
    positionSlider_ = slider();
    startEdit_ = edit();
    endEdit_ = edit();
    startApply_ = new QPushButton(T("適用"));
    endApply_ = new QPushButton(T("適用"));
    connect(startApply_, &QPushButton::clicked, this, [this] { ApplySeconds(startEdit_, startSlider_); });
    connect(endApply_, &QPushButton::clicked, this, [this] { ApplySeconds(endEdit_, endSlider_); });
    grid->addWidget(new QLabel(T("開始位置")), 0, 0);
    grid->addWidget(startSlider_, 0, 1);
    grid->addWidget(startEdit_, 0, 2);
    grid->addWidget(new QLabel(T("秒")), 0, 3);
    grid->addWidget(startApply_, 0, 4);
    grid->addWidget(new QLabel(T("終了位置")), 1, 0);
    grid->addWidget(endSlider_, 1, 1);
    grid->addWidget(endEdit_, 1, 2);
    grid->addWidget(new QLabel(T("秒")), 1, 3);
    grid->addWidget(endApply_, 1, 4);
    playButton_ = new QPushButton(T("再生"));
    // Outside a dialog this gives the button its default look but not the Enter key, which
    // keyPressEvent handles.
    playButton_->setDefault(true);
    connect(playButton_, &QPushButton::clicked, this, [this] { Run(ID_PLAY); });
    timeLabel_ = new QLabel(T("0.00/0.00"));
    timeLabel_->setMinimumWidth(90);
    grid->addWidget(playButton_, 2, 0);
    grid->addWidget(positionSlider_, 2, 1);
    grid->addWidget(timeLabel_, 2, 2, 1, 3);
    outer->addWidget(box, 0, 0);
    // The meters and their labels stand at their own places at the right of the
    // panel, scaled with it (ApplyLayoutScale); the layout keeps to their left.
    meters_ = new LevelMeters(panel, 410, 430, 95);
    // These labels are in no layout, so they take the panel as parent here and their places from
    // ApplyLayoutScale.
    meterLabels_[0] = new QLabel(T("L"), panel);
    meterLabels_[1] = new QLabel(T("R"), panel);
    // A job's progress row spans the panel under the box and keeps its room
    // while the bar is hidden: showing it moves nothing above it.
    progressLabel_ = new QLabel;
    progressLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressBar_ = new QProgressBar;
    progressBar_->setRange(0, 100);
    progressBar_->setFixedWidth(kProgressBarWidth);
    QSizePolicy keepRoom = progressBar_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    progressBar_->setSizePolicy(keepRoom);
    progressBar_->hide();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progressLabel_, 1);
    progressRow->addWidget(progressBar_);
    outer->addLayout(progressRow, 1, 0);
    outer->setRowStretch(0, 1);
    setCentralWidget(panel);
}

// Turns the panel's design coordinates into pixels for the current font and fixes the window's
// size from them. BuildPanel must have run, since the central widget, its grid layout and the
// meters are used directly.
void EditorWindow::ApplyLayoutScale() {
    layoutScale_ = LayoutScaleOf(centralWidget()->font());
    const LayoutScale& s = layoutScale_;
    meters_->SetScale(s);
    // "L" and "R" under the two meters; the right one's place is the one the
    // scale is measured from.
    const QPoint labels[2] = {{s.X(417), s.Y(135)}, {s.X(437), s.Y(135)}};
    for (int c = 0; c < 2; ++c) meterLabels_[c]->setGeometry(QRect(labels[c], meterLabels_[c]->sizeHint()));
    // The box and the progress row keep to the left of the meters.
    auto* outer = static_cast<QGridLayout*>(centralWidget()->layout());
    QMargins margins = outer->contentsMargins();
    // The margin covers design columns 400 to 490, so the layout ends at 400, left of the meters
    // that start at 410.
    margins.setRight(s.X(490) - s.X(400));
    outer->setContentsMargins(margins);
    // Read after the margin is set, because the margin is part of the size hint. The design size
    // is the lower bound; a larger hint wins, so that wide labels are not cut.
    setFixedSize(sizeHint().expandedTo(QSize(s.X(490), s.Y(210))));
}

// Keeps the path and loads it once the window is on the screen: by a queued call when it already
// is, else from the first expose that eventFilter sees. The load can raise message boxes, which
// need a placed window to be centred on.
void EditorWindow::LoadWhenShown(const std::string& path) {
    startPath_ = path;
    QWindow* handle = windowHandle();
    if (handle && handle->isExposed()) {
        QMetaObject::invokeMethod(this, [this] { LoadStartFile(); }, Qt::QueuedConnection);
        return;
    }
    // Until its first expose the window has no place on the screen yet: a box
    // centred on it would stand at the screen's corner.
    if (!handle) {
        // winId forces Qt to create the native window; before that windowHandle gives null and
        // there is nothing to put the filter on.
        winId();
        handle = windowHandle();
    }
    handle->installEventFilter(this);
}

void EditorWindow::LoadStartFile() {
    // The path is taken out of the member before loading, so a second queued call finds it empty
    // and does nothing.
    if (startPath_.empty()) return;
    const std::string path = std::move(startPath_);
    // A moved-from string holds an unspecified value; the clear makes the emptiness test above
    // dependable.
    startPath_.clear();
    LoadWaveFile(path);
    UpdateControls();
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // Removing the filter makes this happen once: later exposes, such as after minimising, do
        // not load the start file again.
        windowHandle()->removeEventFilter(this);
        // After the expose has been handled: the box's own loop does not run inside it.
        QMetaObject::invokeMethod(this, [this] { LoadStartFile(); }, Qt::QueuedConnection);
    }
    // Keys typed into the seconds edits reach the edits, never a command.
    if ((watched == startEdit_ || watched == endEdit_) && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void EditorWindow::keyPressEvent(QKeyEvent* event) {
    // The panel keys as a dialog does: Enter that no control took presses the
    // push button that has the focus, else the default one, 再生/停止.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter of the number pad carries KeypadModifier, so that one is masked out; Enter with
    // Ctrl, Alt or Shift is passed on.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // A focused button outside the panel does not count; the play button stands in for it.
        if (!button || !centralWidget()->isAncestorOf(button)) button = playButton_;
        if (button->isEnabled()) button->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Marks entry index, clears the others and remembers the choice under the array's address.
// setChecked does not emit triggered, so this does not lead back into Run. Because the settings
// menu is refreshed here, settings_ should already hold the new values.
void EditorWindow::CheckGroup(const int* ids, int count, int index) {
    for (int i = 0; i < count; ++i) Action(ids[i])->setChecked(i == index);
    groupChecks_[ids] = index;
    UpdateSettingsMenu();
}

// Resetting is possible while the sound plays, as the player takes new settings on the way.
// Applying rewrites the samples, so it waits for the end of playback.
void EditorWindow::UpdateSettingsMenu() {
    const bool changed = settings_.Changed();
    const bool usable = HasClip() && !busy_;
    Action(ID_RESET_SETTINGS)->setEnabled(usable && changed);
    Action(ID_APPLY_SETTINGS)->setEnabled(usable && changed && !playing_);
}

// A plain paste is offered without a clip too, because PasteCommand then starts a new file. Mixing
// needs a clip to mix into.
void EditorWindow::UpdatePasteMenu() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const bool wave = mime && mime->hasFormat(kWaveMime);
    Action(ID_PASTE)->setEnabled(!busy_ && !playing_ && wave);
    Action(ID_MIX_PASTE)->setEnabled(!busy_ && !playing_ && wave && HasClip());
}

// Derives what is enabled from the clip and playing_, so call it after either changes. While busy
// it leaves everything as SetBusy set it; SetBusy(false) calls it again.
void EditorWindow::UpdateControls() {
    if (busy_) return;
    const bool clip = HasClip();
    // With a clip, playback leaves just the position slider and the play button usable, since the
    // played range must not be edited meanwhile.
    for (QWidget* w : std::initializer_list<QWidget*>{startSlider_, endSlider_, startEdit_, endEdit_, startApply_,
                                                      endApply_, positionSlider_, playButton_})
        w->setEnabled(clip && (!playing_ || w == positionSlider_ || w == playButton_));
    for (auto& [id, action] : actions_) {
        // The menu's exit follows the File menu's rule; the window's close box
        // always asks to exit.
        if (id == ID_HELP || id == ID_ABOUT) {
            action->setEnabled(true);
            continue;
        }
        // A broad first setting: the lines after the loop open a few commands that need no clip
        // and close those that playback or a mono clip rules out. They have to follow the loop,
        // which would overwrite them.
        action->setEnabled(clip);
    }
    Action(ID_NEW_RECORDING)->setEnabled(!playing_);
    Action(ID_OPEN)->setEnabled(!playing_);
    Action(ID_SAMPLING)->setEnabled(!playing_);
    if (clip) {
        const bool stereo = clip_.format.channels == 2;
        // These four processes are offered for two channels only; a mono clip leaves them grey.
        for (int id : {ID_WIDEN, ID_PSEUDO_STEREO, ID_VOCAL_REMOVE, ID_VOCAL_EXTRACT})
            Action(id)->setEnabled(stereo && !playing_);
        // StartPlayback gives the player a pointer into clip_.samples, so the commands that load,
        // edit, copy or write the clip stay off until OnSoundDone. Moving about, the selection
        // commands and the loop switch remain.
        if (playing_)
            for (int id : {ID_RELOAD, ID_SAVE_AS, ID_EXPORT_M4A, ID_SAVE, ID_INSERT_FILE, ID_MIX_FILE, ID_CUT, ID_COPY,
                           ID_NORMALIZE, ID_FADE_IN, ID_FADE_OUT, ID_REVERSE, ID_DELETE, ID_CROP})
                Action(id)->setEnabled(false);
    }
    // These two come last, since the loop above also switched on the reset, apply and paste
    // entries, which have narrower conditions.
    UpdateSettingsMenu();
    UpdatePasteMenu();
}

// Switches between idle and busy; it does not count. Each SetBusy(true) pushes one override cursor
// and needs exactly one SetBusy(false) to pop it, which is why FileStep does not nest it.
void EditorWindow::SetBusy(bool on) {
    busy_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (QWidget* w : std::initializer_list<QWidget*>{startSlider_, endSlider_, positionSlider_, startEdit_,
                                                          endEdit_, playButton_, startApply_, endApply_})
            w->setEnabled(false);
        for (auto& [id, action] : actions_)
            if (id != ID_HELP && id != ID_ABOUT) action->setEnabled(false);
        setAcceptDrops(false);
    } else {
        QApplication::restoreOverrideCursor();
        setAcceptDrops(true);
        // Works because busy_ is already false here; UpdateControls returns at once otherwise.
        UpdateControls();
    }
}

void EditorWindow::SetTitleFromPath() {
    if (path_.empty()) {
        setWindowTitle(T("Sondravelin"));
        return;
    }
    // "/music/take.wav" gives the title "take.wav - Sondravelin"; a path without a slash is shown
    // whole.
    const size_t slash = path_.find_last_of('/');
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    setWindowTitle(QString::fromStdString(name) + T(" - Sondravelin"));
}

// ---- panel

void EditorWindow::ResetSelection() {
    // Selects the whole clip and goes back to its start. Call it after clip_ has changed length,
    // because the end edit and the time display take the new Duration. setValue does not update
    // the edits, so they are written here.
    startSlider_->setValue(0);
    // Without a clip there is nothing to select: the end stands at 0 as well.
    endSlider_->setValue(HasClip() ? TRACKBAR_RANGE : 0);
    positionSlider_->setValue(0);
    playStart_ = 0;
    startEdit_->setText(Fixed2(0));
    endEdit_->setText(Fixed2(Duration()));
    UpdateTimeDisplay();
}

// Gives the selection as byte offsets into clip_.samples, with end one past the last selected
// byte, as the copying in CutOrCopy shows. It reads the sliders, so jobs get the result as
// captured values instead of calling it on their thread.
void EditorWindow::GetSelectionBytes(int32_t& start, int32_t& end) const {
    SelectionBytes(clip_, {startSlider_->value(), endSlider_->value(), positionSlider_->value()}, start, end);
}

double EditorWindow::SelectionSeconds() const {
    // In a 10 second clip with the start at a quarter and the end at three quarters of the range,
    // this gives 5 seconds.
    return Duration() * double(endSlider_->value() - startSlider_->value()) / TRACKBAR_RANGE;
}

void EditorWindow::UpdateTimeDisplay() {
    const double s = SelectionSeconds();
    // The position is a fraction of the selection, not of the clip: halfway through a 5 second
    // selection shows "2.50/5.00", with an "L" after it while looping.
    const double elapsed = double(positionSlider_->value()) * s / TRACKBAR_RANGE;
    timeLabel_->setText(Fixed2(elapsed) + "/" + Fixed2(s) + (loop_ ? "L" : ""));
}

// Call this after a slider has moved, with that slider, or with null to treat both edges. It keeps
// start from passing end: the moved edge stops at the other one, so the selection may become empty
// but not negative.
void EditorWindow::UpdateSelection(QSlider* which) {
    const QSignalBlocker a(startSlider_), b(endSlider_), c(positionSlider_);
    if (which == positionSlider_) {
        UpdateTimeDisplay();
        return;
    }
    const double d = Duration();
    if (which == startSlider_ || !which) {
        // With null the start is looked at first and gives way: start 70 and end 50 become 50 and
        // 50, and the check of the end below then changes nothing.
        if (startSlider_->value() >= endSlider_->value()) startSlider_->setValue(endSlider_->value());
        startEdit_->setText(Fixed2(double(startSlider_->value()) * d / TRACKBAR_RANGE));
    }
    if (which == endSlider_ || !which) {
        if (startSlider_->value() >= endSlider_->value()) endSlider_->setValue(startSlider_->value());
        endEdit_->setText(Fixed2(double(endSlider_->value()) * d / TRACKBAR_RANGE));
    }
    // The position counts within the selection, so a value from the old edges would point to
    // another moment; it goes back to the selection's start.
    positionSlider_->setValue(0);
    playStart_ = 0;
    UpdateTimeDisplay();
}

// Reads seconds from an edit into its slider. Text that is not a number counts as 0, and 2.5 in a
// 10 second clip lands at a quarter of the range. UpdateSelection then rewrites the edit with the
// value really taken, for instance when the start was typed past the end.
void EditorWindow::ApplySeconds(QLineEdit* edit, QSlider* slider) {
    double seconds = 0;
    if (!ParseNumber(edit->text().left(128), seconds)) seconds = 0;
    const double d = Duration();
    const double value = d > 0 ? seconds / d * TRACKBAR_RANGE : 0;
    // The clamp comes before the conversion, since turning a double beyond the range of int into
    // an int is undefined.
    slider->setValue(int(std::clamp(value, 0.0, double(TRACKBAR_RANGE))));
    UpdateSelection(slider);
}

void EditorWindow::OnSliderAction(QSlider* slider, int action) {
    // Only a thumb held down is a drag: a wheel notch also arrives as a move, but
    // no release follows it, so it is a step like the keys' line and page steps.
    const bool drag = action == QAbstractSlider::SliderMove && slider->isSliderDown();
    // The slider has not moved yet: apply its new position after this action.
    QMetaObject::invokeMethod(
        this,
        [this, slider, drag] {
            if (drag) {
                // The first move of a drag pauses the sound once and sets dragging_; further moves
                // only change the display. OnSliderReleased seeks and resumes, so the player is
                // not asked to seek for each pixel.
                if (playing_ && !dragging_ && slider == positionSlider_) {
                    player_->SetPaused(true);
                    dragging_ = true;
                    meters_->Clear();
                }
                // Playback runs over the range it was started with, so moving an edge of the
                // selection ends it.
                if (slider != positionSlider_ && playing_) {
                    StopPlayback();
                }
                UpdateSelection(slider);
                return;
            }
            if (playing_) {
                // A single step has no release to wait for, so it seeks at once, between a pause
                // and a resume.
                if (slider == positionSlider_) {
                    player_->SetPaused(true);
                    SeekPlayback();
                    player_->SetPaused(false);
                } else {
                    StopPlayback();
                }
            }
            UpdateSelection(slider);
        },
        Qt::QueuedConnection);
}

void EditorWindow::OnSliderReleased(QSlider* slider) {
    UpdateSelection(slider);
    // dragging_ is set only when a drag interrupted playback; any other release just refreshes the
    // selection. The sound moves to the new place before it resumes.
    if (playing_ && dragging_) {
        SeekPlayback();
        player_->SetPaused(false);
        dragging_ = false;
    }
}

// Steps the position by seconds within the selection, stopping at its two ends. In a 100 second
// selection one second is a hundredth of the range, so from the middle a step forward goes from 50
// to 51 percent.
void EditorWindow::PositionStep(double seconds) {
    int32_t start, end;
    GetSelectionBytes(start, end);
    const double d = SecondsPerUnit(clip_, start, end);
    // An empty selection has no second to step: the position stays where it is.
    if (d <= 0) {
        positionSlider_->setFocus();
        return;
    }
    // The value goes to seconds, takes the step and comes back to slider units, cut to a whole
    // unit. This division is why an empty selection has to return above.
    const double value = std::trunc((positionSlider_->value() * d + seconds) / d);
    positionSlider_->setValue(int(std::clamp(value, 0.0, double(TRACKBAR_RANGE))));
    UpdateTimeDisplay();
    if (playing_) {
        player_->SetPaused(true);
        SeekPlayback();
        player_->SetPaused(false);
    }
    positionSlider_->setFocus();
}

// Asks for a time counted from the start of the selection, not of the clip, and moves there. A
// time past the selection's end lands on the end: 30 seconds in a 20 second selection gives the
// full range.
void EditorWindow::JumpToTime() {
    QString text = Fixed2(lastJump_);
    // The check returns an empty string for a good value and the message to show for a bad one;
    // the other AskValue calls in this window do the same.
    if (!AskValue(this, T("ジャンプ位置の指定"), T("秒"), text, [](const QString& t) {
            double v = 0;
            return ParseNumber(t, v) && v >= 0 ? QString() : T("正の値を入力して下さい");
        }))
        return;
    // Parsed again because the dialog hands back text. lastJump_ changes only after acceptance and
    // fills the edit the next time.
    ParseNumber(text, lastJump_);
    int32_t start, end;
    GetSelectionBytes(start, end);
    const double d = SecondsPerUnit(clip_, start, end);
    const double value = d > 0 ? std::trunc(lastJump_ / d) : 0;
    positionSlider_->setValue(int(std::clamp(value, 0.0, double(TRACKBAR_RANGE))));
    UpdateTimeDisplay();
    if (playing_) {
        player_->SetPaused(true);
        SeekPlayback();
        player_->SetPaused(false);
    }
    positionSlider_->setFocus();
}

// Moves one edge of the selection by delta seconds, clamped to the clip. It starts from the edge's
// byte offset: with 16-bit stereo at 44100, byte 352800 is 2 seconds, a delta of -1 makes 1
// second, and in a 10 second clip that is a tenth of the range.
void EditorWindow::MoveSelectionEdge(bool start, double delta) {
    int32_t s, e;
    GetSelectionBytes(s, e);
    const ClipFormat& f = clip_.format;
    const double d = Duration();
    if (d <= 0) {
        positionSlider_->setFocus();
        return;
    }
    const double seconds = double(start ? s : e) / (f.bits / 8) / f.channels / f.rate;
    const double value = std::trunc((seconds + delta) / d * TRACKBAR_RANGE);
    (start ? startSlider_ : endSlider_)->setValue(int(std::clamp(value, 0.0, double(TRACKBAR_RANGE))));
    // Null has both edges checked and both edits rewritten, and sends the position back to 0.
    // Playback, if running, was started on the old range and is stopped next.
    UpdateSelection(nullptr);
    if (playing_) StopPlayback();
    positionSlider_->setFocus();
}

void EditorWindow::PositionToEdge(bool start) {
    int32_t s, e;
    GetSelectionBytes(s, e);
    const ClipFormat& f = clip_.format;
    const double d = Duration();
    // Worked out before an edge moves, since the position is a fraction of the selection as it
    // stands now.
    const double unit = SecondsPerUnit(clip_, s, e);
    if (d <= 0) {
        positionSlider_->setFocus();
        return;
    }
    // Position within the selection plus the selection's start gives the time in the clip. With 4
    // to 8 seconds selected and the position halfway, that is 2 + 4 = 6 seconds, or 0.6 of the
    // range in a 10 second clip.
    const double t = positionSlider_->value() * unit + double(s) / (f.bits / 8) / f.channels / f.rate;
    const double value = std::trunc(t / d * TRACKBAR_RANGE);
    (start ? startSlider_ : endSlider_)->setValue(int(std::clamp(value, 0.0, double(TRACKBAR_RANGE))));
    UpdateSelection(nullptr);
    if (playing_) StopPlayback();
    positionSlider_->setFocus();
}

// ---- playback

bool EditorWindow::StartPlayback() {
    // Starts the player on the selection from the current position and switches the window to its
    // playing state. It returns false, with playing_ untouched, when the player cannot start.
    // OnSoundDone calls it again for each round of a loop.
    int32_t start, end;
    GetSelectionBytes(start, end);
    const Selection selection{startSlider_->value(), endSlider_->value(), positionSlider_->value()};
    playLength_ = PlayLength(clip_, selection);
    const int32_t offset = PlayOffset(clip_, selection);
    stopRequested_ = false;
    dragging_ = false;
    // Remembered for the command that returns to where playback began.
    playStart_ = positionSlider_->value();
    // Each start gets its own number. Calls queued by an earlier playback may still arrive after a
    // new one has begun; they carry the old number and are dropped.
    const int generation = ++playbackGeneration_;
    const bool stereo = clip_.format.channels == 2;
    const int bits = clip_.format.bits;
    // The peaks are worked out inside the callback and only two levels and the offset are posted,
    // so the queued call does not need the sample block any more. A mono clip shows the same level
    // on both meters.
    auto tap = [this, generation, stereo, bits](const uint8_t* samples, int32_t bytes, int32_t at) {
        int levels[2];
        levels[0] = Level(stereo ? CWave::PeakLevelLeft(bits, samples, bytes) : CWave::PeakLevel(bits, samples, bytes));
        levels[1] =
            Level(stereo ? CWave::PeakLevelRight(bits, samples, bytes) : CWave::PeakLevel(bits, samples, bytes));
        QMetaObject::invokeMethod(
            this,
            [this, generation, at, levels0 = levels[0], levels1 = levels[1]] {
                if (generation != playbackGeneration_) return;
                const int l[2] = {levels0, levels1};
                OnPlaybackBlock(at, l);
            },
            Qt::QueuedConnection);
    };
    // Posts the end of the sound instead of handling it in the callback, because OnSoundDone
    // closes the player and touches widgets.
    auto ended = [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == playbackGeneration_) OnSoundDone();
            },
            Qt::QueuedConnection);
    };
    // The pointer is moved to the selection's start, so the length and the offset count from
    // there. The samples must not be moved or resized while the player uses them, which the
    // disabled edit commands see to.
    if (!player_->Start(clip_.format, clip_.samples.data() + start, playLength_, offset, settings_, tap, ended)) {
        Warn(this, T("再生を開始できません\n\nOSのサウンド設定を確認して下さい"));
        return false;
    }
    playButton_->setText(T("停止"));
    playing_ = true;
    setAcceptDrops(false);
    UpdateControls();
    positionSlider_->setFocus();
    return true;
}

// Only asks for the end: playing_ stays true until the queued OnSoundDone arrives. stopRequested_
// tells that call to keep the position and not to loop. Setting it after Stop is early enough, as
// the queued call cannot run before this method returns.
void EditorWindow::StopPlayback() {
    playButton_->setEnabled(false);
    player_->Stop();
    stopRequested_ = true;
}

// Sends the player to where the position slider now stands, so move the slider first. The callers
// pause the player before and resume it after.
void EditorWindow::SeekPlayback() {
    player_->Seek(PlayOffset(clip_, {startSlider_->value(), endSlider_->value(), positionSlider_->value()}));
}

void EditorWindow::OnPlaybackBlock(int32_t offset, const int levels[2]) {
    // During a drag the thumb belongs to the user, and a queued block must not pull it away. A
    // block that arrives when nothing plays is ignored.
    if (dragging_ || !playing_) return;
    // Guards the division for an empty range. A block at half of playLength_ puts the thumb in the
    // middle.
    if (playLength_ > 0) {
        const QSignalBlocker block(positionSlider_);
        positionSlider_->setValue(int(double(offset) / playLength_ * TRACKBAR_RANGE));
    }
    UpdateTimeDisplay();
    // The offset is where the next buffer starts: when that buffer is the last,
    // the meters fall to 0 for the end of the sound.
    if (offset + Player::BufferBytes(clip_.format) < playLength_)
        meters_->Push(levels[0], levels[1]);
    else
        meters_->Clear();
}

// Brings the window back from playing, both after a natural end and after StopPlayback. A natural
// end sends the position to 0, while a stop leaves it where the sound stopped.
void EditorWindow::OnSoundDone() {
    player_->Close();
    playButton_->setText(T("再生"));
    if (!stopRequested_) {
        positionSlider_->setValue(0);
        UpdateTimeDisplay();
    }
    meters_->Clear();
    playing_ = false;
    setAcceptDrops(true);
    UpdateControls();
    // Comes last, when the player is closed and playing_ is false. The position has just been set
    // to 0, so each new round plays the whole selection even if the first began in its middle.
    if (loop_ && !stopRequested_) StartPlayback();
}

void EditorWindow::PushSettingsToPlayer(unsigned rebuild) {
    // Without playback there is nothing to pass on, since StartPlayback hands over settings_
    // itself. rebuild names the part the player has to build anew.
    if (playing_) player_->UpdateSettings(settings_, rebuild);
}

// ---- jobs

void EditorWindow::ReportProgress(uint32_t total, uint32_t done) {
    // The product is taken in 64 bits: a done of 50 million times 100 is 5 billion, more than 32
    // bits hold. A total of 0 counts as finished instead of dividing by zero.
    const int percent = total == 0 ? 100 : int(uint64_t(done) * 100 / total);
    // The job calls this on its own thread, perhaps very often. Exchanging the last percentage
    // lets only a changed one through, so the window's event queue is not flooded.
    if (percent == lastPercent_.exchange(percent)) return;
    QMetaObject::invokeMethod(
        this,
        [this, percent] {
            if (!busy_) return;
            // The first report only arms the bar and the second shows it, so a job that reports a
            // single percentage ends without the bar flashing up.
            if (!progressArmed_) {
                progressArmed_ = true;
                return;
            }
            if (!progressShown_) {
                progressBar_->setValue(0);
                progressBar_->show();
                progressShown_ = true;
            }
            // The text reaches the label with a percentage, not from SetProgressText, so that it
            // does not stand there alone before the bar is shown.
            progressLabel_->setText(progressText_);
            progressBar_->setValue(percent);
        },
        Qt::QueuedConnection);
}

// Called on the job's thread; the member is written on the window's thread. As both go through the
// same queue, percentages reported after a step's name are shown with that name.
void EditorWindow::SetProgressText(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { progressText_ = text; }, Qt::QueuedConnection);
}

// Runs work on a thread and then, on the window's thread, the function it returned. work may use
// clip_ and wave_, since the busy window leaves them alone, but no widgets; what concerns widgets
// goes into the returned function. An empty one is allowed and means there is nothing left to do.
void EditorWindow::StartJob(const QString& title, std::function<Finish()> work) {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier one is
    // joined first.
    if (job_.joinable()) job_.join();
    SetBusy(true); // before the thread starts: the busy state always wins
    wave_.cancel = false;
    // No real percentage equals -1, so a first report of 0 passes the comparison in
    // ReportProgress.
    lastPercent_ = -1;
    progressArmed_ = false;
    progressShown_ = false;
    progressText_ = title;
    wave_.progress = [this](uint32_t total, uint32_t done) { ReportProgress(total, done); };
    if (jobObserver_) jobObserver_(true);
    job_ = std::thread([this, work = std::move(work)] {
        Finish finish;
        // An exception leaving a thread's function would end the program. Too little memory shows
        // as bad_alloc, or as length_error when a vector is asked for more than it can ever hold;
        // both become the same message.
        try {
            finish = work();
        } catch (const std::bad_alloc&) {
            finish = MemoryShortFinish();
        } catch (const std::length_error&) {
            finish = MemoryShortFinish();
        }
        QMetaObject::invokeMethod(
            this,
            [this, finish] {
                // The window leaves the busy state before finish runs. A finish that saves relies
                // on this: FileStep then sees an idle window and sets and clears busy itself.
                OnJobDone();
                if (finish) finish();
                if (jobObserver_) jobObserver_(false);
            },
            Qt::QueuedConnection);
    });
}

void EditorWindow::OnJobDone() {
    // The thread posts this call as its last act, so the join waits a moment at most. It stands
    // before progress is cleared so that the thread cannot be calling the function while it is
    // replaced.
    if (job_.joinable()) job_.join();
    wave_.progress = nullptr;
    progressLabel_->clear();
    progressBar_->hide();
    progressArmed_ = false;
    progressShown_ = false;
    SetBusy(false);
}

EditorWindow::Finish EditorWindow::MemoryShortFinish() {
    // The job's steps replace the samples only once a step's result is made, so
    // the clip stands whole, possibly with some of the steps done: it counts as
    // changed so that nothing of it is lost unasked.
    return [this] {
        modified_ = true;
        ShowMemoryMessage();
    };
}

void EditorWindow::ShowMemoryMessage() { Warn(this, T("必要メモリ量が許容値を超えるため処理を中止しました")); }

// ---- commands

void EditorWindow::Run(int id) {
    // The test is needed because the play button and keyPressEvent reach this method without going
    // through the action. An id without an action passes and is left to the switch.
    QAction* action = Action(id);
    if (action && !action->isEnabled()) return;
    // Help stays offered while a job runs: it touches neither the clip nor the
    // job, so it works then too. Every other command waits for the job's end.
    if (busy_ && id != ID_HELP && id != ID_ABOUT) return;
    switch (id) {
    case ID_NEW_RECORDING: NewRecordingCommand(); break;
    case ID_OPEN: OpenFileCommand(); break;
    case ID_RELOAD: ReloadCommand(); break;
    case ID_SAVE: SaveCommand(); break;
    case ID_SAVE_AS: SaveAsCommand(); break;
    case ID_EXPORT_M4A: ExportM4aCommand(); break;
    case ID_SAMPLING: SamplingCommand(); break;
    case ID_EXIT: close(); break;
    case ID_CUT: CutOrCopy(true); break;
    case ID_COPY: CutOrCopy(false); break;
    case ID_PASTE: PasteCommand(false); break;
    case ID_MIX_PASTE: PasteCommand(true); break;
    case ID_INSERT_FILE:
    case ID_MIX_FILE: {
        const bool mix = id == ID_MIX_FILE;
        const std::string path = chooseFile_(
            true, mix ? T("ミキシングデータのファイルを開く") : T("挿入データのファイルを開く"), kWaveFilter, T("wav"));
        if (path.empty()) break;
        InsertOrMixFile(path, mix);
        // Whatever became of the file: the clip counts as changed.
        modified_ = true;
        break;
    }
    case ID_DELETE: DeleteOrCrop(false); break;
    case ID_CROP: DeleteOrCrop(true); break;
    case ID_NORMALIZE: NormalizeCommand(); break;
    case ID_FADE_IN: FadeCommand(true); break;
    case ID_FADE_OUT: FadeCommand(false); break;
    case ID_WIDEN:
    case ID_PSEUDO_STEREO:
    case ID_VOCAL_REMOVE:
    case ID_VOCAL_EXTRACT:
    case ID_REVERSE: SimpleProcess(id); break;
    case ID_PLAY:
        if (playing_)
            StopPlayback();
        else
            StartPlayback();
        positionSlider_->setFocus();
        break;
    case ID_BACK_TO_START:
        // playStart_ is where playback last began, or 0 once the selection has changed since.
        positionSlider_->setValue(playStart_);
        UpdateTimeDisplay();
        if (playing_) {
            player_->SetPaused(true);
            SeekPlayback();
            player_->SetPaused(false);
        }
        positionSlider_->setFocus();
        break;
    case ID_BACK_1S: PositionStep(-1); break;
    case ID_FORWARD_1S: PositionStep(1); break;
    case ID_JUMP: JumpToTime(); break;
    case ID_START_BACK_1S: MoveSelectionEdge(true, -1); break;
    case ID_POSITION_TO_START: PositionToEdge(true); break;
    case ID_POSITION_TO_END: PositionToEdge(false); break;
    case ID_END_FORWARD_1S: MoveSelectionEdge(false, 1); break;
    case ID_LOOP:
        // The member decides and the mark follows it, whatever Qt has toggled by itself.
        // OnSoundDone reads loop_ when the sound ends, so switching during playback takes effect
        // in that round.
        loop_ = !loop_;
        Action(ID_LOOP)->setChecked(loop_);
        UpdateTimeDisplay();
        positionSlider_->setFocus();
        break;
    case ID_APPLY_SETTINGS: ApplySettingsCommand(); break;
    case ID_HELP: openUrl_(QUrl(QString::fromUtf8(kHelpAddress))); break;
    case ID_ABOUT: AboutCommand(); break;
    default: SettingsCommand(id); break;
    }
    // Covers commands that changed the clip or playback directly. After a command that started a
    // job it returns at once, and the job's end does the refresh.
    UpdateControls();
}

void EditorWindow::SettingsCommand(int id) {
    // Gives the place of the chosen id in a group, or -1 when it belongs to another one. An id in
    // no group, other than the reset, passes through this method without effect.
    auto indexIn = [id](const int* ids, int count) {
        for (int i = 0; i < count; ++i)
            if (ids[i] == id) return i;
        return -1;
    };
    // The toolkit has already toggled the chosen item's mark: the group shows its
    // current entry again first, so that a cancelled dialog leaves it as it was
    // and a chosen entry moves the mark below.
    const std::pair<const int*, int> groups[] = {{kVolumeIds, 6},    {kSpeedIds, 6},    {kPitchIds, 6},
                                                 {kEqualizerIds, 8}, {kEffectorIds, 6}, {kFilterIds, 6}};
    for (const auto& [ids, count] : groups)
        if (indexIn(ids, count) >= 0) CheckGroup(ids, count, groupChecks_[ids]);
    int i;
    if (id == ID_RESET_SETTINGS) {
        // Settings and marks are put back together, so that the menus show what the settings hold.
        // A running playback hears the change at once.
        settings_ = PlaybackSettings{};
        CheckGroup(kVolumeIds, 6, 2);
        CheckGroup(kSpeedIds, 6, 2);
        CheckGroup(kPitchIds, 6, 2);
        CheckGroup(kEqualizerIds, 8, 0);
        CheckGroup(kEffectorIds, 6, 0);
        CheckGroup(kFilterIds, 6, 0);
        PushSettingsToPlayer();
    } else if ((i = indexIn(kVolumeIds, 6)) >= 0) {
        if (i == 5) {
            // The volume is kept as a factor and shown in percent: 1.25 appears as 125, and an
            // entered 125 is stored as 1.25.
            QString text = QString::number(settings_.volume * 100, 'f', 0);
            if (!AskValue(this, T("カスタム音量の指定"), T("%"), text, [](const QString& t) {
                    double v = 0;
                    return ParseNumber(t, v) && v >= 0 && v <= 1000 ? QString()
                                                                    : T("0から1000までの整数を入力して下さい");
                }))
                return;
            double v = 0;
            ParseNumber(text, v);
            settings_.volume = v / 100;
        } else {
            SetVolumePreset(settings_, i);
        }
        CheckGroup(kVolumeIds, 6, i);
        PushSettingsToPlayer();
    } else if ((i = indexIn(kSpeedIds, 6)) >= 0) {
        // For a preset the comma expression sets it and yields false, so the method goes on. For
        // the custom entry a dialog that was not accepted returns here, leaving the old mark and
        // settings. The equalizer, effector and filter branches use the same form.
        if (i == 5 ? !CustomSpeedDialog(this, settings_) : (SetSpeedPreset(settings_, i), false)) return;
        CheckGroup(kSpeedIds, 6, i);
        PushSettingsToPlayer();
    } else if ((i = indexIn(kPitchIds, 6)) >= 0) {
        if (i == 5) {
            // A cent is a hundredth of a semitone, so the limits of 1200 either way reach one
            // octave down and up.
            QString text = QString::number(PitchToCents(settings_.pitch), 'f', 0);
            if (!AskValue(this, T("カスタムピッチの指定"), T("セント"), text, [](const QString& t) {
                    double v = 0;
                    return ParseNumber(t, v) && v >= -1200 && v <= 1200 ? QString()
                                                                        : T("-1200から1200までの数値を入力して下さい");
                }))
                return;
            double cents = 0;
            ParseNumber(text, cents);
            settings_.pitch = CentsToPitch(cents);
        } else {
            SetPitchPreset(settings_, i);
        }
        CheckGroup(kPitchIds, 6, i);
        PushSettingsToPlayer();
    } else if ((i = indexIn(kEqualizerIds, 8)) >= 0) {
        if (i == 7 ? !CustomEqualizerDialog(this, settings_) : (SetEqualizerPreset(settings_, i), false)) return;
        CheckGroup(kEqualizerIds, 8, i);
        // Only the custom entry asks the player for a rebuild; a preset goes over as settings
        // alone. The two groups below do the same.
        PushSettingsToPlayer(i == 7 ? Player::REBUILD_EQUALIZER : Player::REBUILD_NONE);
    } else if ((i = indexIn(kEffectorIds, 6)) >= 0) {
        if (i == 5 ? !CustomEffectDialog(this, settings_) : (SetEffectorPreset(settings_, i), false)) return;
        CheckGroup(kEffectorIds, 6, i);
        PushSettingsToPlayer(i == 5 ? Player::REBUILD_EFFECTOR : Player::REBUILD_NONE);
    } else if ((i = indexIn(kFilterIds, 6)) >= 0) {
        if (i == 5 ? !CustomFilterDialog(this, settings_) : (SetFilterPreset(settings_, i), false)) return;
        CheckGroup(kFilterIds, 6, i);
        PushSettingsToPlayer(i == 5 ? Player::REBUILD_FILTERS : Player::REBUILD_NONE);
    }
}

bool EditorWindow::LoadWaveFile(const std::string& path) {
    // The file is read into a separate clip that replaces clip_ only after success, so a failed
    // load leaves the clip, its path and its changed mark as they were.
    Clip loaded;
    const LoadResult r = LoadWave(path, loaded);
    if (r == LoadResult::Unreadable) {
        Warn(this, T("指定されたファイルは読み込めませんでした"));
        return false;
    }
    if (r == LoadResult::TooLarge) {
        // The clip in memory stays: nothing was dropped for the file.
        ShowMemoryMessage();
        return false;
    }
    clip_ = std::move(loaded);
    // Kept so that a recording or paste begun without a clip has a format to use.
    format_ = clip_.format;
    path_ = path;
    // A file read in part counts as changed, so the user is asked before the clip is dropped,
    // since it no longer matches what the file claims to hold.
    modified_ = r == LoadResult::Short;
    ResetSelection();
    SetTitleFromPath();
    if (r == LoadResult::Short)
        Warn(this, T("ファイルのデータがヘッダの示す長さより短いため、読み込めた部分のみを開きました"));
    UpdateControls();
    return true;
}

// Runs a file operation on the window's own thread in the busy state and passes on its result.
// Steps can nest, as when opening asks to save first: the inner one then runs as it is, because
// its SetBusy(false) would release the controls while the outer step is still at work.
bool EditorWindow::FileStep(const std::function<bool()>& step) {
    if (busy_) return step();
    SetBusy(true);
    const bool done = step();
    SetBusy(false);
    return done;
}

void EditorWindow::OpenFileCommand() {
    const std::string path = chooseFile_(true, T("ファイルを開く"), kWaveFilter, T("wav"));
    if (path.empty()) return;
    // The file is chosen before the question about saving, so cancelling the choice asks nothing.
    // If the save is cancelled or fails, the && keeps the new file from being loaded over the
    // clip.
    FileStep([this, &path] { return AskSaveChanges() && LoadWaveFile(path); });
}

void EditorWindow::ReloadCommand() {
    const std::string path = path_;
    FileStep([this, &path] { return LoadWaveFile(path); });
}

bool EditorWindow::SaveCommand() {
    // The changed mark falls only after a successful write. The result tells AskSaveChanges
    // whether the clip may be given up.
    return FileStep([this] {
        if (!SaveWave(path_, clip_, sampling_.extensibleHeader)) {
            Warn(this, T("指定されたファイルは書き込めませんでした"));
            return false;
        }
        modified_ = false;
        return true;
    });
}

bool EditorWindow::SaveAsCommand() {
    const std::string path = chooseFile_(false, T("別ファイルに保存"), kWaveFilter, T("wav"));
    if (path.empty()) return false;
    return FileStep([this, &path] {
        if (!SaveWave(path, clip_, sampling_.extensibleHeader)) {
            Warn(this, T("指定されたファイルは書き込めませんでした"));
            return false;
        }
        // The other file is a copy: the clip keeps its own path (a later save
        // writes there again), but what it holds is saved.
        modified_ = false;
        return true;
    });
}

// True means the caller may go on to replace the clip or exit; false means the user backed out or
// a save did not succeed while there was a clip to lose. An unchanged clip passes without a
// question.
bool EditorWindow::AskSaveChanges() {
    if (!modified_) return true;
    const int choice = AskChoice(this, T("保存処理の選択"), T("現在のデータに対する保存処理を選択して下さい"),
                                 {T("上書き保存"), T("別ファイルに保存"), T("保存しない")}, saveChoice_);
    if (choice < 0) return false;
    // Offered as the preset choice the next time the question comes up.
    saveChoice_ = choice;
    // A save that was cancelled or failed keeps the program and the clip as they
    // are. An empty editor (changed by a sampling change) has nothing to keep: the
    // caller goes on once the save has shown its message.
    const bool keep = HasClip();
    if (choice == 0) return SaveCommand() || !keep;
    if (choice == 1) {
        if (!SaveAsCommand() && keep) return false;
        // After a successful save this is already so. It matters for an empty editor whose save
        // was cancelled or failed, which would otherwise go on counting as changed.
        modified_ = false;
    }
    return true;
}

void EditorWindow::CutOrCopy(bool cut) {
    // The selection and the header option are read here and captured by value, because the job
    // must not read the sliders from its thread.
    int32_t start, end;
    GetSelectionBytes(start, end);
    const bool extensible = sampling_.extensibleHeader;
    StartJob(cut ? T("切り取り") : T("コピー"), [this, cut, start, end, extensible]() -> Finish {
        auto image = std::make_shared<std::vector<uint8_t>>(MakeWavImage(clip_, start, end, extensible));
        // The clip without the selection is made here too, but it replaces the
        // clip only once the clipboard has taken the image.
        std::shared_ptr<std::vector<uint8_t>> rest;
        if (cut) {
            rest = std::make_shared<std::vector<uint8_t>>();
            rest->reserve(clip_.samples.size() - size_t(end - start));
            // Joins what lies before and after the selection: with 1000 bytes and 200 to 500
            // selected, 200 and 500 bytes remain, the 700 reserved above.
            rest->insert(rest->end(), clip_.samples.begin(), clip_.samples.begin() + start);
            rest->insert(rest->end(), clip_.samples.begin() + end, clip_.samples.end());
        }
        // The clipboard belongs to the window's thread, so it is filled here and not in the job.
        // The shared pointers let the stored function be copied without copying the audio.
        return [this, image, rest] {
            auto* mime = new QMimeData;
            mime->setData(kWaveMime,
                          QByteArray(reinterpret_cast<const char*>(image->data()), qsizetype(image->size())));
            // The clipboard takes ownership of mime, so it is not deleted here.
            QApplication::clipboard()->setMimeData(mime);
            if (!QApplication::clipboard()->mimeData() ||
                !QApplication::clipboard()->mimeData()->hasFormat(kWaveMime)) {
                Warn(this, T("クリップボードに書き込めませんでした"));
                return;
            }
            // rest exists only for a cut; a copy leaves the clip, its selection and the changed
            // mark alone.
            if (!rest) return;
            clip_.samples.swap(*rest);
            modified_ = true;
            ResetSelection();
        };
    });
}

void EditorWindow::DeleteOrCrop(bool crop) {
    int32_t start, end;
    GetSelectionBytes(start, end);
    StartJob(crop ? T("全体化") : T("削除"), [this, crop, start, end]() -> Finish {
        if (crop)
            CropRange(clip_, start, end);
        else
            DeleteRange(clip_, start, end);
        // The clip has a new length by now, so the sliders and edits are reset, which has to
        // happen on the window's thread.
        return [this] {
            modified_ = true;
            ResetSelection();
        };
    });
}

void EditorWindow::PasteCommand(bool mix) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kWaveMime)) return;
    bool saveAfter = false;
    if (!HasClip()) {
        // A paste into an empty editor makes a new file: it is named first and written after.
        const std::string path = chooseFile_(false, T("新規データファイルの指定"), kWaveFilter, T("wav"));
        if (path.empty()) return;
        path_ = path;
        clip_ = Clip{};
        // The new clip is empty but has the format kept from the last clip or sampling choice, so
        // the pasted sound is converted to that format below.
        clip_.format = format_;
        modified_ = false;
        SetTitleFromPath();
        saveAfter = true;
    }
    // The clipboard's image is read only now: a new file is named first, as
    // before any paste, whether or not the image is then taken.
    mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kWaveMime)) return;
    const QByteArray bytes = mime->data(kWaveMime);
    auto source = std::make_shared<Clip>();
    if (!ReadWavImage(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), *source)) return;
    int32_t start, end;
    GetSelectionBytes(start, end);
    const int64_t estimate = EstimateConvertedBytes(int64_t(source->samples.size()), source->format, clip_.format);
    // Refused before any conversion. A mix reaches from the selection's start over the length of
    // the added sound, while an insertion lengthens the whole clip. The sum is taken in 64 bits,
    // so it cannot wrap around before the comparison.
    if ((mix ? start : clip_.Length()) + estimate >= kClipLimit) {
        ShowMemoryMessage();
        return;
    }
    const QString title = mix ? T("ミキシング貼り付け") : T("貼り付け");
    // A mix lies over the clip from the start of the selection; an insertion goes in after its
    // end, so the selected part is kept.
    const int32_t at = mix ? start : end;
    StartJob(title, [this, source, mix, at, title, saveAfter]() -> Finish {
        const ClipFormat target = clip_.format;
        // The source is converted to the clip's format before the clip is touched, so a failure or
        // cancellation here leaves the samples unchanged. A step's name is shown in brackets after
        // the title; a null step shows the title alone.
        const bool ok = AdaptFormat(wave_, *source, target, sampling_, [this, title](const char16_t* step) {
            SetProgressText(step ? title + " (" + QString::fromUtf16(step) + ")" : title);
        });
        if (!ok) return nullptr;
        if (mix)
            MixAt(clip_, at, source->samples);
        else
            InsertAt(clip_, at, source->samples);
        return [this, saveAfter] {
            modified_ = true;
            ResetSelection();
            // A new file gets its first contents here. If the write fails, the clip stays marked
            // as changed.
            if (saveAfter && SaveCommand()) modified_ = false;
        };
    });
}

void EditorWindow::InsertOrMixFile(const std::string& path, bool mix) {
    // Only the header is read here, for the refusals; the samples are read by
    // the job, so that a large file never holds the window.
    ClipFormat format;
    int64_t dataBytes = 0;
    {
        CWave header;
        if (header.Open(path, WAVEMODE_READ_FILE) != 0) {
            Warn(this, T("指定されたファイルは読み込めませんでした"));
            return;
        }
        format = {header.channels, int(header.sampleRate), header.bitsPerSample};
        dataBytes = header.dataLength;
        header.Close();
    }
    if (dataBytes >= kClipLimit) {
        ShowMemoryMessage();
        return;
    }
    int32_t start, end;
    GetSelectionBytes(start, end);
    const int64_t estimate = EstimateConvertedBytes(dataBytes, format, clip_.format);
    // The same limit as in PasteCommand, here worked out from the length in the file's header.
    if ((mix ? start : clip_.Length()) + estimate >= kClipLimit) {
        ShowMemoryMessage();
        return;
    }
    const QString title = mix ? T("ファイルのミキシング") : T("ファイルの挿入");
    const int32_t at = mix ? start : end;
    StartJob(title, [this, path, mix, at, title]() -> Finish {
        Clip source;
        const LoadResult r = LoadWave(path, source);
        if (r == LoadResult::Unreadable || r == LoadResult::TooLarge) return nullptr;
        if (!AdaptFormat(wave_, source, clip_.format, sampling_, [this, title](const char16_t* step) {
                SetProgressText(step ? title + " (" + QString::fromUtf16(step) + ")" : title);
            }))
            return nullptr;
        if (mix)
            MixAt(clip_, at, source.samples);
        else
            InsertAt(clip_, at, source.samples);
        return [this] {
            modified_ = true;
            ResetSelection();
        };
    });
}

void EditorWindow::SamplingCommand() {
    // The dialog works on a copy of the format; cancelling returns with the clip and format_ as
    // they were.
    ClipFormat target = HasClip() ? clip_.format : format_;
    if (!SamplingDialog(this, target, sampling_)) return;
    // Without a clip the job only sets the format of the next recording or paste,
    // and marks the editor changed as any sampling change does.
    const bool clip = HasClip();
    StartJob(T("サンプリング設定"), [this, target, clip]() -> Finish {
        const EditResult r = !clip ? EditResult::Ok
                                   : ChangeSampling(wave_, clip_, target, sampling_, [this](const char16_t* step) {
                                         SetProgressText(step ? T("サンプリング設定 (") + QString::fromUtf16(step) + ")"
                                                              : T("サンプリング設定"));
                                     });
        return [this, r, target] {
            modified_ = true;
            // Refused before the samples change size: the selection still fits them.
            if (r == EditResult::TooLarge) {
                ShowMemoryMessage();
                return;
            }
            // Taken over only after success, so that a later recording or paste does not use a
            // format the change did not reach.
            if (r == EditResult::Ok) format_ = target;
            ResetSelection();
        };
    });
}

void EditorWindow::NormalizeCommand() {
    int32_t start, end;
    GetSelectionBytes(start, end);
    // Measured before the dialog opens, because the dialog takes the peak as an input.
    const int peak = MeasurePeak(clip_, start, end);
    // The dialog edits a copy that is stored only when accepted, so cancelling keeps the earlier
    // targets. The independent option starts switched off each time, whatever was chosen before.
    NormalizeTargets targets = normalize_;
    targets.independent = false;
    if (!NormalizeDialog(this, clip_.format.channels == 2, peak, targets)) return;
    normalize_ = targets;
    StartJob(T("音量の正規化"), [this, start, end, targets]() -> Finish {
        const bool ok = Normalize(wave_, clip_, start, end, targets);
        // A failed step must not clear the mark left by earlier edits, hence the "or". The
        // selection is not reset, so a further process can follow on the same part.
        return [this, ok] { modified_ = modified_ || ok; };
    });
}

void EditorWindow::FadeCommand(bool fadeIn) {
    QString text = QString::number(fadeLevel_);
    if (!AskValue(this, fadeIn ? T("フェードイン開始時の音量指定") : T("フェードアウト終了時の音量指定"), T("%"), text,
                  [](const QString& t) {
                      int n = 0;
                      return ParseInteger(t, n) && n >= 0 && n <= 100 ? QString()
                                                                      : T("0から100までの整数を入力して下さい");
                  }))
        return;
    // One level serves fading in and out alike and is offered again in the next dialog.
    ParseInteger(text, fadeLevel_);
    int32_t start, end;
    GetSelectionBytes(start, end);
    const int level = fadeLevel_;
    StartJob(fadeIn ? T("フェードイン") : T("フェードアウト"), [this, start, end, level, fadeIn]() -> Finish {
        const bool ok = Fade(wave_, clip_, start, end, level, fadeIn);
        return [this, ok] { modified_ = modified_ || ok; };
    });
}

void EditorWindow::SimpleProcess(int id) {
    int32_t start, end;
    GetSelectionBytes(start, end);
    QString title;
    // Run sends five ids here; the one without a case of its own, the reversal, falls to the
    // default in this switch and in the one inside the job.
    switch (id) {
    case ID_WIDEN: title = T("ステレオ音場拡大"); break;
    case ID_PSEUDO_STEREO: title = T("擬似ステレオ化"); break;
    case ID_VOCAL_REMOVE: title = T("ボーカル除去"); break;
    case ID_VOCAL_EXTRACT: title = T("ボーカル抽出"); break;
    default: title = T("時間逆転"); break;
    }
    StartJob(title, [this, id, start, end]() -> Finish {
        bool ok = false;
        switch (id) {
        case ID_WIDEN: ok = WidenStereo(wave_, clip_, start, end); break;
        case ID_PSEUDO_STEREO: ok = PseudoStereo(wave_, clip_, start, end); break;
        case ID_VOCAL_REMOVE: ok = ProcessVocal(wave_, clip_, start, end, false); break;
        case ID_VOCAL_EXTRACT: ok = ProcessVocal(wave_, clip_, start, end, true); break;
        default: ok = Reverse(wave_, clip_, start, end); break;
        }
        return [this, ok] { modified_ = modified_ || ok; };
    });
}

void EditorWindow::ExportM4aCommand() {
    if (!M4aWriter::Available()) {
        Warn(this, T("このシステムにはAACエンコーダーがないため、この機能は利用できません"));
        return;
    }
    // Starting values for the dialog on each export; what is chosen there is not kept for the next
    // one.
    int rate = 48000, channels = 2, bitRate = 192000;
    if (!M4aDialog(this, rate, channels, bitRate)) return;
    const std::string path = chooseFile_(false, T("m4a形式で出力"), T("m4aファイル(*.m4a);;All files(*.*)"), T("m4a"));
    if (path.empty()) return;
    StartJob(T("m4a出力"), [this, path, rate, channels, bitRate]() -> Finish {
        const bool ok = ExportM4a(wave_, clip_, path, rate, channels, bitRate);
        // Tells a stopped export from a failed one, so that a user who cancelled is not shown an
        // error. An export leaves the changed mark alone, since the clip itself is not saved by
        // it.
        const bool stopped = wave_.Cancelled();
        return [this, ok, stopped] {
            // A writer that fails leaves no file (its temporary copy is removed), so the
            // user is told: a silent end would pass a missing or cut file for a saved one.
            if (!ok && !stopped) Warn(this, T("m4aファイルを書き込めませんでした"));
        };
    });
}

void EditorWindow::ApplySettingsCommand() {
    int32_t start, end;
    GetSelectionBytes(start, end);
    // The job works on its own copy of the settings, as settings_ is reset once the result is in.
    const PlaybackSettings settings = settings_;
    const uint32_t seed = std::random_device{}();
    StartJob(T("データに適用 (基本)"), [this, start, end, settings, seed]() -> Finish {
        const EditResult r = ApplySettings(wave_, clip_, start, end, settings, seed,
                                           [this](const char16_t* step) { SetProgressText(QString::fromUtf16(step)); });
        return [this, r] {
            if (r == EditResult::TooLarge) {
                ShowMemoryMessage();
                return;
            }
            if (r != EditResult::Ok) return;
            modified_ = true;
            ResetSelection();
            // The samples now contain the effect of the settings. Left in place, they would be
            // applied a second time on playback.
            SettingsCommand(ID_RESET_SETTINGS);
        };
    });
}

void EditorWindow::NewRecordingCommand() {
    if (HasClip() && !AskSaveChanges()) return;
    const std::string path = chooseFile_(false, T("新規録音ファイルの指定"), kWaveFilter, T("wav"));
    if (path.empty()) return;
    // A recording takes over the format of the open clip, else the one kept in format_.
    const ClipFormat format = HasClip() ? clip_.format : format_;
    // The dialog hides this window while the recording runs.
    RecordDialog dialog(this, path, format);
    dialog.SetBusyHook([this](bool on) { SetBusy(on); });
    const int result = dialog.exec();
    if (result == RecordDialog::kNothing) return;
    // The recorded file is loaded like any other, so the clip, its path and the selection follow
    // from it. This also happens when the size limit ended the recording, and the message comes
    // after.
    LoadWaveFile(path);
    if (result == RecordDialog::kLimit) Warn(this, T("許容限界サイズとなったため録音を終了しました"));
}

void EditorWindow::AboutCommand() { VersionDialog(this, windowIcon().pixmap(32, 32)); }

// True lets the window close. Playback stops before any question is asked and does not resume if
// the user decides to stay; stopRequested_ keeps a loop from starting again behind the message
// box.
bool EditorWindow::RequestExit() {
    stopRequested_ = true;
    player_->Stop();
    if (busy_) {
        if (!WarnOkCancel(this, T("実行中の処理を中止してアプリケーションを終了します\n\n現在のデータは破棄されます")))
            return false;
        // The job stops and is waited for: nothing is cut off half-written.
        wave_.cancel = true;
        // The job may have ended by itself while the question stood open, and OnJobDone has then
        // joined it already, hence the test.
        if (job_.joinable()) job_.join();
        return true;
    }
    return AskSaveChanges();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (RequestExit())
        event->accept();
    else
        event->ignore();
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !playing_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The state is checked again here, since playback or a job may have begun after the drag
    // entered the window. Of several dropped files only the first is used.
    if (urls.isEmpty() || busy_ || playing_) return;
    const std::string path = urls.front().toLocalFile().toStdString();
    event->acceptProposedAction();
    if (!HasClip()) {
        FileStep([this, &path] { return LoadWaveFile(path); });
        return;
    }
    const int choice = AskChoice(this, T("ドロップ処理の選択"), T("ドロップしたファイルに対する処理を選択して下さい"),
                                 {T("開く"), T("ファイルの挿入"), T("ファイルのミキシング")}, dropChoice_);
    if (choice < 0) return;
    dropChoice_ = choice;
    // Choices 1 and 2 insert or mix into the open clip, the latter being the mix; choice 0 opens
    // the file in its place, after the question about unsaved changes.
    if (choice == 1 || choice == 2) {
        InsertOrMixFile(path, choice == 2);
    } else {
        FileStep([this, &path] { return AskSaveChanges() && LoadWaveFile(path); });
    }
    UpdateControls();
}

} // namespace sondra
