#pragma once
// The viewer page's address as a QR code, drawn with a light margin of four
// modules and scaled to the window's height.
#include <QImage>

#include <cstdint>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"

class CQrSymbolWnd : public ui::CCustomWnd {
public:
    // One pixel per module, black on white; a null image leaves the window empty.
    void SetSymbol(QImage symbol);
    const QImage& Symbol() const { return symbol_; }
    // Draws the symbol into buffer as the window shows it.
    void Render(QImage& buffer) const;
    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);

    QImage symbol_;
};

class CDlgQRDisp : public ui::CDialog {
public:
    enum : int { IDC_SYMBOL = 1000 };

    CDlgQRDisp(uint32_t hostAddress, int port, ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;

    CQrSymbolWnd& SymbolWindow() { return symbol_; }

private:
    uint32_t hostAddress_;
    int port_;
    CQrSymbolWnd symbol_;
};

// The symbol of text: side n + 8 pixels for n modules, dark modules black; a
// null image when the text cannot be encoded.
QImage MakeQrImage(const char* text);
