/*
 * Translates transport events into log codes and log codes into display text. NetEventCode picks
 * the code, and NetEventText finds its entry in the table and inserts the given text, typically a
 * name built by FormatPeerName. The functions share only the constant table, so they can be called
 * in any order.
 */
#include "game/netplay/NetEventLog.h"

#include "game/document/DocumentFiles.h"

#include <string>

namespace {

struct LogEntry {
    uint32_t code;
    const char16_t* text;
};

// A code's top two bits must match its severity, as NetEventKindOf reads them: 0x40020001 >> 30 is
// 1, 0x80020064 >> 30 is 2 and 0xC00200C8 >> 30 is 3.
const LogEntry kEntries[] = {
    {0x40020001, u"接続サービスを開始しました。"},
    {0x40020002, u"接続サービスを終了しました。"},
    {0x40020003, u"サーバー(%1)と接続しました。"},
    {0x40020004, u"サーバー(%1)との接続が切断されました。"},
    {0x40020005, u"%1と接続しました。"},
    {0x40020006, u"%1との接続が切断されました。"},
    {0x40020007, u"ワーカー(%1)と接続しました。"},
    {0x40020008, u"ワーカー(%1)との接続が切断されました。"},
    {0x80020064, u"サーバー(%1)への接続リトライを行いました。"},
    {0x80020065, u"送信リトライが発生しました (%1)。"},
    {0x80020066, u"%1からの接続要求を拒否しました。"},
    {0x80020067, u"%1から多重アクノリッジを受信しました。"},
    {0x80020068, u"%1から多重パケットを受信しました。"},
    {0xC00200C8, u"%1は接続確認の失敗により切断されました。"},
    {0xC00200C9, u"%1は送信エラーにより切断されました。"},
    {0xC00200CA, u"%1からシーケンス異常パケットを受信しました。"},
    {0xC00200CB, u"%1からデータ異常パケットを受信しました。"},
};

} // namespace

std::u16string NetEventText(uint32_t code, std::u16string_view text) {
    for (const LogEntry& e : kEntries) {
        if (e.code != code) continue;
        std::u16string out = e.text;
        const size_t at = out.find(u"%1");
        // Entries without the placeholder ignore the text. Only the first one is replaced, so a
        // "%1" inside a peer's handle stays as it is.
        if (at != std::u16string::npos) out.replace(at, 2, text);
        return out;
    }
    return {};
}

uint32_t NetEventCode(int32_t event, uint16_t peerKind) {
    switch (event) {
    case NCEV_STARTED: return 0x40020001;
    case NCEV_STOPPED: return 0x40020002;
    case NCEV_CONNECTED: return peerKind == 3 ? 0x40020003 : peerKind == 2 ? 0x40020007 : 0x40020005;
    case NCEV_DISCONNECT: return peerKind == 3 ? 0x40020004 : peerKind == 2 ? 0x40020008 : 0x40020006;
    case NCEV_SEND_RETRY: return 0x80020065;
    case NCEV_REFUSED: return 0x80020066;
    case NCEV_DUP_ACK: return 0x80020067;
    case NCEV_DUP_PACKET: return 0x80020068;
    case NCEV_CHECK_ERROR:
    case NCEV_SEND_ERROR: return 0xC00200C9;
    case NCEV_ILLEGAL_SEQUENCE: return 0xC00200CA;
    case NCEV_ILLEGAL_PACKET: return 0xC00200CB;
    default: return 0;
    }
}

std::u16string FormatAddress(uint32_t address) {
    std::u16string out;
    for (int i = 0; i < 4; ++i) {
        if (i) out += u'.';
        for (char c : std::to_string((address >> (8 * i)) & 0xFF)) out += static_cast<char16_t>(c);
    }
    return out;
}

std::u16string FormatPeerName(const char16_t* handle, uint32_t address) {
    return docfile::WideField(handle, 32) + u"@" + FormatAddress(address);
}
