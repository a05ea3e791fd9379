// Sondravelin: the audio clip editor. The only argument is the WAV file to open
// (the game program passes its work file); without one the editor starts empty.
#include <QApplication>

#include <clocale>

#include "Sondravelin/ui/EditorWindow.h"
#include "platform/ui/QtTranslations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Numbers keep their decimal point whatever locale the toolkit took.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Sondravelin");
    ui::InstallQtTranslations();
    sondra::EditorWindow window;
    window.show();
    if (argc > 1 && argv[1][0]) window.LoadWhenShown(argv[1]);
    return app.exec();
}
