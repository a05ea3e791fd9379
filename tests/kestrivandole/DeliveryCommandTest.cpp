// The board-image delivery command: the dialog's values start and stop the
// service, which serves the board window's picture.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/commands/CommandIds.h"
#include "game/delivery/BoardImageServer.h"
#include "game/delivery/ui/DlgDelivery.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/LoopbackHttpClient.h"

using kestrivandole::KestrivandoleApp;

namespace {

// A loopback listener holding a port for the test's life.
class HeldPort {
public:
    // The port in sa stays zero, so the system picks a free one at bind. Two tests in the same run
    // thus never depend on a fixed number.
    HeldPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 1);
        // getsockname overwrites sa with the address really bound, the only way to learn the
        // chosen port. It comes back in network byte order, hence ntohs.
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~HeldPort() { Release(); }
    // May be called early and again by the destructor: fd_ becomes -1, so a descriptor number
    // reused meanwhile is not closed.
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class DeliveryCommand : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
        // Messages from the start-up are dropped, so what a test finds here came from its own
        // command.
        ui::test::ShownMessages().clear();
    }
    void TearDown() override {
        // A handler still queued means a dialog a test expected never opened.
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        CloseAfterScriptedTest(app_);
    }
    // Runs the command with the dialog set to mode and port, listening on 127.0.0.1.
    void RunDialog(int mode, uint16_t port) {
        // Queued before the command is triggered, because the dialog is answered from inside that
        // call. Mode and port are captured by value.
        ui::test::PushModal([mode, port](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgDelivery&>(w);
            d.Item<ui::CComboBox>(CDlgDelivery::IDC_MODE).Choose(mode);
            d.SetDlgItemInt(CDlgDelivery::IDC_PORT, port);
            auto& bind = d.Item<ui::CComboBox>(CDlgDelivery::IDC_BIND);
            // The address is looked up by its text, so its position in the list does not matter.
            for (int i = 0; i < bind.GetCount(); ++i)
                if (bind.GetLBText(i) == u"127.0.0.1") bind.Choose(i);
            d.ClickButton(ui::IDOK);
        });
        // The enabled state is refreshed first, since the next check reads it.
        app_->Frame().UpdateCommandUI();
        ASSERT_TRUE(app_->Frame().IsCommandEnabled(commands::ID_FILE_BOARD_IMAGE_DELIVERY));
        app_->Frame().Trigger(commands::ID_FILE_BOARD_IMAGE_DELIVERY);
    }

    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
};

TEST_F(DeliveryCommand, StartsServesTheBoardAndStops) {
    HeldPort free;
    const uint16_t port = free.Port();
    // The port must be let go before the dialog runs, or the service could not bind it.
    free.Release();
    RunDialog(2, port);
    ASSERT_TRUE(app_->Delivery().IsRunning());
    EXPECT_EQ(app_->LocalProp().deliveryMode, 2);
    EXPECT_EQ(app_->LocalProp().deliveryPort, port);
    EXPECT_EQ(app_->deliveryBind, htonl(INADDR_LOOPBACK));

    // The board is pushed at the start (or when a layer build running then ends):
    // the picture is the canvas.
    ASSERT_TRUE(RunUntil(clock_, [&] { return app_->Delivery().Slot(0).width > 0; }));
    int32_t w = 0, h = 0;
    app_->View().Board().Canvas().GetCanvasSize(w, h);
    ASSERT_GT(w, 0);
    // One copy of the slot, so width and height belong to the same picture.
    const DeliveryImageSlot slot = app_->Delivery().Slot(0);
    EXPECT_EQ(slot.width, w);
    EXPECT_EQ(slot.height, h);
    httpclient::Client c(port);
    std::string header, body;
    ASSERT_TRUE(c.Send("GET /virtualimg0.png HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(httpclient::StatusOf(header), 200);
    // A PNG file opens with the byte 0x89 followed by these three letters, so the comparison skips
    // index 0.
    EXPECT_EQ(body.substr(1, 3), "PNG");

    // The same command stops the service when the dialog returns mode 0.
    RunDialog(0, port);
    EXPECT_FALSE(app_->Delivery().IsRunning());
    EXPECT_EQ(app_->LocalProp().deliveryMode, 0);
}

TEST_F(DeliveryCommand, PortInUseIsReported) {
    // Not released here: the listener keeps the port occupied until the test ends.
    HeldPort taken;
    RunDialog(1, taken.Port());
    EXPECT_FALSE(app_->Delivery().IsRunning());
    // Must be fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(ui::test::ShownMessages().empty());
    EXPECT_EQ(ui::test::ShownMessages().back().text, app_->DeliveryStartFailure());
}

} // namespace
