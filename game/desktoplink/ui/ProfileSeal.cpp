/*
 * Recognises a profiles file that this installation saved by keeping a keyed digest of it in a
 * separate file. Mark computes the digest and stores it; WrittenHere computes it again and
 * compares. Both go through Digest, which reads the key and, for Mark alone, creates it when
 * needed. There is one seal file per folder, so marking another profiles file replaces the earlier
 * mark.
 */
#include "game/desktoplink/ui/ProfileSeal.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "platform/ui/QtText.h"

namespace desktoplink {

namespace {

constexpr int kKeyBytes = 32;

QString In(const std::string& folder, const char* name) {
    return QString::fromStdString(folder) + QLatin1Char('/') + QLatin1String(name);
}

bool ReadAll(const QString& path, QByteArray& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.readAll();
    return true;
}

// Writes data to path readable and writable by the user alone.
bool WritePrivate(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The permissions are narrowed before the data is written, so the key does not go into the
    // file ahead of that step.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A partial write counts as failure, and the flush brings out errors that buffering would
    // hide.
    return f.write(data) == data.size() && f.flush();
}

} // namespace

ProfileSeal::ProfileSeal(std::string folder) : folder_(std::move(folder)) {}

std::string ProfileSeal::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/kestrivandole";
}

bool ProfileSeal::Digest(const std::u16string& path, std::string& out, bool createKey) const {
    QByteArray key;
    const QString keyPath = In(folder_, "link-profiles.key");
    // A key file of the wrong length is treated like a missing one. Replacing it makes an existing
    // mark stop matching, until the next Mark.
    if (!ReadAll(keyPath, key) || key.size() != kKeyBytes) {
        if (!createKey) return false;
        if (!QDir().mkpath(QString::fromStdString(folder_))) return false;
        QFile::setPermissions(QString::fromStdString(folder_),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        key.resize(kKeyBytes);
        // Eight 32-bit numbers fill the 32 bytes, low byte first: 0x11223344 is stored as 44 33 22
        // 11. The key length must stay a multiple of 4, or the inner loop would run past the end.
        for (int i = 0; i < kKeyBytes; i += 4) {
            const quint32 r = QRandomGenerator::system()->generate();
            for (int b = 0; b < 4; ++b) key[i + b] = static_cast<char>((r >> (8 * b)) & 0xFF);
        }
        if (!WritePrivate(keyPath, key)) return false;
    }
    QByteArray content;
    if (!ReadAll(ui::ToQ(path), content)) return false;
    // The file's place is part of what is sealed: a sealed file copied elsewhere is
    // not taken as one written there.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    // The absolute form lets a relative and a full path to the same file give the same digest.
    mac.addData(QFileInfo(ui::ToQ(path)).absoluteFilePath().toUtf8());
    // The zero byte keeps path and content apart. Without it, path "ab" with content "c" would
    // feed the same bytes as path "a" with content "bc".
    mac.addData(QByteArray(1, '\0'));
    mac.addData(content);
    out = mac.result().toHex().toStdString();
    return true;
}

bool ProfileSeal::WrittenHere(const std::u16string& path) const {
    std::string digest;
    // Checking does not create a key. A missing key, profiles file or mark simply gives false.
    if (!Digest(path, digest, false)) return false;
    QByteArray mark;
    if (!ReadAll(In(folder_, "link-profiles.seal"), mark)) return false;
    // Trimming drops the newline that Mark puts after the hex digits.
    return mark.trimmed().toStdString() == digest;
}

bool ProfileSeal::Mark(const std::u16string& path) const {
    std::string digest;
    if (!Digest(path, digest, true)) return false;
    return WritePrivate(In(folder_, "link-profiles.seal"), QByteArray::fromStdString(digest + "\n"));
}

} // namespace desktoplink
