// The editor's window offscreen, driven through synthetic input: open, select,
// cut and paste, process, save, the enable rules and the question that protects
// unsaved changes. Modal dialogs are answered by handlers that act on them as a
// user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "ClipFixtures.h"
#include "Sondravelin/audio/M4aWriter.h"
#include "Sondravelin/ui/EditorWindow.h"
#include "Sondravelin/ui/LevelMeters.h"
#include "Sondravelin/ui/RecordDialog.h"
#include "platform/ui/QtTranslations.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using namespace sondra;

namespace {

// Answers the modal dialogs that open, in order, each with its handler.
class ModalAnswers {
public:
    ModalAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A dialog made later may reuse the address of one that has gone.
            if (!modal) last_ = nullptr;
            // Only a dialog that is on the screen takes clicks.
            if (!modal || modal == last_ || handlers_.empty() || !modal->isVisible()) return;
            last_ = modal;
            QObject::connect(modal, &QObject::destroyed, &timer_, [this] { last_ = nullptr; });
            auto handler = std::move(handlers_.front());
            handlers_.pop_front();
            ++answered_;
            // Run outside the timer's own call: a handler may open a nested modal
            // (a refusal message) that the timer must be free to answer.
            QMetaObject::invokeMethod(
                &timer_, [handler = std::move(handler), modal] { handler(modal); }, Qt::QueuedConnection);
        });
        timer_.start(5);
    }
    void Push(std::function<void(QWidget*)> handler) { handlers_.push_back(std::move(handler)); }
    int Answered() const { return answered_; }
    size_t Pending() const { return handlers_.size(); }

private:
    QTimer timer_;
    std::deque<std::function<void(QWidget*)>> handlers_;
    QWidget* last_ = nullptr;
    int answered_ = 0;
};

// A click on the radio button or push button whose text is `text`.
void ClickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) {
            // A radio button takes clicks on its mark and text, not on the rest of its row.
            if (qobject_cast<QRadioButton*>(b))
                QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
            else
                uitest::Click(b);
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

void ClickOk(QWidget* dialog) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == "OK") {
            uitest::Click(b);
            return;
        }
    ADD_FAILURE() << "no OK button";
}

std::vector<QString> MessagesShown;
void AcceptMessage(QWidget* box) {
    if (auto* m = qobject_cast<QMessageBox*>(box)) MessagesShown.push_back(m->text());
    ClickOk(box);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::clipboard()->clear();
        MessagesShown.clear();
        window_ = std::make_unique<EditorWindow>([rig = rig_] { return rig->Make(); });
        window_->SetFileChooser([this](bool, const QString& title, const QString&, const QString&) {
            titles_.push_back(title);
            if (paths_.empty()) return std::string();
            std::string p = paths_.front();
            paths_.pop_front();
            return p;
        });
        window_->SetJobObserver([this](bool running) {
            if (!running) loop_.quit();
        });
        window_->show();
        uitest::Activate(window_.get());
    }
    void TearDown() override {
        // Nothing to save at the end of a test.
        answers_.Push([](QWidget* d) { ClickButton(d, QString::fromUtf8("保存しない")), ClickOk(d); });
        window_.reset();
    }
    // A key as the user types it into the window (made active again after a dialog).
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        uitest::Activate(window_.get());
        uitest::KeyToFocus(window_.get(), key, mods);
    }
    // Runs the command and waits for its job to end.
    void RunJob(int id) {
        window_->Run(id);
        if (window_->Busy()) loop_.exec();
    }
    void WaitJob() {
        if (window_->Busy()) loop_.exec();
    }
    // Runs atStart as each following job starts (the window is busy then).
    void AtJobStart(std::function<void()> atStart) {
        window_->SetJobObserver([this, atStart = std::move(atStart)](bool running) {
            if (running)
                atStart();
            else
                loop_.quit();
        });
    }
    // Plays on the fake output's clock, then lets the window take what the playback reported.
    void PlayFor(int ms) {
        for (int t = 0; t < ms; t += 10) {
            rig_->Advance(10);
            window_->Playback().Settle();
        }
        QCoreApplication::processEvents();
    }
    void PlayUntilStopped() {
        for (int t = 0; t < 60000 && window_->Playing(); t += 10) PlayFor(10);
        ASSERT_FALSE(window_->Playing());
    }
    std::string WriteClip(const std::string& name, const Clip& clip) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(SaveWave(path, clip, false));
        return path;
    }

    testsupport::TempFolder dir_{"sondra_ui_"};
    std::shared_ptr<platform::media::FakeAudioRig> rig_ = std::make_shared<platform::media::FakeAudioRig>();
    std::unique_ptr<EditorWindow> window_;
    std::deque<std::string> paths_;
    std::vector<QString> titles_;
    QEventLoop loop_;
    ModalAnswers answers_;
};

bool M4aWriterAvailable() { return M4aWriter::Available(); }

Clip Ramp(int channels, int frames) {
    return sondratest::MakeClip16(channels, 8000, frames, [](int i, int c) { return i * 2 + c; });
}

TEST_F(Window, EmptyEditorOffersOnlyRecordingOpenAndSampling) {
    EXPECT_EQ(window_->windowTitle(), "Sondravelin");
    for (int id : {ID_NEW_RECORDING, ID_OPEN, ID_SAMPLING, ID_ABOUT})
        EXPECT_TRUE(window_->Action(id)->isEnabled()) << id;
    // The File menu's exit too: the window's close box is the way out of an empty editor.
    for (int id : std::initializer_list<int>{ID_SAVE, ID_RELOAD, ID_EXIT, ID_CUT, ID_COPY, ID_PASTE, ID_DELETE,
                                             ID_PLAY, ID_REVERSE, kVolumeIds[0], kFilterIds[5], ID_RESET_SETTINGS,
                                             ID_APPLY_SETTINGS})
        EXPECT_FALSE(window_->Action(id)->isEnabled()) << id;
    EXPECT_EQ(window_->StartEdit()->text(), "0");
    EXPECT_EQ(window_->EndEdit()->text(), "0");
    EXPECT_FALSE(window_->StartSlider()->isEnabled());
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    // Ctrl+O asks for a file; cancelling it changes nothing.
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], QString::fromUtf8("ファイルを開く"));
    EXPECT_FALSE(window_->HasClip());
}

TEST_F(Window, OpenSelectCutPasteProcessSave) {
    const Clip ramp = Ramp(2, 8000); // one second
    const std::string path = WriteClip("ramp.wav", ramp);
    ASSERT_TRUE(window_->LoadWaveFile(path));
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("ramp.wav - Sondravelin"));
    EXPECT_EQ(window_->EndEdit()->text(), "1.00");
    EXPECT_TRUE(window_->Action(ID_VOCAL_REMOVE)->isEnabled());

    // Select 0.25 .. 0.75 s through the seconds edits and their apply buttons.
    window_->StartEdit()->setFocus();
    window_->StartEdit()->selectAll();
    QTest::keyClicks(window_->StartEdit(), "0.2501");
    // Delete typed in the edit edits the text, it never deletes the selection.
    QTest::keyClick(window_->StartEdit(), Qt::Key_Delete);
    EXPECT_EQ(window_->CurrentClip().Length(), ramp.Length());
    auto apply = window_->findChildren<QPushButton*>();
    std::vector<QPushButton*> applyButtons;
    for (QPushButton* b : apply)
        if (b->text() == QString::fromUtf8("適用")) applyButtons.push_back(b);
    ASSERT_EQ(applyButtons.size(), 2u);
    uitest::Click(applyButtons[0]);
    window_->EndEdit()->setFocus();
    window_->EndEdit()->selectAll();
    QTest::keyClicks(window_->EndEdit(), "0.7501");
    uitest::Click(applyButtons[1]);
    EXPECT_EQ(window_->StartEdit()->text(), "0.25");
    EXPECT_EQ(window_->EndEdit()->text(), "0.75");
    EXPECT_EQ(window_->TimeLabel()->text(), "0.00/0.50");

    // Cut with Ctrl+X from the slider: half the clip goes to the clipboard.
    window_->PositionSlider()->setFocus();
    Key(Qt::Key_X, Qt::ControlModifier);
    WaitJob();
    EXPECT_EQ(window_->CurrentClip().Length(), ramp.Length() / 2);
    EXPECT_TRUE(window_->Modified());
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat("audio/wav"));
    EXPECT_EQ(mime->data("audio/wav").size(), 44 + ramp.Length() / 2);
    // The selection is the whole clip again; paste inserts at its end.
    EXPECT_EQ(window_->EndEdit()->text(), "0.50");
    Key(Qt::Key_V, Qt::ControlModifier);
    WaitJob();
    ASSERT_EQ(window_->CurrentClip().Length(), ramp.Length());
    // 0 .. 0.25 s, 0.75 .. 1 s, then the cut part.
    EXPECT_EQ(sondratest::At16(window_->CurrentClip().samples, 2 * 2000),
              ramp.samples[2 * 2 * 6000] | ramp.samples[2 * 2 * 6000 + 1] << 8);
    EXPECT_EQ(sondratest::At16(window_->CurrentClip().samples, 2 * 4000), 2 * 2000);
    // A paste into a clip that has a file never writes that file by itself.
    Clip onDisk;
    ASSERT_EQ(LoadWave(path, onDisk), LoadResult::Ok);
    EXPECT_EQ(onDisk.samples, ramp.samples);

    // Process: reverse the whole clip.
    const auto before = window_->CurrentClip().samples;
    RunJob(ID_REVERSE);
    EXPECT_EQ(sondratest::At16(window_->CurrentClip().samples, 0), sondratest::At16(before, before.size() / 2 - 2));

    // Save with Ctrl+S: the file holds the edited clip and the clip is clean.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window_->Modified());
    ASSERT_EQ(LoadWave(path, onDisk), LoadResult::Ok);
    EXPECT_EQ(onDisk.samples, window_->CurrentClip().samples);
}

TEST_F(Window, MonoClipOffersNoStereoCommands) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("mono.wav", Ramp(1, 800))));
    for (int id : {ID_WIDEN, ID_PSEUDO_STEREO, ID_VOCAL_REMOVE, ID_VOCAL_EXTRACT})
        EXPECT_FALSE(window_->Action(id)->isEnabled()) << id;
    EXPECT_TRUE(window_->Action(ID_REVERSE)->isEnabled());
}

TEST_F(Window, UnreadableFileKeepsTheClip) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("good.wav", Ramp(2, 800))));
    const std::string bad = dir_.File("bad.wav");
    { std::ofstream(bad) << "RIFF...."; }
    answers_.Push(AcceptMessage);
    EXPECT_FALSE(window_->LoadWaveFile(bad));
    ASSERT_EQ(MessagesShown.size(), 1u);
    EXPECT_EQ(MessagesShown[0], QString::fromUtf8("指定されたファイルは読み込めませんでした"));
    EXPECT_EQ(window_->CurrentClip().Length(), 800 * 4);
}

// Loads and saves run on this thread in the busy state: the commands are greyed
// and the wait cursor shows until they are done, while a box they bring up shows
// the arrow. Each row ends in the step's own failure message, seen from inside.
TEST_F(Window, LoadsAndSavesRunBusyWithTheArrowOverTheirMessages) {
    const std::string bad = dir_.File("bad.wav");
    { std::ofstream(bad) << "RIFF...."; }
    struct Row {
        const char* name;
        int id;
        std::function<void(const std::string& clipPath)> prepare;
        const char* message;
    };
    const Row rows[] = {
        {"open", ID_OPEN, [&](const std::string&) { paths_.push_back(bad); }, "指定されたファイルは読み込めませんでした"},
        {"reload", ID_RELOAD, [](const std::string& clip) { std::ofstream(clip) << "RIFF...."; },
         "指定されたファイルは読み込めませんでした"},
        {"save", ID_SAVE, [](const std::string& clip) { std::filesystem::remove_all(std::filesystem::path(clip).parent_path()); },
         "指定されたファイルは書き込めませんでした"},
        {"save as", ID_SAVE_AS, [&](const std::string&) { paths_.push_back(dir_.File("none/copy.wav")); },
         "指定されたファイルは書き込めませんでした"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessagesShown.clear();
        std::filesystem::create_directories(dir_.File(r.name));
        const std::string clip = WriteClip(std::string(r.name) + "/clip.wav", Ramp(2, 800));
        ASSERT_TRUE(window_->LoadWaveFile(clip));
        r.prepare(clip);
        bool busy = false, openGreyed = false, arrow = false;
        answers_.Push([&](QWidget* d) {
            busy = window_->Busy();
            openGreyed = !window_->Action(ID_OPEN)->isEnabled();
            arrow = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
            AcceptMessage(d);
        });
        window_->Run(r.id);
        ASSERT_EQ(MessagesShown.size(), 1u);
        EXPECT_EQ(MessagesShown[0], QString::fromUtf8(r.message));
        EXPECT_TRUE(busy);
        EXPECT_TRUE(openGreyed);
        EXPECT_TRUE(arrow);
        EXPECT_FALSE(window_->Busy());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window_->Action(ID_OPEN)->isEnabled());
    }
}

TEST_F(Window, SaveQuestionAtExitKeepsTheProgramWhenTheSaveIsCancelled) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("a.wav", Ramp(2, 800))));
    window_->StartSlider()->setFocus();
    RunJob(ID_REVERSE);
    ASSERT_TRUE(window_->Modified());
    // "別ファイルに保存", then the file dialog is cancelled: the window stays open.
    answers_.Push([](QWidget* d) {
        ClickButton(d, QString::fromUtf8("別ファイルに保存"));
        ClickOk(d);
    });
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->Modified());
    // Saved to another file B: the title still names A, and A is still unsaved.
    paths_.push_back(dir_.File("b.wav"));
    answers_.Push([](QWidget* d) {
        ClickButton(d, QString::fromUtf8("別ファイルに保存"));
        ClickOk(d);
    });
    EXPECT_TRUE(window_->close());
    EXPECT_TRUE(std::filesystem::exists(dir_.File("b.wav")));
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("a.wav - Sondravelin"));
}

// A sampling change in an empty editor sets the format of the next clip and marks
// the editor changed: opening a file then asks the save question first.
TEST_F(Window, SamplingChangeInAnEmptyEditorMarksItChanged) {
    answers_.Push([](QWidget* d) {
        d->findChildren<QComboBox*>().at(1)->setCurrentIndex(0); // mono
        ClickOk(d);
    });
    RunJob(ID_SAMPLING);
    EXPECT_FALSE(window_->HasClip());
    EXPECT_TRUE(window_->Modified());
    paths_.push_back(WriteClip("a.wav", Ramp(2, 800)));
    QString asked;
    answers_.Push([&](QWidget* d) {
        asked = d->windowTitle();
        ClickButton(d, QString::fromUtf8("保存しない"));
        ClickOk(d);
    });
    window_->Run(ID_OPEN);
    EXPECT_EQ(asked, QString::fromUtf8("保存処理の選択"));
    EXPECT_TRUE(window_->HasClip());
    EXPECT_FALSE(window_->Modified());
}

// An empty editor marked changed by a sampling change has no clip to lose: a save
// at exit that fails or is cancelled still lets the program close, and an open
// still reads the file.
TEST_F(Window, SaveQuestionWithoutAClipGoesOnWhenTheSaveFailsOrIsCancelled) {
    const std::string next = WriteClip("next.wav", Ramp(2, 800));
    struct Row {
        const char* choice;
        const char* message; // shown by the save, or nullptr
        int command;         // 0: the close box
    };
    const Row rows[] = {
        {"上書き保存", "指定されたファイルは書き込めませんでした", 0},
        {"別ファイルに保存", nullptr, 0},
        {"上書き保存", "指定されたファイルは書き込めませんでした", ID_OPEN},
        {"別ファイルに保存", nullptr, ID_OPEN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.choice) + (r.command ? " then open" : " then close"));
        SetUp(); // a fresh empty editor
        answers_.Push([](QWidget* d) {
            d->findChildren<QComboBox*>().at(1)->setCurrentIndex(0); // mono
            ClickOk(d);
        });
        RunJob(ID_SAMPLING);
        ASSERT_FALSE(window_->HasClip());
        ASSERT_TRUE(window_->Modified());
        // The open command's file, then the save-as dialog's cancel (no path left).
        if (r.command) paths_.push_back(next);
        answers_.Push([&r](QWidget* d) {
            ClickButton(d, QString::fromUtf8(r.choice));
            ClickOk(d);
        });
        if (r.message) answers_.Push(AcceptMessage);
        if (r.command) {
            window_->Run(r.command);
            EXPECT_TRUE(window_->HasClip());
            EXPECT_FALSE(window_->Modified());
        } else {
            EXPECT_TRUE(window_->close());
            EXPECT_FALSE(window_->isVisible());
        }
        EXPECT_EQ(answers_.Pending(), 0u);
        std::vector<QString> expected;
        if (r.message) expected.push_back(QString::fromUtf8(r.message));
        EXPECT_EQ(MessagesShown, expected);
    }
}

TEST_F(Window, PresetsAndTheResetCommand) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("p.wav", Ramp(2, 800))));
    EXPECT_FALSE(window_->Action(ID_RESET_SETTINGS)->isEnabled());
    Key(Qt::Key_2, Qt::AltModifier); // half a tone down
    EXPECT_TRUE(window_->Action(kPitchIds[1])->isChecked());
    EXPECT_FALSE(window_->Action(kPitchIds[2])->isChecked());
    EXPECT_TRUE(window_->Action(ID_RESET_SETTINGS)->isEnabled());
    EXPECT_TRUE(window_->Action(ID_APPLY_SETTINGS)->isEnabled());
    // The custom pitch dialog shows the preset as -100 cents; -600 gives 0.75.
    answers_.Push([](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>();
        EXPECT_EQ(edit->text(), "-100");
        edit->setText("-600");
        ClickOk(d);
    });
    window_->Run(kPitchIds[5]);
    EXPECT_DOUBLE_EQ(window_->Settings().pitch, 0.75);
    // A value out of range is refused and the dialog stays.
    answers_.Push([this](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>();
        edit->setText("5000");
        answers_.Push(AcceptMessage);
        ClickOk(d);
        EXPECT_TRUE(d->isVisible());
        ClickButton(d, QString::fromUtf8("キャンセル"));
    });
    window_->Run(kPitchIds[5]);
    EXPECT_DOUBLE_EQ(window_->Settings().pitch, 0.75);
    Key(Qt::Key_F4);
    EXPECT_DOUBLE_EQ(window_->Settings().pitch, 1.0);
    EXPECT_FALSE(window_->Action(ID_RESET_SETTINGS)->isEnabled());
}

// The toolkit toggles a checkable item before its command runs: whatever the
// custom dialog's outcome, each settings group shows exactly its current entry.
TEST_F(Window, ACancelledCustomDialogLeavesTheMarkOnTheCurrentEntry) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("g.wav", Ramp(2, 800))));
    struct Group {
        const char* name;
        const int* ids;
        int count;
        int current; // the entry after the reset
    };
    const Group groups[] = {{"volume", kVolumeIds, 6, 2},    {"speed", kSpeedIds, 6, 2},
                            {"pitch", kPitchIds, 6, 2},      {"equaliser", kEqualizerIds, 8, 0},
                            {"effector", kEffectorIds, 6, 0}, {"filter", kFilterIds, 6, 0}};
    auto checked = [this](const Group& g) {
        std::vector<int> marks;
        for (int i = 0; i < g.count; ++i)
            if (window_->Action(g.ids[i])->isChecked()) marks.push_back(i);
        return marks;
    };
    auto cancel = [](QWidget* d) { ClickButton(d, QString::fromUtf8("キャンセル")); };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        const int custom = g.count - 1;
        QAction* customItem = window_->Action(g.ids[custom]);
        // Cancelled while a preset is current: the preset keeps the mark.
        answers_.Push(cancel);
        customItem->trigger();
        EXPECT_EQ(checked(g), std::vector<int>{g.current});
        // OK with the values shown: the custom entry becomes current.
        answers_.Push(ClickOk);
        customItem->trigger();
        EXPECT_EQ(checked(g), std::vector<int>{custom});
        // Cancelled while the custom entry is current: it keeps the mark.
        answers_.Push(cancel);
        customItem->trigger();
        EXPECT_EQ(checked(g), std::vector<int>{custom});
        // A preset chosen again moves the mark.
        window_->Action(g.ids[g.current])->trigger();
        EXPECT_EQ(checked(g), std::vector<int>{g.current});
    }
}

TEST_F(Window, ApplyingSpeedLengthensTheClipAndResetsTheSettings) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("s.wav", Ramp(2, 8000))));
    Key(Qt::Key_1, Qt::ControlModifier); // 0.5x
    ASSERT_DOUBLE_EQ(window_->Settings().speed, 0.5);
    Key(Qt::Key_F5);
    WaitJob();
    EXPECT_EQ(window_->CurrentClip().Length(), 2 * 8000 * 4);
    EXPECT_DOUBLE_EQ(window_->Settings().speed, 1.0);
    EXPECT_TRUE(window_->Action(kSpeedIds[2])->isChecked());
    EXPECT_TRUE(window_->Modified());
}

TEST_F(Window, PositionCommandsStayInsideTheSelection) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("t.wav", Ramp(2, 8000 * 4))));
    window_->PositionSlider()->setFocus();
    Key(Qt::Key_Left);
    EXPECT_EQ(window_->PositionSlider()->value(), 0);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(window_->TimeLabel()->text(), "2.00/4.00");
    Key(Qt::Key_F3);
    EXPECT_EQ(window_->TimeLabel()->text(), "2.00/4.00L");
    // A jump beyond the selection puts the position at its end.
    answers_.Push([](QWidget* d) {
        d->findChild<QLineEdit*>()->setText("99");
        ClickOk(d);
    });
    Key(Qt::Key_Down);
    EXPECT_EQ(window_->PositionSlider()->value(), TRACKBAR_RANGE);
    // The selection's start moves to the position; the position goes back to the start.
    Key(Qt::Key_Left);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window_->StartEdit()->text(), "3.00");
    EXPECT_EQ(window_->PositionSlider()->value(), 0);
}

TEST_F(Window, AWheelNotchOnThePositionSeeksAndPlaysOnWhileADragPausesUntilItsRelease) {
    const Clip tone = sondratest::MakeClip16(1, 8000, 80000, [](int i, int) { return i % 2 ? 8000 : -8000; });
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("tone.wav", tone)));
    QSlider* position = window_->PositionSlider();
    window_->Run(ID_PLAY);
    ASSERT_TRUE(window_->Playing());
    PlayFor(1000);
    ASSERT_GT(position->value(), 0);

    // One notch of the wheel: the playback jumps there and goes on playing.
    QWheelEvent wheel(QPointF(10, 5), position->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(position, &wheel);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_->Playback().Paused());
    const int afterWheel = position->value();
    PlayFor(1000);
    EXPECT_GT(position->value(), afterWheel);
    EXPECT_EQ(window_->PlayButton()->text(), QString::fromUtf8("停止"));

    // A drag holds the playback and the thumb until the thumb is let go.
    position->setSliderDown(true);
    position->setSliderPosition(TRACKBAR_RANGE / 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_->Playback().Paused());
    PlayFor(500);
    EXPECT_EQ(position->value(), TRACKBAR_RANGE / 2);
    position->setSliderDown(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_->Playback().Paused());
    PlayFor(1000);
    EXPECT_GT(position->value(), TRACKBAR_RANGE / 2);

    window_->Run(ID_PLAY);
    PlayUntilStopped();
}

// A notch of the wheel is a few line steps of one unit each: over any of the
// three sliders it leaves the selection and the play position where the panel
// shows them.
TEST_F(Window, AWheelNotchOverASliderLeavesTheSelectionAndThePositionAsShown) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("ten.wav", Ramp(1, 8000 * 10))));
    window_->StartEdit()->setText("2.5");
    window_->findChildren<QPushButton*>(QString()).at(0)->click();
    window_->EndEdit()->setText("7.5");
    window_->findChildren<QPushButton*>(QString()).at(1)->click();
    Key(Qt::Key_Right);
    ASSERT_EQ(window_->StartEdit()->text(), "2.50");
    ASSERT_EQ(window_->EndEdit()->text(), "7.50");
    const struct {
        const char* name;
        QSlider* slider;
        std::string time; // the start and end sliders put the position back to the start
    } rows[] = {{"play position", window_->PositionSlider(), "1.00/5.00"},
                {"start", window_->StartSlider(), "0.00/5.00"},
                {"end", window_->EndSlider(), "0.00/5.00"}};
    for (const auto& r : rows) {
        for (int delta : {-120, 120}) {
            SCOPED_TRACE(std::string(r.name) + (delta < 0 ? " down" : " up"));
            const int before = r.slider->value();
            QWheelEvent wheel(QPointF(10, 5), r.slider->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(r.slider, &wheel);
            QCoreApplication::processEvents();
            EXPECT_NE(r.slider->value(), before) << "the notch reached the slider";
            EXPECT_LE(std::abs(r.slider->value() - before), QApplication::wheelScrollLines());
            EXPECT_EQ(window_->StartEdit()->text().toStdString(), "2.50");
            EXPECT_EQ(window_->EndEdit()->text().toStdString(), "7.50");
            EXPECT_EQ(window_->TimeLabel()->text().toStdString(), r.time);
        }
    }
}

// A playback covers the selection's own width cut to whole frames, from the
// frame its start falls in, and a start from the middle skips the part before
// the position: the edges are not each cut to a frame on their own, which can
// play a frame more than the selection holds.
TEST_F(Window, PlaybackCoversTheSelectionsWidthInWholeFrames) {
    // 1,000 frames of 16-bit mono (2,000 bytes): the selections below start in
    // the middle of a frame.
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(1, 1000))));
    struct Row {
        const char* name;
        int32_t start, end, position;
        size_t played; // bytes
    };
    const Row rows[] = {
        {"whole clip", 0, TRACKBAR_RANGE, 0, 2000},
        {"start and end within frames, width 500.9 bytes", 537407783, 806380110, 0, 500},
        {"the same from its middle", 537407783, 806380110, TRACKBAR_RANGE / 2, 250},
        {"width 498.9 bytes", 537407883, 805306373, 0, 498},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        window_->StartSlider()->setValue(r.start);
        window_->EndSlider()->setValue(r.end);
        window_->PositionSlider()->setValue(r.position);
        const size_t before = rig_->Played().size();
        window_->Run(ID_PLAY);
        ASSERT_TRUE(window_->Playing());
        PlayUntilStopped();
        EXPECT_EQ(rig_->Played().size() - before, r.played);
    }
}

// Where the panel draws a meter: the rectangle of its segments' pixels, found by
// their colours (the segments are red, yellow or green, dark when unlit; the rest
// of the panel is grey, or blue where it is highlighted).
QRect DrawnMeter(const QImage& panel, int fromX, int toX, bool litOnly) {
    QRect found;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = fromX; x < toX && x < panel.width(); ++x) {
            const QColor c = panel.pixelColor(x, y);
            const int warm = std::max(c.red(), c.green()) - c.blue();
            if (litOnly ? warm > 100 : warm > 12) found |= QRect(x, y, 1, 1);
        }
    return found;
}

// The panel's meters at two font sizes: 16 x 40 pixels at x = 410 and 430 and
// y = 95 at the layout scale 1, lit 4 pixels a level from their bottom at 135,
// all multiplied by the scale the panel's font gives, with "L" and "R" under
// them and the selection's box to their left; the window is at least 490 x 210
// at that scale.
TEST_F(Window, MetersAndTheirLabelsStandAtTheirScaledPlaces) {
    const QFont original = QApplication::font();
    for (double factor : {1.0, 1.6}) {
        SCOPED_TRACE(factor);
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * factor);
        QApplication::setFont(font);
        EditorWindow window([rig = rig_] { return rig->Make(); });
        QApplication::setFont(original);
        window.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const LayoutScale s = window.Scale();
        // The scale is the font's dialog units against 6 x 13 pixels.
        const QFontMetricsF fm(window.centralWidget()->font());
        EXPECT_NEAR(s.x, fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52 / 6, 1e-9);
        EXPECT_NEAR(s.y, fm.height() / 13, 1e-9);
        if (factor > 1) {
            EXPECT_GT(s.y, 1.4 * window_->Scale().y);
        }
        EXPECT_GE(window.width(), s.X(490));
        EXPECT_GE(window.height(), s.Y(210));

        // Levels 10 and 5 shown.
        auto* meters = const_cast<LevelMeters*>(window.Meters());
        meters->Push(10, 5);
        meters->Push(0, 0);
        const QImage panel = window.centralWidget()->grab().toImage();
        // Each meter's segments fill its rectangle but for the gap under the lowest
        // one (a quarter of a segment's 4 pixels).
        const int middle = s.X(428);
        for (const auto& [from, to, x] : {std::tuple{0, middle, 410}, std::tuple{middle, panel.width(), 430}}) {
            SCOPED_TRACE(x);
            const QRect drawn = DrawnMeter(panel, from, to, false);
            EXPECT_EQ(drawn.topLeft(), QPoint(s.X(x), s.Y(95)));
            EXPECT_EQ(drawn.width(), s.X(16));
            EXPECT_LE(drawn.bottom(), s.Y(135) - 1);
            EXPECT_GE(drawn.bottom(), s.Y(135) - 1 - s.Y(1) - 1);
        }
        // Lit from the top of level 10 and of level 5 down.
        const QRect leftLit = DrawnMeter(panel, 0, middle, true),
                    rightLit = DrawnMeter(panel, middle, panel.width(), true);
        EXPECT_NEAR(leftLit.top(), s.Y(95), 1);
        EXPECT_NEAR(rightLit.top(), s.Y(115), 1);
        EXPECT_EQ(rightLit.left(), s.X(430));
        EXPECT_EQ(rightLit.width(), s.X(16));
        EXPECT_LE(rightLit.bottom(), s.Y(135) - 1);

        for (int c = 0; c < 2; ++c) {
            const QLabel* label = window.MeterLabel(c);
            EXPECT_EQ(label->text(), c == 0 ? "L" : "R");
            EXPECT_EQ(label->geometry().topLeft(), QPoint(s.X(c == 0 ? 417 : 437), s.Y(135)));
            EXPECT_TRUE(label->isVisible());
        }
        const auto* box = window.findChild<QGroupBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_LT(box->geometry().right(), s.X(410));
        EXPECT_LT(window.ProgressBar()->geometry().right(), s.X(410));
    }
}

TEST_F(Window, MetersShowTheBufferThatSoundsAndFallToZeroForTheLast) {
    // Six buffers of 1,024 frames (8,000 Hz mono), each at its own peak level.
    const int peaks[] = {32767, 16384, 9830, 26214, 3277, 32767};
    const Clip steps = sondratest::MakeClip16(1, 8000, 6 * 1024, [&](int i, int) {
        const int peak = peaks[i / 1024];
        return i % 2 ? peak : -peak;
    });
    ASSERT_EQ(Player::BufferBytes(steps.format), 2048);
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("steps.wav", steps)));
    window_->Run(ID_PLAY);
    ASSERT_TRUE(window_->Playing());
    QCoreApplication::processEvents();
    // Two buffers are prepared before the first sounds; the first is shown. Each
    // buffer played lets the next be prepared, and the meters move one on; when
    // the buffer prepared is the one before the last, they fall to 0.
    std::vector<int> shown{window_->Meters()->Left()};
    for (int i = 0; i < 3; ++i) {
        rig_->Advance(128);
        window_->Playback().Settle();
        QCoreApplication::processEvents();
        shown.push_back(window_->Meters()->Left());
        EXPECT_EQ(window_->Meters()->Right(), shown.back());
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 5, 3, 0}));
    PlayUntilStopped();
    EXPECT_EQ(window_->Meters()->Left(), 0);
}

TEST_F(Window, EditCommandsRunAsJobsAndChangeTheClipWhenTheyEnd) {
    struct Row {
        const char* name;
        int id;
        int32_t lengthAfter; // of a 4,000-byte clip with bytes 1,000 .. 3,000 selected
        bool modified;
        int32_t clipboardBytes; // data bytes of the clipboard's wave, 0 = untouched
    } rows[] = {
        {"cut", ID_CUT, 2000, true, 2000},
        {"copy", ID_COPY, 4000, false, 2000},
        {"delete", ID_DELETE, 2000, true, 0},
        {"crop", ID_CROP, 2000, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QApplication::clipboard()->clear();
        ASSERT_TRUE(window_->LoadWaveFile(WriteClip(std::string(r.name) + ".wav", Ramp(2, 1000))));
        window_->StartSlider()->setValue(TRACKBAR_RANGE / 4);
        window_->EndSlider()->setValue(TRACKBAR_RANGE / 4 * 3);
        int started = 0;
        window_->SetJobObserver([&](bool running) {
            if (running)
                ++started;
            else
                loop_.quit();
        });
        window_->Run(r.id);
        // The command only started its job: the window is busy. The clip is the
        // job's until it ends, so it is not looked at meanwhile.
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(window_->Busy());
        EXPECT_FALSE(window_->Action(ID_SAVE)->isEnabled());
        EXPECT_FALSE(window_->Action(ID_EXIT)->isEnabled());
        WaitJob();
        EXPECT_TRUE(window_->Action(ID_EXIT)->isEnabled());
        EXPECT_FALSE(window_->Busy());
        EXPECT_EQ(window_->CurrentClip().Length(), r.lengthAfter);
        EXPECT_EQ(window_->Modified(), r.modified);
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        const qsizetype held = mime && mime->hasFormat("audio/wav") ? mime->data("audio/wav").size() - 44 : 0;
        EXPECT_EQ(held, r.clipboardBytes);
        if (r.modified) {
            EXPECT_EQ(window_->StartSlider()->value(), 0) << "the whole clip is selected again";
            EXPECT_EQ(window_->EndSlider()->value(), TRACKBAR_RANGE);
        }
        window_->Run(ID_SAVE);
    }
}

TEST_F(Window, ChoosingAFileToInsertOrMixMarksTheClipChangedWhateverBecomesOfIt) {
    struct Row {
        const char* name;
        int id;
        bool choose; // false: the file dialog is cancelled
        bool modified;
    } rows[] = {
        {"insert an unreadable file", ID_INSERT_FILE, true, true},
        {"mix an unreadable file", ID_MIX_FILE, true, true},
        {"insert cancelled", ID_INSERT_FILE, false, false},
        {"mix cancelled", ID_MIX_FILE, false, false},
    };
    const std::string bad = dir_.File("bad.wav");
    { std::ofstream(bad) << "RIFF...."; }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessagesShown.clear();
        ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 800))));
        ASSERT_FALSE(window_->Modified());
        if (r.choose) {
            paths_.push_back(bad);
            answers_.Push(AcceptMessage);
        }
        window_->Run(r.id);
        EXPECT_EQ(MessagesShown.size(), r.choose ? 1u : 0u);
        EXPECT_EQ(window_->CurrentClip().Length(), 800 * 4);
        EXPECT_EQ(window_->Modified(), r.modified);
        window_->Run(ID_SAVE);
    }
}

TEST_F(Window, ProgressTextShowsOnlyWithTheBar) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 800))));
    struct Seen {
        QString text;
        bool bar;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto look = [&] { seen.push_back({window_->ProgressLabel()->text(), window_->ProgressBar()->isVisible()}); };
    AtJobStart([&] {
        // The deletion itself reports no progress: these two reports are the job's.
        look();
        window_->ReportProgress(10, 0);
        QMetaObject::invokeMethod(window_.get(), look, Qt::QueuedConnection);
        window_->ReportProgress(10, 5);
        QMetaObject::invokeMethod(window_.get(), look, Qt::QueuedConnection);
    });
    RunJob(ID_DELETE);
    const QString title = QString::fromUtf8("削除");
    EXPECT_EQ(seen, (std::vector<Seen>{{"", false}, {"", false}, {title, true}}));
    EXPECT_EQ(window_->ProgressLabel()->text(), "");
    EXPECT_FALSE(window_->ProgressBar()->isVisible());
}

// The progress row has its room before the bar shows: the selection's box and the
// meters stay where they are while a job reports.
TEST_F(Window, ShowingTheProgressBarMovesNothingInThePanel) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 800))));
    const auto* box = window_->findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    struct Place {
        QRect box, meters;
        bool bar;
    };
    std::vector<Place> seen;
    auto look = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        seen.push_back({box->geometry(), window_->Meters()->geometry(), window_->ProgressBar()->isVisible()});
    };
    AtJobStart([&] {
        look();
        window_->ReportProgress(10, 0);
        window_->ReportProgress(10, 5);
        QMetaObject::invokeMethod(window_.get(), look, Qt::QueuedConnection);
    });
    RunJob(ID_DELETE);
    look();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].bar);
    EXPECT_TRUE(seen[1].bar);
    EXPECT_FALSE(seen[2].bar);
    for (const Place& p : seen) {
        EXPECT_EQ(p.box, seen[0].box);
        EXPECT_EQ(p.meters, seen[0].meters);
    }
}

// Help's two commands stay offered while a job runs, and they work then: the
// online help opens its page and the version box shows, while every command of
// the other menus waits for the job's end.
TEST_F(Window, HelpWorksWhileAJobRuns) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 800))));
    std::vector<QUrl> opened;
    window_->SetUrlOpener([&](const QUrl& url) { opened.push_back(url); });
    QString caption;
    bool enabledDuringJob = false, saveGreyed = false;
    AtJobStart([&] {
        enabledDuringJob = window_->Action(ID_HELP)->isEnabled() && window_->Action(ID_ABOUT)->isEnabled();
        saveGreyed = !window_->Action(ID_SAVE)->isEnabled();
        window_->Run(ID_HELP);
        answers_.Push([&](QWidget* d) {
            caption = d->windowTitle();
            ClickOk(d);
        });
        window_->Run(ID_ABOUT);
    });
    RunJob(ID_DELETE);
    EXPECT_TRUE(enabledDuringJob);
    EXPECT_TRUE(saveGreyed);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(caption, QString::fromUtf8("バージョン情報"));
    EXPECT_FALSE(window_->Busy());
    EXPECT_EQ(window_->CurrentClip().Length(), 0) << "the job ran to its end";
}

TEST_F(Window, TheProgramIconIsOnTheWindowAndInTheVersionBox) {
    EXPECT_FALSE(window_->windowIcon().isNull());
    bool boxHasIcon = false;
    QString caption;
    answers_.Push([&](QWidget* d) {
        for (QLabel* label : d->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) boxHasIcon = true;
        caption = d->windowTitle();
        ClickOk(d);
    });
    window_->Run(ID_ABOUT);
    EXPECT_EQ(caption, QString::fromUtf8("バージョン情報"));
    EXPECT_TRUE(boxHasIcon);
}

// The version box stands centred on the main window, frame on frame, wherever
// the window stands: left = main left + (main width - box width) / 2, top likewise.
TEST_F(Window, TheVersionBoxIsCentredOnTheMainWindow) {
    const QRect area = window_->screen()->availableGeometry();
    const QPoint places[] = {area.topLeft() + QPoint(40, 30), area.center() - QPoint(200, 100)};
    for (const QPoint& place : places) {
        SCOPED_TRACE(place.x());
        window_->move(place);
        QRect main, box;
        answers_.Push([&](QWidget* d) {
            main = window_->frameGeometry();
            box = d->frameGeometry();
            ClickOk(d);
        });
        window_->Run(ID_ABOUT);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.left(), main.left() + (main.width() - box.width()) / 2)
            << "box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " main " << main.x()
            << "," << main.y() << " " << main.width() << "x" << main.height();
        EXPECT_EQ(box.top(), main.top() + (main.height() - box.height()) / 2);
    }
}

// OK is the version box's default button, and Escape closes the box as its
// Cancel does.
TEST_F(Window, TheVersionBoxClosesOnOkAndOnEscape) {
    bool okIsDefault = false;
    answers_.Push([&](QWidget* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text().remove('&') == "OK") okIsDefault = b->isDefault();
        QTest::keyClick(d, Qt::Key_Return);
    });
    window_->Run(ID_ABOUT);
    EXPECT_EQ(answers_.Answered(), 1);
    EXPECT_TRUE(okIsDefault);
    answers_.Push([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    window_->Run(ID_ABOUT);
    EXPECT_EQ(answers_.Answered(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Window, ClosingDuringAnExportStopsItAndLeavesNoFile) {
    if (!M4aWriterAvailable()) GTEST_SKIP() << "no AAC encoder";
    Clip clip = sondratest::MakeClip16(2, 44100, 44100 * 60, [](int i, int) { return 8000 * std::sin(i * 0.06); });
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("long.wav", clip)));
    const std::string out = dir_.File("long.m4a");
    paths_.push_back(out);
    answers_.Push(ClickOk); // the m4a choices
    window_->Run(ID_EXPORT_M4A);
    ASSERT_TRUE(window_->Busy());
    answers_.Push(AcceptMessage); // stop the job and exit
    EXPECT_TRUE(window_->close());
    ASSERT_EQ(MessagesShown.size(), 1u);
    EXPECT_EQ(MessagesShown[0],
              QString::fromUtf8("実行中の処理を中止してアプリケーションを終了します\n\n現在のデータは破棄されます"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(out));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("long.m4a", 0), 0u) << "left behind: " << entry.path();
}

TEST_F(Window, PasteIntoAnEmptyEditorNamesAndWritesANewFile) {
    Clip source = Ramp(1, 400);
    const std::vector<uint8_t> image = MakeWavImage(source, 0, source.Length(), false);
    auto* mime = new QMimeData;
    mime->setData("audio/wav", QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
    QApplication::clipboard()->setMimeData(mime);
    // The clipboard's wave enables paste even without a clip.
    EXPECT_TRUE(window_->Action(ID_PASTE)->isEnabled());
    EXPECT_FALSE(window_->Action(ID_MIX_PASTE)->isEnabled());
    paths_.push_back(dir_.File("new.wav"));
    Key(Qt::Key_V, Qt::ControlModifier);
    WaitJob();
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], QString::fromUtf8("新規データファイルの指定"));
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("new.wav - Sondravelin"));
    Clip written;
    ASSERT_EQ(LoadWave(dir_.File("new.wav"), written), LoadResult::Ok);
    // The empty editor's format (2 channels, 44,100 Hz, 16 bits): pseudo-stereo and converted.
    EXPECT_EQ(written.format, (ClipFormat{2, 44100, 16}));
    EXPECT_NEAR(written.Length(), 400 * 44100 / 8000 * 4, 8);
    EXPECT_FALSE(window_->Modified());
}

// In an empty editor the new file is named before the clipboard's image is
// looked at: an image that is then refused ends the paste without a word, and
// nothing is written.
TEST_F(Window, PasteIntoAnEmptyEditorAsksForTheNameBeforeReadingTheImage) {
    auto* mime = new QMimeData;
    mime->setData("audio/wav", QByteArray("RIFF, but no wave"));
    QApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(window_->Action(ID_PASTE)->isEnabled());
    paths_.push_back(dir_.File("refused.wav"));
    window_->Run(ID_PASTE);
    WaitJob();
    ASSERT_EQ(titles_.size(), 1u);
    EXPECT_EQ(titles_[0], QString::fromUtf8("新規データファイルの指定"));
    EXPECT_TRUE(MessagesShown.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File("refused.wav")));
}

// A file dropped on the window as a file manager drops it.
void DropFile(QWidget* window, const std::string& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

TEST_F(Window, DroppedFilesOpenOrInsert) {
    const std::string a = WriteClip("a.wav", Ramp(2, 800));
    const std::string b = WriteClip("b.wav", Ramp(2, 400));
    // Without a clip the file opens without a question.
    DropFile(window_.get(), a);
    EXPECT_EQ(answers_.Answered(), 0);
    EXPECT_EQ(window_->Path(), a);
    // With one the user chooses; insertion puts the file at the selection's end.
    answers_.Push([](QWidget* d) {
        ClickButton(d, QString::fromUtf8("ファイルの挿入"));
        ClickOk(d);
    });
    DropFile(window_.get(), b);
    WaitJob();
    EXPECT_EQ(window_->CurrentClip().Length(), (800 + 400) * 4);
    EXPECT_EQ(window_->Path(), a);
    EXPECT_TRUE(window_->Modified());
}

// Opening a dropped file is a file step like the menu's open: the window is busy
// (wait cursor, menus greyed) while the file loads, and a failure is told then.
TEST_F(Window, ADroppedFileOpensWhileTheWindowIsBusy) {
    const std::string bad = dir_.File("bad.wav");
    std::ofstream(bad) << "RIFF....";
    const struct {
        const char* name;
        bool withClip;
    } rows[] = {{"no clip", false}, {"open over a clip", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessagesShown.clear();
        if (r.withClip) {
            ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 800))));
            answers_.Push([](QWidget* d) {
                ClickButton(d, QString::fromUtf8("開く"));
                ClickOk(d);
            });
        }
        bool busy = false, openGreyed = false;
        answers_.Push([&](QWidget* d) {
            busy = window_->Busy();
            openGreyed = !window_->Action(ID_OPEN)->isEnabled();
            AcceptMessage(d);
        });
        DropFile(window_.get(), bad);
        ASSERT_EQ(MessagesShown.size(), 1u);
        EXPECT_EQ(MessagesShown[0], QString::fromUtf8("指定されたファイルは読み込めませんでした"));
        EXPECT_TRUE(busy);
        EXPECT_TRUE(openGreyed);
        EXPECT_FALSE(window_->Busy());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Every position command, the loop switch among them, leaves the keys on the
// play-position slider: on an empty selection, where the steps have nothing to
// move, as well as on a clip.
TEST_F(Window, PositionCommandsGiveTheFocusToThePlayPosition) {
    const struct {
        const char* name;
        int id;
    } rows[] = {{"back 1 s", ID_BACK_1S},           {"forward 1 s", ID_FORWARD_1S},
                {"start back 1 s", ID_START_BACK_1S}, {"to start", ID_POSITION_TO_START},
                {"to end", ID_POSITION_TO_END},       {"end forward 1 s", ID_END_FORWARD_1S},
                {"back to start", ID_BACK_TO_START},  {"loop", ID_LOOP}};
    auto runAll = [&](const char* state) {
        SCOPED_TRACE(state);
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            window_->StartSlider()->setFocus();
            ASSERT_EQ(window_->focusWidget(), window_->StartSlider());
            window_->Run(r.id);
            EXPECT_EQ(window_->focusWidget(), window_->PositionSlider());
        }
    };
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 8000))));
    runAll("a clip");
    window_->StartSlider()->setValue(TRACKBAR_RANGE / 2);
    window_->EndSlider()->setValue(TRACKBAR_RANGE / 2);
    runAll("an empty selection");
}

// Enter in the panel presses 再生/停止, the panel's default button, unless the
// focus is on another push button: that one is pressed.
TEST_F(Window, EnterInThePanelPressesThePlayButton) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(2, 8000))));
    auto* startApply = window_->findChildren<QPushButton*>(QString()).at(0);
    ASSERT_EQ(startApply->text(), QString::fromUtf8("適用"));
    const struct {
        const char* name;
        QWidget* focus;
        bool plays;
    } rows[] = {{"start seconds", window_->StartEdit(), true},
                {"end seconds", window_->EndEdit(), true},
                {"play position", window_->PositionSlider(), true},
                {"start slider", window_->StartSlider(), true},
                {"apply button", startApply, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(window_->Playing());
        window_->StartEdit()->setText("0.5");
        window_->EndEdit()->setText("0.5");
        r.focus->setFocus();
        Key(Qt::Key_Return);
        EXPECT_EQ(window_->Playing(), r.plays);
        if (!r.plays) {
            EXPECT_TRUE(window_->StartSlider()->value() > 0 || window_->EndSlider()->value() < TRACKBAR_RANGE)
                << "the apply button took the key";
        }
        if (window_->Playing()) {
            window_->Run(ID_PLAY);
            PlayUntilStopped();
        }
    }
}

// The file named on the command line is loaded once the window is on the screen:
// the message about a file it cannot read stands over the window.
TEST_F(Window, CommandLineFileMessageStandsOverTheShownWindow) {
    testsupport::WriteBytes(dir_.File("bad.wav"), std::vector<uint8_t>{'n', 'o'});
    EditorWindow started([rig = rig_] { return rig->Make(); });
    started.show();
    started.LoadWhenShown(dir_.File("bad.wav"));
    EXPECT_TRUE(MessagesShown.empty()) << "no box before the window is on the screen";
    bool exposed = false, over = false;
    answers_.Push([&](QWidget* box) {
        exposed = started.windowHandle()->isExposed();
        over = box->parentWidget() == &started && started.frameGeometry().contains(box->geometry().center());
        AcceptMessage(box);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MessagesShown.empty(); }, 20000));
    EXPECT_EQ(MessagesShown[0], QString::fromUtf8("指定されたファイルは読み込めませんでした"));
    EXPECT_TRUE(exposed);
    EXPECT_TRUE(over);
    EXPECT_FALSE(started.HasClip());
}

TEST_F(Window, SamplingDialogListsARateOutsideItsList) {
    Clip odd = Ramp(1, 800);
    odd.format.rate = 22000;
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("odd.wav", odd)));
    QStringList items;
    int current = -1;
    answers_.Push([&](QWidget* d) {
        auto* rates = d->findChildren<QComboBox*>().front();
        for (int i = 0; i < rates->count(); ++i) items << rates->itemText(i);
        current = rates->currentIndex();
        ClickButton(d, QString::fromUtf8("キャンセル"));
    });
    window_->Run(ID_SAMPLING);
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[11], "22000 Hz");
    EXPECT_EQ(items[12], QString::fromUtf8("その他"));
    EXPECT_EQ(current, 11);
    EXPECT_FALSE(window_->Modified());
}

// The file dialogs' own texts come from Qt: in Japanese, as in the game program.
TEST_F(Window, FileDialogSpeaksJapanese) {
    ui::InstallQtTranslations();
    QFileDialog dialog(window_.get(), QString::fromUtf8("ファイルを開く"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) texts << b->text();
    for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("キャンセル"))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains("Cancel")) << texts.join('|').toStdString();
}

// Every "(&X)" of a label is its control's mnemonic, never a literal ampersand.
TEST_F(Window, DialogLabelsShowMnemonicsNotAmpersands) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("stereo.wav", Ramp(2, 800))));
    struct Row {
        int id;
        const char* label; // one of the labels the dialog shows
    } rows[] = {{ID_SAMPLING, "ビット数(&B)"}, {ID_NORMALIZE, "右音量(&R)"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        bool seen = false;
        answers_.Push([&](QWidget* d) {
            for (QLabel* l : d->findChildren<QLabel*>()) {
                if (!l->text().contains("(&")) continue;
                EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
                seen = seen || l->text() == QString::fromUtf8(r.label);
            }
            ClickButton(d, QString::fromUtf8("キャンセル"));
        });
        window_->Run(r.id);
        EXPECT_TRUE(seen);
    }
}

TEST_F(Window, SaveAsClearsTheModifiedMarkAndKeepsTheClipsFile) {
    const std::string path = WriteClip("own.wav", Ramp(2, 800));
    ASSERT_TRUE(window_->LoadWaveFile(path));
    RunJob(ID_REVERSE);
    ASSERT_TRUE(window_->Modified());
    const std::string copy = dir_.File("copy.wav");
    paths_.push_back(copy);
    window_->Run(ID_SAVE_AS);
    EXPECT_FALSE(window_->Modified()) << "the save question would come again";
    Clip saved;
    ASSERT_EQ(LoadWave(copy, saved), LoadResult::Ok);
    EXPECT_EQ(saved.samples, window_->CurrentClip().samples);
    EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("own.wav - Sondravelin"));
}

TEST_F(Window, FixedWindowWithoutMaximiseAndAnEmptySelectionWithoutAClip) {
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    EXPECT_EQ(window_->EndSlider()->value(), 0);
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(1, 800))));
    EXPECT_EQ(window_->EndSlider()->value(), TRACKBAR_RANGE);
}

TEST_F(Window, FadeDialogsShowTheirWholeCaption) {
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("clip.wav", Ramp(1, 800))));
    for (int id : {ID_FADE_IN, ID_FADE_OUT}) {
        int width = 0, needed = 0;
        answers_.Push([&](QWidget* d) {
            width = d->width();
            needed = d->fontMetrics().horizontalAdvance(d->windowTitle());
            ClickButton(d, QString::fromUtf8("キャンセル"));
        });
        window_->Run(id);
        // The title bar also holds the window's icon and its buttons: at least
        // 100 pixels beside the caption.
        EXPECT_GE(width, needed + 100) << id;
    }
}

// An input that opens and never delivers, and a loopback source that never opens.
class SilentIn : public platform::media::AudioIn {
public:
    bool Open(const platform::media::AudioFormat&, Data) override { return true; }
    bool AddBuffer(void*, size_t, int) override { return true; }
    void Close() override {}
};
class NoLoopback : public platform::media::LoopbackSource {
public:
    bool Open(const std::string&) override { return false; }
    platform::media::AudioFormat Format() const override { return {}; }
    uint32_t ChannelMask() const override { return 3; }
    long Read(void*, size_t) override { return -1; }
    void Close() override {}
};

// The file dialogs of the window's own chooser open in the folder of the clip,
// not in the process's working folder.
TEST_F(Window, FileDialogsOpenInTheClipsFolder) {
    window_ = std::make_unique<EditorWindow>([rig = rig_] { return rig->Make(); });
    window_->show();
    const std::string path = WriteClip("f.wav", Ramp(1, 800));
    ASSERT_TRUE(window_->LoadWaveFile(path));
    const QString clipFolder = QFileInfo(QString::fromStdString(path)).absolutePath();
    ASSERT_NE(clipFolder, QDir::currentPath());
    for (int id : {ID_OPEN, ID_SAVE_AS, ID_INSERT_FILE}) {
        QString folder;
        answers_.Push([&](QWidget* d) {
            if (auto* files = qobject_cast<QFileDialog*>(d)) folder = files->directory().absolutePath();
            if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
        });
        window_->Run(id);
        EXPECT_EQ(folder.toStdString(), clipFolder.toStdString()) << id;
    }
}

// Centred on a main window that stands in a corner of the screen, or partly
// past it, the recording dialog is moved so that it is seen whole.
TEST_F(Window, RecordingDialogStaysWithinTheScreenBesideAWindowInACorner) {
    const QRect area = window_->screen()->availableGeometry();
    const QSize outer = window_->frameGeometry().size();
    const struct {
        const char* name;
        QPoint place;
    } corners[] = {{"top left", area.topLeft()},
                   {"bottom right", QPoint(area.right() + 1 - outer.width(), area.bottom() + 1 - outer.height())},
                   {"partly past the top left", area.topLeft() - QPoint(300, 150)},
                   {"partly past the bottom right",
                    QPoint(area.right() + 1 - outer.width() + 300, area.bottom() + 1 - outer.height() + 150)}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(corner.name);
        window_->move(corner.place);
        RecordDialog dialog(
            window_.get(), dir_.File("rec.wav"), {2, 44100, 16}, [] { return std::make_unique<SilentIn>(); },
            [rig = rig_] { return rig->Make(); }, [] { return std::make_unique<NoLoopback>(); });
        QRect placed;
        answers_.Push(AcceptMessage); // no loopback
        answers_.Push([&](QWidget*) {
            placed = dialog.frameGeometry();
            dialog.reject();
        });
        EXPECT_EQ(dialog.exec(), RecordDialog::kNothing);
        EXPECT_GT(placed.width(), outer.width() / 2);
        EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                           << placed.height() << " in " << area.width() << "x" << area.height();
    }
}

// The two meters stand at their places in the dialog's client area, 16 x 40 pixels
// each, the left one at (390, 80) and the right one at (410, 80), all at the layout
// scale as the main panel's, with "L" and "R" centred under them, and no control of
// the dialog over them.
TEST_F(Window, RecordingDialogShowsItsMetersAtTheirPlaces) {
    RecordDialog dialog(
        window_.get(), dir_.File("rec.wav"), {2, 44100, 16}, [] { return std::make_unique<SilentIn>(); },
        [rig = rig_] { return rig->Make(); }, [] { return std::make_unique<NoLoopback>(); });
    answers_.Push(AcceptMessage); // no loopback
    answers_.Push([&](QWidget*) {
        const LevelMeters* meters = dialog.Meters();
        const QRect left = meters->MeterRect(0), right = meters->MeterRect(1);
        const LayoutScale s = window_->Scale();
        EXPECT_EQ(left, QRect(s.X(390), s.Y(80), s.X(16), s.Y(40)));
        EXPECT_EQ(right, QRect(s.X(410), s.Y(80), s.X(16), s.Y(40)));
        EXPECT_EQ(meters->geometry(), left.united(right));
        EXPECT_TRUE(dialog.rect().contains(left.united(right)));
        const QRect both = left.united(right);
        for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == meters || !child->isVisible()) continue;
            EXPECT_FALSE(child->geometry().intersects(both)) << child->metaObject()->className();
        }
        for (const auto& [text, meter] : {std::pair{"L", left}, std::pair{"R", right}}) {
            QLabel* label = nullptr;
            for (QLabel* l : dialog.findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(text)) label = l;
            if (!label) {
                ADD_FAILURE() << "no label " << text;
                continue;
            }
            const QRect under = label->geometry();
            EXPECT_GE(under.top(), meter.bottom()) << text;
            EXPECT_LE(under.bottom(), dialog.height()) << text;
            EXPECT_EQ(under.center().x(), meter.center().x()) << text;
        }
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), RecordDialog::kNothing);
}

// The main window is still on the screen for the start-up messages it owns, and
// goes only when the dialog opens; without loopback only its switch is greyed,
// not the list of sources.
TEST_F(Window, RecordingDialogHidesTheMainWindowAfterItsStartUpMessages) {
    RecordDialog dialog(
        window_.get(), dir_.File("rec.wav"), {2, 44100, 16}, [] { return std::make_unique<SilentIn>(); },
        [rig = rig_] { return rig->Make(); }, [] { return std::make_unique<NoLoopback>(); });
    bool shownForMessage = false, hiddenForDialog = false, switchGreyed = false, listUsable = false;
    bool monitorUsable = false;
    answers_.Push([&](QWidget* d) {
        shownForMessage = window_->isVisible();
        AcceptMessage(d);
    });
    answers_.Push([&](QWidget*) {
        hiddenForDialog = !window_->isVisible();
        // Monitoring on and off again does not offer a loopback that cannot capture.
        monitorUsable = dialog.MonitorBox()->isEnabled();
        dialog.MonitorBox()->click();
        dialog.MonitorBox()->click();
        switchGreyed = !dialog.LoopbackBox()->isEnabled();
        listUsable = dialog.DeviceList()->isEnabled();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), RecordDialog::kNothing);
    ASSERT_EQ(MessagesShown.size(), 1u);
    EXPECT_EQ(MessagesShown[0],
              QString::fromUtf8("ループバック録音が可能な再生デバイスがありません\n\nループバック録音は行えません"));
    EXPECT_TRUE(shownForMessage);
    EXPECT_TRUE(hiddenForDialog);
    EXPECT_TRUE(monitorUsable);
    EXPECT_TRUE(switchGreyed);
    EXPECT_TRUE(listUsable);
    EXPECT_TRUE(window_->isVisible()) << "back when the dialog has closed";
}

// An input that cannot be opened, and a loopback source that plays a few loud
// packets, then ends; its closes are logged.
class NoInput : public platform::media::AudioIn {
public:
    bool Open(const platform::media::AudioFormat&, Data) override { return false; }
    bool AddBuffer(void*, size_t, int) override { return false; }
    void Close() override {}
};
class LoudLoopback : public platform::media::LoopbackSource {
public:
    explicit LoudLoopback(std::vector<std::string>* log) : log_(log) {}
    bool Open(const std::string&) override { return true; }
    platform::media::AudioFormat Format() const override { return {2, 44100, 16}; }
    uint32_t ChannelMask() const override { return 3; }
    long Read(void* data, size_t bytes) override {
        if (++reads_ > 8) return -1;
        auto* samples = static_cast<int16_t*>(data);
        for (size_t i = 0; i < bytes / 2; ++i) samples[i] = i % 2 ? 30000 : -30000;
        return long(bytes);
    }
    void Close() override { log_->push_back("close"); }

private:
    std::vector<std::string>* log_;
    int reads_ = 0;
};

// With no input but loopback, the dialog is in loopback mode from the start: a
// change of the source list sets the meters on the new source's capture. Ending
// the captures runs in the editor's busy state.
// The sources' names come from the test run's private sound server.
TEST_F(Window, LoopbackOnlyDialogIsInLoopbackModeAndEndsItsCapturesBusy) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    if (!platform::media::AudioServerReachable()) {
        platform::media::SetAudioServer("");
        GTEST_SKIP() << "the private sound server does not answer";
    }
    std::vector<std::string> log;
    RecordDialog dialog(
        window_.get(), dir_.File("rec.wav"), {2, 44100, 16}, [] { return std::make_unique<NoInput>(); },
        [rig = rig_] { return rig->Make(); }, [&log] { return std::make_unique<LoudLoopback>(&log); });
    dialog.SetBusyHook([&log](bool on) { log.push_back(on ? "busy" : "idle"); });
    bool metersMoved = false, startGreyed = false;
    answers_.Push([](QWidget* d) { AcceptMessage(d); });
    answers_.Push([&](QWidget*) {
        startGreyed = !dialog.StartButton()->isEnabled();
        // Another source: the list's change starts its capture.
        const int last = dialog.DeviceList()->count() - 1;
        if (last < 1) {
            ADD_FAILURE() << "the sound server lists no output";
            dialog.reject();
            return;
        }
        dialog.DeviceList()->setCurrentIndex(last);
        emit dialog.DeviceList()->activated(last);
        metersMoved = QTest::qWaitFor([&] { return dialog.Meters()->Left() > 0; }, 20000);
        log.clear();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), RecordDialog::kNothing);
    ASSERT_EQ(MessagesShown.size(), 1u);
    EXPECT_EQ(MessagesShown[0], QString::fromUtf8("現在の設定で録音可能なデバイスがありません\n\nループバック録音のみ可能です"));
    EXPECT_TRUE(startGreyed);
    EXPECT_TRUE(metersMoved);
    EXPECT_EQ(log, (std::vector<std::string>{"busy", "close", "idle"}));
    platform::media::SetAudioServer("");
}

// Against the test run's private sound server: its default input is the monitor
// of its default output.
TEST(RecordDialogOnTheSoundServer, SizeLimitEndsTheRecordingAndTheFileHoldsWhatCame) {
    const char* server = std::getenv("KS_TEST_PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no private sound server: scripts/test starts one (KS_TEST_PULSE_SERVER)";
    platform::media::SetAudioServer(server);
    if (!platform::media::AudioServerReachable()) GTEST_SKIP() << "the private sound server does not answer";
    testsupport::TempFolder dir("sondra_rec_ui_");
    const std::string path = dir.File("rec.wav");
    {
        RecordDialog dialog(nullptr, path, {2, 44100, 16});
        dialog.SetLimit(3 * 17640); // ends after about two blocks
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.StartButton()->isEnabled());
            uitest::Click(dialog.StartButton());
            EXPECT_EQ(dialog.StartButton()->text(), QString::fromUtf8("終了(&E)"));
            EXPECT_FALSE(dialog.LoopbackBox()->isEnabled());
        });
        // A guard only: a dialog that never ended is closed rather than waited for.
        QTimer::singleShot(60000, &dialog, [&] { dialog.reject(); });
        EXPECT_EQ(dialog.exec(), RecordDialog::kLimit);
        EXPECT_EQ(dialog.TimeLabel()->text(), QString::fromUtf8("時間: 0.2秒")); // two blocks of 0.1 s
    }
    platform::media::SetAudioServer("");
    Clip recorded;
    ASSERT_EQ(LoadWave(path, recorded), LoadResult::Ok);
    EXPECT_EQ(recorded.format, (ClipFormat{2, 44100, 16}));
    EXPECT_GE(recorded.Length(), 2 * 17640);
}

// A job whose buffer cannot be had says so and leaves the clip as it was.
TEST_F(Window, JobsThatRunOutOfMemoryReportItAndKeepTheClip) {
    struct Row {
        const char* name;
        int channels;
        int id;
        std::function<void()> before;         // settings the job needs
        std::function<void(QWidget*)> dialog; // the command's dialog, when it has one
    } rows[] = {
        {"reverse", 2, ID_REVERSE, nullptr, nullptr},
        {"vocal removal", 2, ID_VOCAL_REMOVE, nullptr, nullptr},
        {"apply the speed", 2, ID_APPLY_SETTINGS, [this] { Key(Qt::Key_1, Qt::ControlModifier); }, nullptr},
        {"mono to stereo", 1, ID_SAMPLING, nullptr,
         [](QWidget* d) {
             auto combos = d->findChildren<QComboBox*>();
             ASSERT_GE(combos.size(), 2);
             combos[1]->setCurrentIndex(1); // ステレオ
             ClickOk(d);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessagesShown.clear();
        const Clip original = Ramp(r.channels, 800);
        ASSERT_TRUE(window_->LoadWaveFile(WriteClip(std::string(r.name) + ".wav", original)));
        if (r.before) r.before();
        if (r.dialog) answers_.Push(r.dialog);
        answers_.Push(AcceptMessage);
        SetSampleBufferCeiling(64);
        RunJob(r.id);
        SetSampleBufferCeiling(SIZE_MAX);
        ASSERT_EQ(MessagesShown.size(), 1u);
        EXPECT_EQ(MessagesShown[0], QString::fromUtf8("必要メモリ量が許容値を超えるため処理を中止しました"));
        EXPECT_EQ(window_->CurrentClip().samples, original.samples);
        EXPECT_EQ(window_->CurrentClip().format, original.format);
        EXPECT_FALSE(window_->Busy());
        EXPECT_TRUE(window_->Action(ID_REVERSE)->isEnabled()) << "the window stays usable";
    }
}


// A sampling change whose result would pass the size a clip may have is refused
// before it begins: the clip, and the part of it the user chose, stay as they were.
TEST_F(Window, ASamplingChangeTooLargeForAClipKeepsTheClipAndTheSelection) {
    // 100 Hz, mono, 8 bits: at 192000 Hz and 32 bits each byte becomes 7680 of them.
    Clip slow;
    slow.format = {1, 100, 8};
    slow.samples.assign(300000, 128);
    ASSERT_TRUE(window_->LoadWaveFile(WriteClip("slow.wav", slow)));
    window_->StartEdit()->setText("1000.00");
    window_->StartApply()->click();
    window_->EndEdit()->setText("2000.00");
    window_->EndApply()->click();
    const int start = window_->StartSlider()->value(), end = window_->EndSlider()->value();
    ASSERT_GT(start, 0);
    ASSERT_LT(end, TRACKBAR_RANGE);
    MessagesShown.clear();
    answers_.Push([](QWidget* d) {
        auto combos = d->findChildren<QComboBox*>();
        ASSERT_GE(combos.size(), 3);
        combos[0]->setCurrentIndex(10); // 192000Hz
        combos[2]->setCurrentIndex(3);  // 32Bit
        ClickOk(d);
    });
    answers_.Push(AcceptMessage);
    RunJob(ID_SAMPLING);
    ASSERT_EQ(MessagesShown.size(), 1u);
    EXPECT_EQ(MessagesShown[0], QString::fromUtf8("必要メモリ量が許容値を超えるため処理を中止しました"));
    EXPECT_EQ(window_->CurrentClip().format, slow.format);
    EXPECT_EQ(window_->CurrentClip().samples, slow.samples);
    EXPECT_EQ(window_->StartSlider()->value(), start) << "the selection stays";
    EXPECT_EQ(window_->EndSlider()->value(), end);
    EXPECT_EQ(window_->StartEdit()->text(), "1000.00");
}

} // namespace
