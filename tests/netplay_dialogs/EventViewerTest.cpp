// The connection event viewer over a log of the connection.
#include <gtest/gtest.h>

#include <deque>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "game/netplay/ui/DlgEventViewer.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;
using namespace netplayui;

namespace {

// The log holds 300 connections and four single entries, 304 in all. The totals show that the
// first digit of a code sets its type: 4 is information (300 + 2 = 302), 8 a warning and C an
// error.
TEST(EventViewer, FiltersHideRowsButTheTotalsCountEveryEntry) {
    std::deque<NetLogEntry> log;
    for (int i = 0; i < 300; ++i) log.push_back({0x40020005, u"guest@127.0.0.1", 0});
    log.push_back({0x80020066, u"mallory@10.0.0.1", 0});
    log.push_back({0xC00200CB, u"10.0.0.2", 0});
    log.push_back({0x40020001, u"", 0});
    // A code without a text of its own is still listed and counted as information; its row reads
    // No Message.
    log.push_back({0x40020099, u"x", 0});
    CDlgEventViewer dlg(log);
    ASSERT_TRUE(dlg.Create(nullptr));
    auto& list = dlg.Item<CListCtrl>(CDlgEventViewer::IDC_LIST);
    EXPECT_EQ(304, list.GetItemCount());
    EXPECT_EQ(u"総数:304 情報:302 警告:1 エラー:1", dlg.GetDlgItemText(CDlgEventViewer::IDC_TOTALS));
    EXPECT_EQ(u"guest@127.0.0.1と接続しました。", list.GetItemText(0, 2));
    EXPECT_EQ(u"情報", list.GetItemText(0, 1));
    EXPECT_EQ(u"mallory@10.0.0.1からの接続要求を拒否しました。", list.GetItemText(300, 2));
    EXPECT_EQ(u"接続サービスを開始しました。", list.GetItemText(302, 2));
    EXPECT_EQ(u"No Message", list.GetItemText(303, 2));

    // The filters start switched on, so each of these clicks hides a type: 304 - 1 = 303 rows,
    // then 303 - 302 = 1. Rows are numbered among the shown ones, so the error, entry 301 of the
    // log, becomes row 0.
    dlg.ClickButton(CDlgEventViewer::IDC_WARNING);
    EXPECT_EQ(303, list.GetItemCount());
    EXPECT_EQ(u"総数:304 情報:302 警告:1 エラー:1", dlg.GetDlgItemText(CDlgEventViewer::IDC_TOTALS));
    dlg.ClickButton(CDlgEventViewer::IDC_INFORMATION);
    EXPECT_EQ(1, list.GetItemCount());
    EXPECT_EQ(u"エラー", list.GetItemText(0, 1));
    dlg.ClickButton(CDlgEventViewer::IDC_ERROR);
    EXPECT_EQ(0, list.GetItemCount());
    EXPECT_EQ(u"", dlg.CopyText());
    // The second click brings the error row back, so the copied text has a line again. The text
    // looked for starts behind the time, which is left unchecked.
    dlg.ClickButton(CDlgEventViewer::IDC_ERROR);
    const std::u16string copied = dlg.CopyText();
    EXPECT_NE(std::u16string::npos, copied.find(u" エラー 10.0.0.2からデータ異常パケットを受信しました。\r\n"));

    // Esc only hides the window; the close box also tells the owner, which
    // clears its check box and the stored flag.
    bool closed = false;
    dlg.onClosed = [&] { closed = true; };
    dlg.ShowWindow(true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the checks can follow at once.
    QCoreApplication::sendEvent(dlg.Widget(), &esc);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_FALSE(closed);
    dlg.ShowWindow(true);
    dlg.Widget()->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
}

// The time and type columns keep their share of the window's width; the message
// column takes what its texts need.
TEST(EventViewer, ColumnsFollowTheWindowWidth) {
    std::deque<NetLogEntry> log;
    log.push_back({0x40020005, u"guest@127.0.0.1", 0});
    CDlgEventViewer dlg(log);
    ASSERT_TRUE(dlg.Create(nullptr));
    auto& list = dlg.Item<CListCtrl>(CDlgEventViewer::IDC_LIST);
    // The columns are 80 and 50 of 607 units. The width the window opened with is measured, not
    // assumed, and the products are cut to whole pixels.
    const double scale = dlg.GetClientRect().Width() / 607.0;
    EXPECT_EQ(int(80 * scale), list.GetColumnWidth(0));
    EXPECT_EQ(int(50 * scale), list.GetColumnWidth(1));

    // The low word carries the width and the high word the height. 1214 is twice 607, so the
    // columns double to 160 and 100.
    dlg.SendMessage(WM_SIZE, 0, 1214 | (400 << 16));
    EXPECT_EQ(160, list.GetColumnWidth(0));
    EXPECT_EQ(100, list.GetColumnWidth(1));
    dlg.DestroyWindow();
}

} // namespace
