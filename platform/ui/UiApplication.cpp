#include "platform/ui/UiApplication.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QThread>

#include <clocale>

#include "platform/ui/Dispatcher.h"
#include "platform/ui/UiLoop.h"

namespace ui {

namespace {
int g_argc = 1;
char g_arg0[] = "ks";
char* g_argv[] = {g_arg0, nullptr};

std::function<void()>& EventExceptionHandler() {
    static std::function<void()> handler;
    return handler;
}

// Every event goes through notify: the one place where an exception thrown by an
// event's handler can still be caught before it unwinds through the toolkit.
class GuardedApplication final : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            const std::function<void()> handler = EventExceptionHandler();
            if (!handler) throw;
            handler();
            return false;
        }
    }
};
} // namespace

void SetEventExceptionHandler(std::function<void()> handler) { EventExceptionHandler() = std::move(handler); }

UiApplication::UiApplication(int& argc, char** argv) {
    if (!QApplication::instance()) app_ = std::make_unique<GuardedApplication>(argc, argv);
    Init();
}

UiApplication::UiApplication() {
    if (!QApplication::instance()) app_ = std::make_unique<GuardedApplication>(g_argc, g_argv);
    Init();
}

UiApplication::~UiApplication() {
    if (installedLoop_ && platform::HasOwnerLoop() && &platform::OwnerLoop() == &TheUiLoop())
        platform::SetOwnerLoop(nullptr);
}

void UiApplication::Init() {
    // The toolkit takes the whole locale from the environment; numbers must not
    // follow it. Scores, values and the files' texts are read and written with
    // a decimal point, whatever the user's language writes.
    std::setlocale(LC_NUMERIC, "C");
    if (!platform::HasOwnerLoop()) {
        platform::SetOwnerLoop(&TheUiLoop());
        installedLoop_ = true;
    }
    QFont font(DialogFontFamily(), 9);
    QApplication::setFont(font);
    InstallQtTranslations();
    detail::RescheduleTimers();
}

int UiApplication::Exec() { return QApplication::exec(); }

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void ProcessUntilIdle() {
    // Handlers may post further messages or arm timers that are already due; keep
    // going until a whole round finds nothing. The bound only guards against a
    // handler that re-posts to itself forever.
    for (int round = 0; round < 100000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        int fired = detail::FireDueTimers();
        if (fired == 0 && detail::PendingPosts() == 0) break;
    }
}

const char* DialogFontFamily() {
    static const char* family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* f : {"Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "VL PGothic"})
            if (families.contains(QString::fromLatin1(f))) return f;
        return "Sans Serif";
    }();
    return family;
}

} // namespace ui
