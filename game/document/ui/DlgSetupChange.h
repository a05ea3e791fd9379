#pragma once
// Variation settings: how often and where computer players choose a book move
// that is not the best, per colour. Book values are shown in discs and stored in
// 1/500 disc; OK stores them into the play-control record and writes its file.
#include <string>

#include "platform/ui/Dialog.h"
#include "shared/engine/PlayControlRecord.h"

class CDlgSetupChange : public ui::CDialog {
public:
    enum : int { IDC_DEFAULTS = 2118 };
    // Per colour: variation on, lowest value, highest value, first move, last
    // move, percent, maximum count, evaluation after the maximum.
    static const int kBlackIds[8];
    static const int kWhiteIds[8];

    CDlgSetupChange(PlayControlRecord& record, std::string nativePath, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    struct Side {
        int on, lowest, highest, first, last, percent, maxCount, stopAfterMax;
    };
    void UpdateEnabling();
    void OnVariationClick();
    void OnDefaults();

    PlayControlRecord& record_;
    std::string path_;
    Side sides_[2]{};
};
