/*
 * Shows the event-log switches as check boxes and stores them in the settings record. One index
 * ties everything together: position i in kFlagControls, flags_ and logFlags means the same
 * switch, so index 2 is control 1043 and logFlags[2]. The handlers, the exchange, the load and the
 * save all loop over that order, and reordering the table alone would attach boxes to the wrong
 * flags.
 */
#include "ZKWorker/ZKWorkerConf/PageLog.h"

#include "platform/ui/DarkMode.h"

using namespace ui;

// SERVICEON, SERVICEOFF, SERVERON, SERVEROFF, CLIENTON, CLIENTOFF, CONFIRMERR,
// SENDRETRY, SENDERR, DUPRECV, DUPACK, SEQERR, CONDENY, DATERR.
const int CPageLog::kFlagControls[LOG_FLAG_COUNT] = {1064, 1065, 1043, 1045, 1046, 1047, 1049,
                                                     1038, 1054, 1056, 1057, 1052, 1048, 1044};

namespace {

// clang-format off
const DialogTemplate kPageLogTemplate{
    110, u"ロギング", 250, 220, 9,
    {
        {Ctl::Group, -1, u"情報ログ", 7, 4, 236, 58},
        {Ctl::Check, 1064, u"サービス起動(&1)", 14, 17, 116, 10},
        {Ctl::Check, 1065, u"サービス終了(&2)", 132, 17, 106, 10},
        {Ctl::Check, 1043, u"アクティブ接続(&3)", 14, 31, 116, 10},
        {Ctl::Check, 1045, u"サーバー切断(&4)", 132, 31, 106, 10},
        {Ctl::Check, 1046, u"パッシブ接続(&5)", 14, 45, 116, 10},
        {Ctl::Check, 1047, u"クライアント切断(&6)", 132, 45, 106, 10},
        {Ctl::Group, -1, u"警告ログ", 7, 68, 236, 44},
        {Ctl::Check, 1038, u"送信リトライ(&X)", 14, 81, 116, 10},
        {Ctl::Check, 1048, u"接続拒否(&Z)", 132, 81, 106, 10},
        {Ctl::Check, 1057, u"多重アクノリッジ受信(&A)", 14, 95, 116, 10},
        {Ctl::Check, 1056, u"多重パケット受信(&R)", 132, 95, 106, 10},
        {Ctl::Group, -1, u"エラーログ", 7, 118, 236, 44},
        {Ctl::Check, 1049, u"接続確認による切断(&E)", 14, 131, 116, 10},
        {Ctl::Check, 1054, u"送信エラーによる切断(&K)", 132, 131, 106, 10},
        {Ctl::Check, 1052, u"シーケンス異常パケット受信(&S)", 14, 145, 116, 10},
        {Ctl::Check, 1044, u"データ異常パケット受信(&P)", 132, 145, 106, 10},
    }};
// clang-format on

} // namespace

CPageLog::CPageLog(CZKWorkerConfApp& app) : CSettingsPage(&kPageLogTemplate, app) {}

const MessageMap* CPageLog::GetMessageMap() const {
    static const MessageMap map = [this] {
        MapOf<CPageLog> m(CSettingsPage::GetMessageMap());
        // Every box shares one handler, so a new control id in the table needs no further entry
        // here.
        for (int id : kFlagControls) m.Clicked(id, &CPageLog::OnModified);
        return m.Build();
    }();
    return &map;
}

BOOL CPageLog::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    for (int i = 0; i < LOG_FLAG_COUNT; ++i) flags_[i] = app_.settings.record.logFlags[i];
    // The members must be loaded first, since this call copies them into the boxes.
    UpdateData(false);
    // Filling the page is not an edit, so it starts out unmodified.
    SetPageModified(false);
    return TRUE;
}

void CPageLog::DoDataExchange(CDataExchange* pDX) {
    // A control id that the template lacks would break this exchange, so table and template must
    // list the same ids.
    for (int i = 0; i < LOG_FLAG_COUNT; ++i) DDX_Check(pDX, kFlagControls[i], flags_[i]);
}

bool CPageLog::SaveToSettings() {
    if (!UpdateData(true)) return false;
    // Any nonzero state is stored as 1.
    for (int i = 0; i < LOG_FLAG_COUNT; ++i) app_.settings.record.logFlags[i] = flags_[i] ? 1 : 0;
    return true;
}
