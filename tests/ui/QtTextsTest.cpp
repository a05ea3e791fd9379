// Qt's own texts (file dialog, standard buttons) are Japanese like the programs'.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>

namespace {

TEST(QtTexts, QtsOwnTextsAreJapanese) {
    struct Row {
        const char* context;
        const char* english;
    };
    const Row rows[] = {
        {"QPlatformTheme", "Cancel"},   {"QPlatformTheme", "Open"},        {"QFileDialog", "Look in:"},
        {"QFileDialog", "File &name:"}, {"QFileDialog", "Files of type:"},
    };
    for (const Row& r : rows) {
        const QString text = QCoreApplication::translate(r.context, r.english);
        EXPECT_NE(text, QString::fromLatin1(r.english)) << r.context << " " << r.english;
        EXPECT_FALSE(text.isEmpty()) << r.english;
    }
}

TEST(QtTexts, TheFileDialogShowsJapaneseLabels) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true); // the widget form, to look inside
    QLabel* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
}

} // namespace
