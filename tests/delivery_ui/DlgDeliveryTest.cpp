/*
 * Plays a user at the delivery settings dialog and the QR window it opens, checking the texts, the
 * messages and the values handed back. A test builds the dialog from stored values and made-up
 * addresses, queues a callback with PushModal and then calls DoModal, which hands the running
 * dialog to that callback. Order matters: a step must be queued before the action that opens its
 * window, so steps for message boxes and the QR window are pushed inside the callback, ahead of
 * the click or key that raises them. Results are read once DoModal has returned.
 */
#include "game/delivery/ui/DlgDelivery.h"
#include "game/delivery/BoardImageServer.h"
#include "game/delivery/ui/DlgQRDisp.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

// The first octet sits in the lowest byte: 0xC0, 0xA8, 0x01, 0x0A read upwards give 192, 168, 1,
// 10.
constexpr uint32_t kLan = 0x0A01A8C0u;  // 192.168.1.10
// Left out of the interface list below on purpose, so it can stand for a stored address that no
// interface has.
constexpr uint32_t kWifi = 0x0501A8C0u; // 192.168.1.5

// Replaces the machine's real network, so the expected URLs hold on any host. The host argument
// changes the host address alone; the interface list stays loopback and kLan even when host is 0.
CDlgDelivery::AddressSource FakeAddresses(uint32_t host) {
    CDlgDelivery::AddressSource s;
    // Captured by value, because the source is called after this function has returned.
    s.hostAddress = [host] { return host; };
    // Loopback first, as the interfaces list it.
    s.interfaceAddresses = [] { return std::vector<uint32_t>{0x0100007Fu, kLan}; };
    return s;
}

// What zbarimg reads from a picture, empty when it finds no code (or is missing).
std::string DecodeQr(const QImage& image) {
    // Lives until the function returns, so the picture is still on disk while zbarimg reads it.
    testsupport::TempFolder dir("ks_qr_");
    const std::string file = dir.File("symbol.png");
    if (!image.save(QString::fromStdString(file))) return {};
    std::string out;
    // With --raw and -q the tool prints the decoded text without a type prefix or statistics, and
    // its error output is discarded, so a missing tool leaves out empty.
    if (FILE* p = ::popen(("zbarimg --raw -q " + file + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end that zbarimg adds has been cut off, so the result compares directly with the
    // URL.
    return out;
}

class DeliveryDialogTest : public ::testing::Test {
protected:
    // The script is shared by the whole process, so steps left over from one test would otherwise
    // answer the next test's dialogs.
    void SetUp() override { test::ClearModalScript(); }
};

TEST_F(DeliveryDialogTest, OpensWithTheStoredValuesAndTheAddress) {
    // The four stored values are mode, port, bind address and restriction, in that order; a bind
    // address of 0 means listening on every address.
    CDlgDelivery dlg({0, 8080, 0, 0}, FakeAddresses(kLan));
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        EXPECT_EQ(d.Item<CComboBox>(CDlgDelivery::IDC_MODE).GetCurSel(), 0);
        // With no single address chosen, the URL names the host address, followed by the stored
        // port.
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://192.168.1.10:8080");
        EXPECT_EQ(d.GetDlgItemInt(CDlgDelivery::IDC_PORT), 8080);
        EXPECT_EQ(d.Item<CComboBox>(CDlgDelivery::IDC_BIND).GetCount(), 3); // every address, loopback, LAN
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DeliveryDialogTest, EnterRefreshesTheUrlWithoutClosing) {
    CDlgDelivery dlg({2, 8080, 0, 0}, FakeAddresses(kLan));
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        // The window has to be active for the focus move and the key below to work as they do for
        // a user.
        uitest::Activate(d.Widget());
        d.SetDlgItemText(CDlgDelivery::IDC_PORT, u"9000");
        d.GotoDlgCtrl(CDlgDelivery::IDC_PORT);
        uitest::KeyToFocus(d.GetDlgItem(CDlgDelivery::IDC_PORT)->Widget(), Qt::Key_Return);
        // Return in a dialog commonly presses the default button, so both the modal loop and the
        // end flag are checked to show that the dialog stayed open.
        EXPECT_TRUE(d.IsModalRunning());
        EXPECT_FALSE(d.HasEnded());
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://192.168.1.10:9000");
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Result().mode, 2);
    // The port comes from the field as edited, not from the 8080 the dialog was built with.
    EXPECT_EQ(dlg.Result().port, 9000);
}

TEST_F(DeliveryDialogTest, PortOutsideTheRangeIsRefused) {
    // The two values just outside the accepted range of 1 to 65535, one at either end.
    for (const char16_t* text : {u"0", u"65536"}) {
        // SetUp runs once per test, not per round, so the script is emptied here again.
        test::ClearModalScript();
        CDlgDelivery dlg({1, 8080, 0, 0}, FakeAddresses(kLan));
        test::PushModal([text](CWnd& w) {
            auto& d = static_cast<CDlgDelivery&>(w);
            d.SetDlgItemText(CDlgDelivery::IDC_PORT, text);
            // Answers the message box that the refused OK raises; it must be queued first, because
            // the box opens during the click.
            test::PushModalResult(IDOK);
            d.ClickButton(IDOK);
            EXPECT_FALSE(d.HasEnded());
            // The refusal left the dialog open, so the callback has to end it by cancelling, which
            // skips the port's range check.
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_FALSE(test::ShownMessages().empty());
        EXPECT_EQ(test::ShownMessages().back().text, u"1 から 65535 までの整数を入力してください。");
    }
}

// A refused port is reported, and the URL still follows the number typed, as the
// QR window shows it: both name the same address.
TEST_F(DeliveryDialogTest, TheUrlFollowsARefusedPortAsTheQrWindowDoes) {
    const struct {
        const char* name;
        bool enter;
    } rows[] = {{"leaving the field", false}, {"Enter", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ClearModalScript();
        // Clears the messages of the previous round, which would otherwise satisfy the check below
        // that one was shown.
        test::ShownMessages().clear();
        CDlgDelivery dlg({1, 8080, 0, 0}, FakeAddresses(kLan));
        // Declared outside the callbacks because the QR window is gone by the time the symbol is
        // compared.
        QImage symbol;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgDelivery&>(w);
            uitest::Activate(d.Widget());
            d.GotoDlgCtrl(CDlgDelivery::IDC_PORT);
            d.SetDlgItemText(CDlgDelivery::IDC_PORT, u"70000");
            // The box takes the focus from the field, which may report the value once more.
            test::PushModalResult(IDOK);
            // A spare answer for a possible second box. Whether it is used depends on the focus
            // change, so the checks below accept one message or several with the same text.
            test::PushModalResult(IDOK);
            if (r.enter)
                uitest::KeyToFocus(d.GetDlgItem(CDlgDelivery::IDC_PORT)->Widget(), Qt::Key_Return);
            else
                d.GotoDlgCtrl(CDlgDelivery::IDC_MODE);
            EXPECT_FALSE(d.HasEnded());
            EXPECT_FALSE(test::ShownMessages().empty());
            for (const auto& m : test::ShownMessages())
                EXPECT_EQ(m.text, u"1 から 65535 までの整数を入力してください。");
            // Removes an answer that was not used up. Left in the queue, its IDOK would be taken
            // by the QR window instead of the callback pushed next.
            test::ClearModalScript();
            EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://192.168.1.10:70000");
            test::PushModal([&](CWnd& q) {
                symbol = static_cast<CDlgQRDisp&>(q).SymbolWindow().Symbol();
                static_cast<CDlgQRDisp&>(q).EndDialog(IDCANCEL);
            });
            d.ClickButton(CDlgDelivery::IDC_SHOW_QR);
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // Compares whole pictures: the symbol for this text is built afresh, so the check needs no
        // QR reader, and a URL with another port would give a different picture.
        EXPECT_EQ(symbol, MakeQrImage("http://192.168.1.10:70000"));
    }
}

// Enter on a port that is refused: the values read go back to the controls. A
// field without a number shows the port in use again, which the URL names; a
// number out of range stays as typed; the lists keep what was chosen in them.
TEST_F(DeliveryDialogTest, ARefusedPortLeavesTheFieldWithThePortTheUrlNames) {
    // For text without a number the field goes back to 8080 and the URL names 8080; for 70000 both
    // keep 70000. In all rows field and URL agree.
    const struct {
        const char* name;
        const char16_t* typed;
        const char16_t* message;
        const char16_t* field;
        const char16_t* url;
    } rows[] = {
        {"empty field", u"", u"整数を入力してください。", u"8080", u"URL: http://192.168.1.10:8080"},
        {"no number", u" - ", u"整数を入力してください。", u"8080", u"URL: http://192.168.1.10:8080"},
        {"out of range", u"70000", u"1 から 65535 までの整数を入力してください。", u"70000",
         u"URL: http://192.168.1.10:70000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ClearModalScript();
        test::ShownMessages().clear();
        CDlgDelivery dlg({1, 8080, 0, 0}, FakeAddresses(kLan));
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgDelivery&>(w);
            uitest::Activate(d.Widget());
            // Moves the list away from the stored 0, so a write-back that used the stored value
            // instead of the chosen one would show up below.
            d.Item<CComboBox>(CDlgDelivery::IDC_RESTRICTION).Choose(2);
            d.GotoDlgCtrl(CDlgDelivery::IDC_PORT);
            d.SetDlgItemText(CDlgDelivery::IDC_PORT, r.typed);
            test::PushModalResult(IDOK);
            test::PushModalResult(IDOK);
            uitest::KeyToFocus(d.GetDlgItem(CDlgDelivery::IDC_PORT)->Widget(), Qt::Key_Return);
            EXPECT_FALSE(d.HasEnded());
            ASSERT_FALSE(test::ShownMessages().empty());
            // Looks at the first message, the direct answer to Enter; a later one could come from
            // the focus change after the field was rewritten.
            EXPECT_EQ(test::ShownMessages().front().text, r.message);
            test::ClearModalScript();
            EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_PORT), r.field);
            EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), r.url);
            EXPECT_EQ(d.Item<CComboBox>(CDlgDelivery::IDC_RESTRICTION).GetCurSel(), 2);
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// Entry 0 of the address list stands for every address, so the interfaces start at 1: choosing 1
// gives loopback and 2 gives kLan, which is what Result returns after OK.
TEST_F(DeliveryDialogTest, OkReadsTheAddressAndRestriction) {
    CDlgDelivery dlg({1, 8080, 0, 0}, FakeAddresses(kLan));
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        // The URL follows the address chosen to listen on.
        d.Item<CComboBox>(CDlgDelivery::IDC_BIND).Choose(1);
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://127.0.0.1:8080");
        d.Item<CComboBox>(CDlgDelivery::IDC_BIND).Choose(2);
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://192.168.1.10:8080");
        d.Item<CComboBox>(CDlgDelivery::IDC_RESTRICTION).Choose(1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Result().bindAddress, kLan);
    EXPECT_EQ(dlg.Result().restriction, DELIVERY_LOCAL_NETWORK);

    // A stored address no interface has any more is kept, not silently replaced.
    CDlgDelivery kept({1, 8080, kWifi, DELIVERY_ACCESS_LISTS}, FakeAddresses(kLan));
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        // The stored address wins over the host address here, although the interface list does not
        // contain it.
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: http://192.168.1.5:8080");
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(kept.DoModal(), IDOK);
    EXPECT_EQ(kept.Result().bindAddress, kWifi);
    EXPECT_EQ(kept.Result().restriction, DELIVERY_ACCESS_LISTS);
}

TEST_F(DeliveryDialogTest, NoNetworkAddressIsADefinedState) {
    // Host address 0 means that none was found. The interface list still holds kLan, which shows
    // that the URL for "every address" relies on the host address and not on that list.
    CDlgDelivery dlg({1, 8080, 0, 0}, FakeAddresses(0));
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        EXPECT_EQ(d.GetDlgItemText(CDlgDelivery::IDC_URL), u"URL: (ネットワークのアドレスが見つかりません)");
        test::PushModal([](CWnd& q) {
            auto& qr = static_cast<CDlgQRDisp&>(q);
            // Without an address there is nothing to encode, so the window opens with a null image
            // rather than a symbol for the message text.
            EXPECT_TRUE(qr.SymbolWindow().Symbol().isNull());
            qr.EndDialog(IDCANCEL);
        });
        d.ClickButton(CDlgDelivery::IDC_SHOW_QR);
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.HostAddress(), 0u);
}

// The QR window has no buttons: Esc, Enter and the keypad's Enter each close it.
TEST_F(DeliveryDialogTest, EscAndEnterCloseTheQrWindow) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier},
                 {"Enter", Qt::Key_Return, Qt::NoModifier},
                 {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& c : cases) {
        CDlgDelivery dlg({2, 8080, 0, 0}, FakeAddresses(kLan));
        bool closed = false;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgDelivery&>(w);
            test::PushModal([&](CWnd& q) {
                auto& qr = static_cast<CDlgQRDisp&>(q);
                uitest::Activate(qr.Widget());
                uitest::KeyToFocus(qr.Widget(), c.key, c.modifiers);
                // Read inside the callback, while the QR window still exists; the key must have
                // ended it by then, with no call to EndDialog.
                closed = qr.HasEnded();
            });
            d.ClickButton(CDlgDelivery::IDC_SHOW_QR);
            d.ClickButton(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST_F(DeliveryDialogTest, QrCodeReadsAsTheShownAddress) {
    CDlgDelivery dlg({2, 8080, 0, 0}, FakeAddresses(kLan));
    QImage shown;
    QImage symbol;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgDelivery&>(w);
        test::PushModal([&](CWnd& q) {
            auto& qr = static_cast<CDlgQRDisp&>(q);
            symbol = qr.SymbolWindow().Symbol();
            // A QImage made from a size starts with undefined pixels, so what the reader sees
            // below depends on Render painting the background as well as the symbol.
            shown = QImage(322, 284, QImage::Format_RGB32);
            qr.SymbolWindow().Render(shown);
            qr.EndDialog(IDCANCEL);
        });
        d.ClickButton(CDlgDelivery::IDC_SHOW_QR);
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
    // Version 2 (25 modules) with a margin of four on each side.
    EXPECT_EQ(symbol.width(), 33);
    // One pixel per module: 25 + 2 * 4 = 33. The 24 characters of the URL are more than version 1
    // can hold as bytes, which is why the symbol is version 2.
    EXPECT_EQ(symbol.height(), 33);
    // Comes after the size checks, so those still run on a machine without the reader.
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    EXPECT_EQ(DecodeQr(shown), "http://192.168.1.10:8080");
}

} // namespace
