#include "game/delivery/ui/ViewerQuestion.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Wnd.h"

namespace {

struct Answer {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    bool yes = false;
    bool cancelled = false;
    QPointer<QMessageBox> box; // user-interface thread only
};

} // namespace

DeliveryAccessQuestion MakeViewerQuestion(uint32_t timeoutMs) {
    return [timeoutMs](uint32_t address, DeliveryQuestionCancel& cancel) {
        auto answer = std::make_shared<Answer>();
        const QString question = QString::fromStdString(DottedAddress(address)) +
                                 QString::fromUtf8("からの接続要求があります\n接続しますか");
        QMetaObject::invokeMethod(
            qApp,
            [answer, question, timeoutMs] {
                {
                    std::lock_guard lock(answer->lock);
                    if (answer->cancelled) return; // the service stopped before the box showed
                }
                ui::CWnd* main = ui::GetMainWnd();
                auto* box = new QMessageBox(QMessageBox::Question, ui::ToQ(ui::AppTitle()), question,
                                            QMessageBox::Yes | QMessageBox::No, main ? main->Widget() : nullptr);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setObjectName("viewerQuestion");
                ui::SetDarkTitleBar(box);
                QObject::connect(box, &QMessageBox::finished, [answer, box](int) {
                    std::lock_guard lock(answer->lock);
                    answer->yes = box->clickedButton() == box->button(QMessageBox::Yes);
                    answer->answered = true;
                    answer->done.notify_all();
                });
                QTimer::singleShot(timeoutMs, box, [box] { box->reject(); });
                // Not modal: the game goes on while the question waits for its answer.
                box->setWindowModality(Qt::NonModal);
                answer->box = box;
                box->show();
            },
            Qt::QueuedConnection);
        // A stop ends the wait at once (the stopping thread may be the user-
        // interface thread, which then cannot answer) and takes the box away.
        cancel.OnCancel([answer] {
            {
                std::lock_guard lock(answer->lock);
                answer->cancelled = true;
                answer->done.notify_all();
            }
            QMetaObject::invokeMethod(
                qApp,
                [answer] {
                    if (answer->box) answer->box->reject();
                },
                Qt::QueuedConnection);
        });
        std::unique_lock lock(answer->lock);
        // The box closes itself at the time-out; the extra second covers a user-
        // interface thread that is busy when it falls due.
        answer->done.wait_for(lock, std::chrono::milliseconds(timeoutMs + 1000),
                              [&] { return answer->answered || answer->cancelled; });
        if (!answer->answered && !answer->cancelled) {
            // Given up on a busy user-interface thread: the answer is no, and the
            // question goes too, whether it is shown already or not yet.
            answer->cancelled = true;
            lock.unlock();
            QMetaObject::invokeMethod(
                qApp,
                [answer] {
                    if (answer->box) answer->box->reject();
                },
                Qt::QueuedConnection);
            return false;
        }
        return answer->answered && answer->yes && !answer->cancelled;
    };
}
