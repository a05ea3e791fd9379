// sounddialogs chooser|capture|page [RESOURCE_FOLDER]
// Shows one of the sound dialogs modally. The built-in sounds are taken from
// RESOURCE_FOLDER/Design/ (default: the game program's Resource folder of the
// build tree); the own sound, the work file and the design live in a temporary
// folder that is removed at the end.
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/sound/ui/DlgSndRec.h"
#include "game/sound/ui/DlgWaveSelect.h"
#include "game/sound/ui/PageThemeSound.h"
#include "platform/base/CodePage.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sounddialogs chooser|capture|page [RESOURCE_FOLDER]\n");
        return 2;
    }
    ui::UiApplication app(argc, argv);
    const std::string what = argv[1];
    std::string resource = argc > 2 ? argv[2] : "Kestrivandole/Resource";
    QTemporaryDir work;
    const std::u16string workFolder = platform::Utf8ToUtf16(work.path().toStdString());

    SoundPlaces places;
    places.count = [resource](int) {
        int k = 1;
        while (std::filesystem::exists(resource + "/Design/Sound" + std::to_string(k) + ".dat")) ++k;
        return k;
    };
    places.path = [resource, workFolder](int row, int column) {
        if (column == 0) return workFolder + u"/Own" + platform::Utf8ToUtf16(std::to_string(row)) + u".dat";
        return platform::Utf8ToUtf16(resource + "/Design/Sound" + std::to_string(column) + ".dat");
    };
    places.workFile = workFolder + u"/EditWork.wav";

    if (what == "capture") {
        CDlgSndRec dialog(places.workFile);
        return int(dialog.DoModal());
    }
    if (what == "chooser") {
        int choice = 9, wait = -1;
        CDlgWaveSelect dialog(places);
        dialog.SetParams(u"効果音設定 - 着手", 12, &choice, &wait, 0);
        return int(dialog.DoModal());
    }
    if (what == "page") {
        int32_t sound[kSoundEvents], wait[kSoundEvents];
        char16_t ja[kSoundTexts][kSoundTextUnits] = {}, en[kSoundTexts][kSoundTextUnits] = {};
        for (int e = 0; e < kSoundEvents; ++e) {
            sound[e] = e + 1;
            wait[e] = kSoundEventTable[e].defaultWait;
        }
        const std::u16string ja1 = u"対局を開始しました。%TURN%番です。", en1 = u"Game started. %TURN%.'s turn.";
        std::copy(ja1.begin(), ja1.end(), ja[1]);
        std::copy(en1.begin(), en1.end(), en[1]);
        CTts tts;
        tts.Init();
        CPageThemeSound::Selection selection;
        selection.text = 1;
        for (int i = 0; i < tts.GetVoiceCount(); ++i)
            if (tts.GetVoiceLanguage(i) == kLanguageJapanese) selection.voice = i;
        // The page outlives the sheet that refers to it.
        CPageThemeSound page({sound, wait, ja, en}, places, &tts, &selection);
        ui::CPropertySheet sheet(u"デザイン設定");
        sheet.AddPage(&page);
        return int(sheet.DoModal());
    }
    std::fprintf(stderr, "unknown dialog: %s\n", what.c_str());
    return 2;
}
