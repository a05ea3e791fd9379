/*
 * Opens the information dialog modally and checks its row limit, headers, column widths and close
 * button from inside the running dialog. Each test queues a handler with test::PushModal before
 * calling DoModal; the handler receives the open window, inspects it and ends it, and DoModal then
 * returns. Values judged after closing are copied into locals captured by reference, because the
 * list is read while the dialog is still open.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidget>

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"

using namespace ui;

TEST(DlgInfoDisp, ListsAtMost128RowsUnderItemAndInformationHeaders) {
    struct Row {
        const char* name;
        int added;
        int shown;
    } rows[] = {{"one row", 1, 1}, {"exactly the limit", 128, 128}, {"rows past the limit are ignored", 130, 128}};
    for (const Row& r : rows) {
        CDlgInfoDisp dlg;
        dlg.title = u"プロパティ";
        for (int i = 0; i < r.added; ++i) {
            const std::string n = std::to_string(i);
            dlg.AddItem(std::u16string(n.begin(), n.end()), u"値" + std::u16string(n.begin(), n.end()));
        }
        // Starts at -1, a value no list can report, so a handler that never ran fails the row
        // check.
        int count = -1;
        std::u16string last, caption;
        QString header0, header1;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgInfoDisp&>(w);
            auto& list = d.Item<CListCtrl>(CDlgInfoDisp::IDC_LIST);
            count = list.GetItemCount();
            // Rows are named by their index, so the last one shows which end was cut: adding 130
            // leaves 0 to 127, and the last name must be "127", not "129".
            last = list.GetItemText(count - 1, 0);
            caption = d.GetWindowText();
            header0 = list.Tree()->headerItem()->text(0);
            header1 = list.Tree()->headerItem()->text(1);
            d.EndDialog(IDOK);
        });
        dlg.DoModal();
        EXPECT_EQ(count, r.shown) << r.name;
        const std::string n = std::to_string(r.shown - 1);
        EXPECT_EQ(last, std::u16string(n.begin(), n.end())) << r.name;
        EXPECT_EQ(caption, u"プロパティ") << r.name;
        EXPECT_EQ(header0, QString::fromUtf8("項目")) << r.name;
        EXPECT_EQ(header1, QString::fromUtf8("情報")) << r.name;
    }
}

TEST(DlgInfoDisp, TheValueColumnReachesTheRightEdgeOfTheList) {
    CDlgInfoDisp dlg;
    dlg.AddItem(u"名前", u"短い");
    int used = 0, viewport = 0;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgInfoDisp&>(w);
        auto& list = d.Item<CListCtrl>(CDlgInfoDisp::IDC_LIST);
        QCoreApplication::processEvents();
        used = list.GetColumnWidth(0) + list.GetColumnWidth(1);
        viewport = list.Tree()->viewport()->width();
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
    // Without this, a viewport still at width 0 would satisfy the next check whatever the columns
    // measure.
    EXPECT_GT(viewport, 0);
    EXPECT_GE(used, viewport);
}

TEST(DlgInfoDisp, ResizingKeepsTheNameColumnsShareAndTheCloseButtonCancels) {
    CDlgInfoDisp dlg;
    dlg.AddItem(u"名前", u"値");
    struct Size {
        double widthFactor;
        double heightFactor;
    };
    // Factors apply to the first size, not to the previous one, so the last step shrinks the
    // window back to where it began.
    const Size sizes[] = {{1.5, 1.0}, {2.0, 1.5}, {1.0, 1.0}};
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgInfoDisp&>(w);
        auto& list = d.Item<CListCtrl>(CDlgInfoDisp::IDC_LIST);
        QWidget* window = d.Widget();
        const QSize first = window->size();
        for (const Size& s : sizes) {
            SCOPED_TRACE(s.widthFactor);
            window->resize(int(first.width() * s.widthFactor), int(first.height() * s.heightFactor));
            QCoreApplication::processEvents();
            // Column 0 is 85 of the 236 units across the client area; column 1 fills the list.
            EXPECT_EQ(list.GetColumnWidth(0), int(85 * (d.GetClientRect().Width() / 236.0)));
            EXPECT_GE(list.GetColumnWidth(0) + list.GetColumnWidth(1), list.Tree()->viewport()->width());
            EXPECT_LE(list.Tree()->geometry().right(), window->width()) << "the list follows the dialog";
        }
        CWnd* close = d.GetDlgItem(IDCANCEL);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->GetWindowText(), u"閉じる");
        // Ends the dialog through its own button, so DoModal below returns IDCANCEL.
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}
