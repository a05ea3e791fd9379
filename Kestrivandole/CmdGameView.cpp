#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/MainWindow.h"

namespace kestrivandole {

void RegisterGameViewCommands(DocCommands& doc)
{
    commands::CommandRegistry& r = doc.Registry();
    // The view handles these before the document sees them.
    const auto none = [] {};
    r.Add({ID_GAME_NEW, u"対局(&G)", u"新規対局(&N)", u"新しい対局を準備します\n新規対局"}, none);
    r.Add({ID_GAME_START, u"対局(&G)", u"対局開始(&S)", u"対局を開始します\n対局開始"}, none);
    r.Add({ID_GAME_STOP, u"対局(&G)", u"対局中断(&P)", u"対局を中断します\n対局中断"}, none);
    r.Add({ID_GAME_TAKEBACK, u"対局(&G)", u"一手戻す(&B)", u"一手戻します\n一手戻す"}, none);
    r.Add({ID_GAME_RESIGN, u"対局(&G)", u"投了(&R)", u"投了します\n投了"}, none);
    r.AddSeparator(u"対局(&G)");
    r.Add({ID_GAME_HUMAN_BLACK, u"対局(&G)", u"人間が黒(&K)", u"\n人間が黒"}, none);
    r.Add({ID_GAME_HUMAN_WHITE, u"対局(&G)", u"人間が白(&W)", u"\n人間が白"}, none);
    r.Add({ID_GAME_AUTOPLAY, u"対局(&G)", u"コンピュータ同士(&A)", u"\nコンピュータ同士"}, none);
    r.Add({ID_GAME_TWO_HUMANS, u"対局(&G)", u"人間同士(&H)", u"\n人間同士"}, none);
    MainFrame& frame = doc.App().Frame();
    r.Add({ID_VIEW_FULLSCREEN, u"表示(&V)", u"全画面表示(&F)", u"\n全画面表示"},
          [&frame] { frame.SetFullScreen(!frame.IsFullScreen()); },
          [&frame](ui::CCmdUI& ui) { ui.SetCheck(frame.IsFullScreen() ? 1 : 0); });
    r.Add({ID_APP_ABOUT, u"ヘルプ(&H)", u"バージョン情報(&A)...", u"\nバージョン情報"}, [&frame] { frame.ShowAbout(); });
}

void RunExtBarAssignment(DocCommands&, int) {}

} // namespace kestrivandole
