/*
 * Lays out the version page and fills it from texts the application object already holds. It
 * queries nothing itself and has no refresh, so the page shows what those texts were when the
 * dialog was created.
 */
#include "ZKWorker/ZKWorkerConf/PageVer.h"

#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/ZKWorkerConf/ConfIcon.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DarkMode.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kPageVerTemplate{
    113, u"バージョン", 250, 220, 9,
    {
        {Ctl::Icon, CPageVer::IDC_PROGRAM_ICON, u"", 10, 10, 20, 20},
        {Ctl::Static, -1, u"" ZKWORKERCONF_VERSION_TEXT, 40, 16, 196, 9},
        {Ctl::Group, -1, u"ZKWorker", 7, 40, 236, 34},
        {Ctl::Static, CPageVer::IDC_SERVICE_VERSION, u"", 14, 54, 222, 12},
        {Ctl::Group, -1, u"評価データ", 7, 80, 236, 62},
        {Ctl::Static, -1, u"名称", 14, 94, 40, 9},
        {Ctl::Static, CPageVer::IDC_EVAL_NAME, u"", 56, 94, 180, 9},
        {Ctl::Static, -1, u"製作者", 14, 109, 40, 9},
        {Ctl::Static, CPageVer::IDC_EVAL_CREATOR, u"", 56, 109, 180, 9},
        {Ctl::Static, -1, u"更新日時", 14, 124, 40, 9},
        {Ctl::Static, CPageVer::IDC_EVAL_TIME, u"", 56, 124, 180, 9},
    }};
// clang-format on

} // namespace

CPageVer::CPageVer(CZKWorkerConfApp& app) : CPropertyPage(&kPageVerTemplate), app_(app) {}

// serviceVersion and the three eval texts in app_ have to be filled before this runs, because they
// are handed to the controls only here and a later change would not reach the page.
BOOL CPageVer::OnInitDialog() {
    SetDarkTitleBar(GetSheet());
    Item<CStaticIcon>(IDC_PROGRAM_ICON).SetIcon(ZKWorkerConfIcon());
    SetDlgItemText(IDC_SERVICE_VERSION, app_.serviceVersion);
    SetDlgItemText(IDC_EVAL_NAME, app_.evalName);
    SetDlgItemText(IDC_EVAL_CREATOR, app_.evalCreator);
    SetDlgItemText(IDC_EVAL_TIME, app_.evalTime);
    return TRUE;
}
