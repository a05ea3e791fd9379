/*
 * Runs the file, folder and colour choosers on Qt dialogs and translates between the program's
 * forms and Qt's: filter strings, paths and packed colours. DoModal converts the filter first,
 * then takes its answer from a scripted handler or from a QFileDialog. Both leave the paths in
 * chosen_, which the path and folder getters read afterwards.
 */
#include "platform/ui/FileDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QWidget>

#include "platform/base/Path.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"

namespace ui {

namespace {

// While on, shows only the folders and the files the user may run.
class RunnableFilesOnly final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetOn(bool on) {
        if (on_ == on) return;
        on_ = on;
        // The view keeps its old rows until the filter is run again.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!on_ || !files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders stay visible so that the user can still move through the tree.
        return info.isDir() || info.isExecutable();
    }

private:
    bool on_ = false;
};

} // namespace

CMyFileDialog::CMyFileDialog(bool open, std::u16string_view defaultExt, std::u16string_view fileName, unsigned flags_,
                             std::u16string_view filter)
    : flags(flags_), open_(open), defaultExt_(defaultExt), fileName_(fileName), filter_(filter) {}

// Drops the closing "||", splits the rest at each bar and joins the parts in pairs: "A
// (*.a)|*.a||" gives the one filter "A (*.a)". On failure qtFilters is left empty.
bool CMyFileDialog::ConvertFilter(std::u16string_view filter, std::vector<std::u16string>& qtFilters) {
    qtFilters.clear();
    if (filter.size() < 2 || filter.substr(filter.size() - 2) != u"||") return false;
    std::u16string_view body = filter.substr(0, filter.size() - 2);
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // The test includes the end, so a body that ends in a bar still yields its last, empty part:
    // "a|" gives "a" and "".
    while (start <= body.size()) {
        size_t bar = body.find(u'|', start);
        if (bar == std::u16string_view::npos) {
            parts.push_back(body.substr(start));
            break;
        }
        parts.push_back(body.substr(start, bar - start));
        start = bar + 1;
    }
    // This also refuses a bare "||", whose empty body makes a single part.
    if (parts.size() % 2 != 0) return false;
    for (size_t i = 0; i < parts.size(); i += 2) {
        std::u16string patterns(parts[i + 1]);
        for (char16_t& c : patterns)
            if (c == u';') c = u' ';
        std::u16string desc(parts[i]);
        // The patterns are compared after ';' became a space, so "G (*.a;*.b)" with "*.a;*.b" does
        // not match and becomes "G (*.a;*.b) (*.a *.b)", while a single pattern already in the
        // description is not repeated.
        std::u16string tail = u"(" + patterns + u")";
        // Qt reads the patterns from the description's last parentheses.
        if (desc.size() < tail.size() || desc.compare(desc.size() - tail.size(), tail.size(), tail) != 0)
            desc += u" " + tail;
        qtFilters.push_back(desc);
    }
    return true;
}

intptr_t CMyFileDialog::DoModal() {
    chosen_.clear();
    result_ = IDCANCEL;
    std::vector<std::u16string> filters;
    if (!ConvertFilter(filter_, filters)) return IDCANCEL;
    const CArrowWhileAsking arrow;
    if (test::ModalHandler handler = test::PopModal()) {
        handler(*this);
        // A handler that ends with IDOK but sets no paths counts as cancelled, as in the real
        // dialog below.
        if (chosen_.empty()) result_ = IDCANCEL;
        return result_;
    }
    // With scripting on and no answer queued, the call is counted and cancelled, since a real
    // dialog would wait for a user.
    if (test::ScriptedModals()) {
        test::CountUnscripted();
        return IDCANCEL;
    }
    CWnd* parent = GetMainWnd();
    QFileDialog dlg(parent && parent->Widget() ? parent->Widget()->window() : nullptr, ToQ(title));
    dlg.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(!open_                           ? QFileDialog::AnyFile
                    : (flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
    // Qt's option has the opposite sense: it is set when the caller did not ask for the overwrite
    // prompt.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    QStringList qf;
    for (const auto& f : filters) qf << ToQ(f);
    dlg.setNameFilters(qf);
    if (executableFilter >= 1 && executableFilter <= qf.size()) {
        // Programs carry no name pattern here: the file's execute permission decides.
        // (The model's own permission filters hide every readable entry once one is
        // set, so a proxy keeps the folders and the runnable files.)
        const QString runnable = qf[executableFilter - 1];
        // The proxy model works only in Qt's own dialog, not in the platform's native one.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* proxy = new RunnableFilesOnly(&dlg);
        dlg.setProxyModel(proxy);
        // Both values are captured by copy, because this block ends before exec runs the dialog.
        // The proxy itself belongs to dlg.
        const auto follow = [proxy, runnable](const QString& chosen) { proxy->SetOn(chosen == runnable); };
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, follow);
        // The signal reports later choices, so the filter shown first is applied by hand; an index
        // out of range means the first filter.
        follow(filterIndex >= 1 && filterIndex <= qf.size() ? qf[filterIndex - 1] : qf.value(0));
    }
    if (filterIndex >= 1 && filterIndex <= qf.size()) dlg.selectNameFilter(qf[filterIndex - 1]);
    if (!defaultExt_.empty()) dlg.setDefaultSuffix(ToQ(defaultExt_));
    if (!initialDir.empty()) dlg.setDirectory(QString::fromStdString(platform::NativePath(initialDir)));
    if (!fileName_.empty()) dlg.selectFile(QString::fromStdString(platform::NativePath(fileName_)));
    if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
    // The chosen filter is found by its text, so of two equal entries the first is reported;
    // without a match filterIndex keeps its value.
    if (const qsizetype chosenFilter = qf.indexOf(dlg.selectedNameFilter()); chosenFilter >= 0)
        filterIndex = int(chosenFilter) + 1;
    for (const QString& f : dlg.selectedFiles()) chosen_.push_back(platform::ProgramPath(f.toStdString()));
    result_ = chosen_.empty() ? IDCANCEL : IDOK;
    return result_;
}

// With nothing chosen this is the name proposed to the constructor.
std::u16string CMyFileDialog::GetPathName() const { return chosen_.empty() ? fileName_ : chosen_.front(); }

// position counts from 1 and becomes 0 after the last path: with three paths it runs 1, 2, 3, 0. A
// position past the end gives an empty path and ends the iteration.
std::u16string CMyFileDialog::GetNextPathName(uintptr_t& position) {
    if (position == 0 || position > chosen_.size()) {
        position = 0;
        return {};
    }
    resultPath_ = chosen_[position - 1];
    position = position < chosen_.size() ? position + 1 : 0;
    return resultPath_;
}

std::u16string CMyFileDialog::GetFolder() const {
    if (chosen_.empty()) return initialDir;
    const std::u16string& p = chosen_.front();
    size_t cut = p.find_last_of(u"/\\");
    // "/a/b.txt" gives "/a" and "/b.txt" gives "/"; a name without a separator has no folder.
    if (cut == std::u16string::npos) return {};
    // A file in the root keeps the root itself.
    return p.substr(0, cut == 0 ? 1 : cut);
}

bool ChooseColor(CWnd* parent, std::u16string_view title, uint32_t& colour) {
    // Red is the low byte: 0x00FF8000 is red 0, green 128, blue 255.
    QColor initial(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    QColor c = QColorDialog::getColor(initial, parent && parent->Widget() ? parent->Widget()->window() : nullptr,
                                      ToQ(title), QColorDialog::DontUseNativeDialog);
    // Cancelling returns an invalid colour, and the caller's value stays as it was.
    if (!c.isValid()) return false;
    colour = uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
    return true;
}

// folder is both the starting point and the result, and is left unchanged on cancel, when Qt
// returns an empty string.
bool BrowseForFolder(CWnd* parent, std::u16string_view title, std::u16string& folder) {
    QString start = QString::fromStdString(platform::NativePath(folder));
    QString chosen = QFileDialog::getExistingDirectory(
        parent && parent->Widget() ? parent->Widget()->window() : nullptr, ToQ(title), start);
    if (chosen.isEmpty()) return false;
    folder = platform::ProgramPath(chosen.toStdString());
    return true;
}

} // namespace ui
