#include "game/delivery/ui/ViewerQuestion.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <atomic>
#include <thread>

#include "platform/ui/DarkMode.h"

namespace {

QMessageBox* OpenQuestion() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "viewerQuestion" && box->isVisible())
            return box;
    return nullptr;
}

// Runs the question on a connection-like thread while this (the user-interface)
// thread keeps its event loop going; act is done to the box once it shows.
// A question asked from a thread of its own, as the server asks it, with its box
// shown; No closes it and waits for the asker.
class PendingQuestion {
public:
    PendingQuestion()
        : asker_([this] {
              DeliveryQuestionCancel cancel;
              result_ = MakeViewerQuestion(60000)(0x0771CBCBu, cancel) ? 1 : 0;
          }) {
        while (!(box_ = OpenQuestion())) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QMessageBox* Box() const { return box_; }
    int AnswerNo() {
        box_->button(QMessageBox::No)->click();
        while (result_.load() < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        asker_.join();
        QCoreApplication::processEvents();
        return result_.load();
    }

private:
    std::atomic<int> result_{-1};
    std::thread asker_;
    QMessageBox* box_ = nullptr;
};

int Ask(uint32_t timeoutMs, QMessageBox::StandardButton press, QString* text = nullptr) {
    std::atomic<int> result{-1};
    std::thread asker([&] {
        DeliveryQuestionCancel cancel;
        result = MakeViewerQuestion(timeoutMs)(0x0771CBCBu, cancel) ? 1 : 0;
    });
    bool pressed = false;
    while (result.load() < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QMessageBox* box = OpenQuestion(); box && !pressed && press != QMessageBox::NoButton) {
            if (text) *text = box->text();
            box->button(press)->click();
            pressed = true;
        }
    }
    asker.join();
    QCoreApplication::processEvents();
    return result.load();
}

TEST(ViewerQuestionTest, AnswersComeFromTheUserInterfaceThread) {
    QString text;
    EXPECT_EQ(Ask(60000, QMessageBox::Yes, &text), 1);
    EXPECT_EQ(text, QString::fromUtf8("203.203.113.7からの接続要求があります\n接続しますか"));
    EXPECT_EQ(Ask(60000, QMessageBox::No), 0);
    EXPECT_EQ(OpenQuestion(), nullptr);
}

// Several viewers may wait for an answer: the box must leave the game's windows
// and menus usable meanwhile.
TEST(ViewerQuestionTest, TheQuestionBlocksNoWindow) {
    PendingQuestion question;
    EXPECT_EQ(question.Box()->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(question.AnswerNo(), 0);
}

// On a dark desktop the question is dark as the program's other boxes are; on a
// light one it keeps the application's colours.
TEST(ViewerQuestionTest, TheQuestionFollowsTheDesktopsDarkMode) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::ResetDarkModeForTest([dark](int& lightTheme) {
            lightTheme = dark ? 0 : 1;
            return true;
        });
        PendingQuestion question;
        const QColor window = question.Box()->palette().color(QPalette::Window);
        const QColor text = question.Box()->palette().color(QPalette::WindowText);
        if (dark) {
            EXPECT_LT(window.lightness(), 64) << window.name().toStdString();
            EXPECT_GT(text.lightness(), 192) << text.name().toStdString();
        } else {
            EXPECT_EQ(window, QApplication::palette().color(QPalette::Window));
        }
        EXPECT_EQ(question.AnswerNo(), 0);
    }
    ui::ResetDarkModeForTest({});
}

// A user-interface thread too busy to show the question within its time: the
// asker takes no for an answer, and the question does not show up afterwards.
TEST(ViewerQuestionTest, AQuestionNotShownInTimeIsNoAndNeverShows) {
    std::atomic<int> result{-1};
    std::thread asker([&] {
        DeliveryQuestionCancel cancel;
        result = MakeViewerQuestion(50)(0x0771CBCBu, cancel) ? 1 : 0;
    });
    asker.join(); // this thread runs no event until the asker has given up
    QCoreApplication::processEvents();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(OpenQuestion(), nullptr);
}

TEST(ViewerQuestionTest, NoAnswerIsNoAndTheBoxCloses) {
    EXPECT_EQ(Ask(50, QMessageBox::NoButton), 0);
    EXPECT_EQ(OpenQuestion(), nullptr);
}

// A stop of the service cancels the question: the asking thread gets no at once
// although nobody answers, and the box goes away.
TEST(ViewerQuestionTest, ACancelledQuestionIsNoAndTheBoxCloses) {
    DeliveryQuestionCancel cancel;
    std::atomic<int> result{-1};
    std::thread asker([&] { result = MakeViewerQuestion(60000)(0x0771CBCBu, cancel) ? 1 : 0; });
    while (!OpenQuestion()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    cancel.Cancel();
    asker.join(); // without processing events: the answer may not come from here
    EXPECT_EQ(result.load(), 0);
    while (OpenQuestion()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace
