#pragma once
// The editor's main window: the menus with their accelerators and enable rules,
// the panel (selection and position sliders, seconds edits, play button, time
// display, level meters, progress), the jobs that edit and process the clip on a
// worker thread, playback, the file commands and the question that protects
// unsaved changes.
#include <QMainWindow>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Sondravelin/audio/Player.h"
#include "Sondravelin/core/Clip.h"
#include "Sondravelin/ui/LevelMeters.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QUrl;

namespace sondra {

// Command ids of the menus.
enum Command : int {
    ID_NEW_RECORDING = 32785,
    ID_OPEN = 32773,
    ID_RELOAD = 32816,
    ID_SAVE = 32810,
    ID_SAVE_AS = 32774,
    ID_EXPORT_M4A = 33043,
    ID_SAMPLING = 33009,
    ID_EXIT = 105,
    ID_CUT = 33024,
    ID_COPY = 33025,
    ID_PASTE = 33026,
    ID_MIX_PASTE = 33028,
    ID_INSERT_FILE = 32788,
    ID_MIX_FILE = 32789,
    ID_DELETE = 32786,
    ID_CROP = 32787,
    ID_NORMALIZE = 32790,
    ID_WIDEN = 32814,
    ID_PSEUDO_STEREO = 32848,
    ID_VOCAL_REMOVE = 32853,
    ID_VOCAL_EXTRACT = 32852,
    ID_FADE_IN = 32811,
    ID_FADE_OUT = 32812,
    ID_REVERSE = 32840,
    ID_PLAY = 32953,
    ID_BACK_TO_START = 32955,
    ID_BACK_1S = 32962,
    ID_FORWARD_1S = 32963,
    ID_JUMP = 32958,
    ID_START_BACK_1S = 33014,
    ID_POSITION_TO_START = 32960,
    ID_POSITION_TO_END = 32961,
    ID_END_FORWARD_1S = 33015,
    ID_LOOP = 32954,
    ID_RESET_SETTINGS = 32897,
    ID_APPLY_SETTINGS = 32907,
    ID_HELP = 33041,
    ID_ABOUT = 104,
};

// Group ids, in menu order (the last of each is the custom entry).
extern const int kVolumeIds[6], kSpeedIds[6], kPitchIds[6], kEqualizerIds[8], kEffectorIds[6], kFilterIds[6];

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    // How the window asks for file names (tests answer without a file dialog).
    // kind: the dialog's title; empty result = cancelled.
    using FileChooser =
        std::function<std::string(bool open, const QString& title, const QString& filter, const QString& defaultExt)>;

    // `output` makes the playback's output devices (tests give a fake with a driven clock).
    explicit EditorWindow(Player::OutFactory output = platform::media::MakeServerAudioOut);
    ~EditorWindow() override;

    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // How the window opens the online help's address (tests look at it instead).
    using UrlOpener = std::function<void(const QUrl& url)>;
    void SetUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }
    // Loads a file (open, drop, recording, the command line).
    bool LoadWaveFile(const std::string& path);
    // The command-line file: loaded once the window is on the screen, so that a
    // message about it stands over the window.
    void LoadWhenShown(const std::string& path);
    // Runs a command as its menu item does (when it is enabled).
    void Run(int id);

    QAction* Action(int id) const;
    bool Busy() const { return busy_; }
    bool Playing() const { return playing_; }
    bool Modified() const { return modified_; }
    bool HasClip() const { return !path_.empty(); }
    const Clip& CurrentClip() const { return clip_; }
    const std::string& Path() const { return path_; }
    const PlaybackSettings& Settings() const { return settings_; }
    QSlider* StartSlider() const { return startSlider_; }
    QSlider* EndSlider() const { return endSlider_; }
    QSlider* PositionSlider() const { return positionSlider_; }
    QLineEdit* StartEdit() const { return startEdit_; }
    QLineEdit* EndEdit() const { return endEdit_; }
    QPushButton* StartApply() const { return startApply_; }
    QPushButton* EndApply() const { return endApply_; }
    QLabel* TimeLabel() const { return timeLabel_; }
    QPushButton* PlayButton() const { return playButton_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QLabel* ProgressLabel() const { return progressLabel_; }
    const LevelMeters* Meters() const { return meters_; }
    // The labels "L" and "R" under the meters.
    const QLabel* MeterLabel(int channel) const { return meterLabels_[channel]; }
    const LayoutScale& Scale() const { return layoutScale_; }
    // The playback, for tests that drive its fake output's clock.
    Player& Playback() { return *player_; }
    // Every job start and end, for tests that wait on them.
    void SetJobObserver(std::function<void(bool running)> observer) { jobObserver_ = std::move(observer); }

    // The progress display's rule: shown from the second distinct percent of a job.
    void ReportProgress(uint32_t total, uint32_t done);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenus();
    void BuildPanel();
    // Measures the layout scale from the panel's font and places the meters,
    // their labels and the window's size by it.
    void ApplyLayoutScale();
    QAction* AddCommand(QMenu* menu, int id, const char* text, const QKeySequence& key = {});
    void CheckGroup(const int* ids, int count, int index);
    void UpdateControls();
    void UpdateSettingsMenu();
    void UpdatePasteMenu();
    void SetBusy(bool on);
    // Runs a load or a save on this thread in the busy state (or in the one it
    // runs inside); its result.
    bool FileStep(const std::function<bool()>& step);
    void SetTitleFromPath();
    void LoadStartFile();
    bool RequestExit();

    // panel
    double Duration() const { return clip_.Duration(); }
    void UpdateSelection(QSlider* which);
    void UpdateTimeDisplay();
    void ApplySeconds(QLineEdit* edit, QSlider* slider);
    void OnSliderAction(QSlider* slider, int action);
    void OnSliderReleased(QSlider* slider);
    void ResetSelection();
    void GetSelectionBytes(int32_t& start, int32_t& end) const;
    double SelectionSeconds() const;

    // playback
    bool StartPlayback();
    void StopPlayback();
    void SeekPlayback();
    void OnSoundDone();
    void OnPlaybackBlock(int32_t offset, const int levels[2]);
    void PushSettingsToPlayer(unsigned rebuild = Player::REBUILD_NONE);
    void PositionStep(double seconds);
    void JumpToTime();
    void MoveSelectionEdge(bool start, double deltaSeconds);
    void PositionToEdge(bool start);

    // jobs
    using Finish = std::function<void()>;
    void StartJob(const QString& title, std::function<Finish()> work);
    void OnJobDone();
    void SetProgressText(const QString& text);
    void ShowMemoryMessage();
    // What a job that ran out of memory leaves to do on the user-interface thread.
    Finish MemoryShortFinish();

    // commands
    void OpenFileCommand();
    void ReloadCommand();
    bool SaveCommand();
    bool SaveAsCommand();
    bool AskSaveChanges();
    void CutOrCopy(bool cut);
    void PasteCommand(bool mix);
    void InsertOrMixFile(const std::string& path, bool mix);
    void DeleteOrCrop(bool crop);
    void SamplingCommand();
    void NormalizeCommand();
    void FadeCommand(bool fadeIn);
    void SimpleProcess(int id);
    void ExportM4aCommand();
    void ApplySettingsCommand();
    void NewRecordingCommand();
    void SettingsCommand(int id);
    void AboutCommand();

    FileChooser chooseFile_;
    UrlOpener openUrl_;
    QString dialogFolder_; // where the last file dialog chose a file
    std::map<int, QAction*> actions_;
    std::map<const int*, int> groupChecks_; // the checked entry of each settings group
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* processMenu_ = nullptr;
    QMenu* operationMenu_ = nullptr;
    QMenu* settingsMenu_ = nullptr;

    QSlider* startSlider_ = nullptr;
    QSlider* endSlider_ = nullptr;
    QSlider* positionSlider_ = nullptr;
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* endEdit_ = nullptr;
    QPushButton* startApply_ = nullptr;
    QPushButton* endApply_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    LevelMeters* meters_ = nullptr;
    QLabel* meterLabels_[2] = {nullptr, nullptr};
    LayoutScale layoutScale_;

    // the clip (touched by a job's thread only while busy)
    Clip clip_;
    std::string path_;
    bool modified_ = false;
    ClipFormat format_; // the format of the next recording or paste without a clip
    SamplingOptions sampling_;
    PlaybackSettings settings_;

    bool busy_ = false;
    std::thread job_;
    CWave wave_; // the jobs' processing object
    std::atomic<int> lastPercent_{-1};
    bool progressArmed_ = false;
    bool progressShown_ = false;
    QString progressText_; // shown with the bar
    std::function<void(bool)> jobObserver_;

    std::unique_ptr<Player> player_;
    bool playing_ = false;
    bool stopRequested_ = false;
    bool loop_ = false;
    bool dragging_ = false;
    int playStart_ = 0;
    int32_t playLength_ = 0;
    std::atomic<int> playbackGeneration_{0};

    int fadeLevel_ = 0;
    NormalizeTargets normalize_;
    int saveChoice_ = 0;
    int dropChoice_ = 0;
    double lastJump_ = 0;
    std::string startPath_; // the command-line file until the window is on the screen
};

} // namespace sondra
