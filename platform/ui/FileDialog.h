#pragma once
// Open and save dialogs with the program's filter strings, multiple selection and
// an initial folder the caller remembers per file kind; the colour and folder
// choosers. Paths are the program's UTF-16 paths (NativePath turns them into file
// system paths).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

namespace ui {

constexpr unsigned OFN_OVERWRITEPROMPT = 0x2;
constexpr unsigned OFN_HIDEREADONLY = 0x4;
constexpr unsigned OFN_ALLOWMULTISELECT = 0x200;
constexpr unsigned OFN_PATHMUSTEXIST = 0x800;
constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

class CMyFileDialog : public CWnd {
public:
    // filter: pairs of description and pattern separated by '|', ended by "||"
    // ("対局 (*.zkg)|*.zkg|All Files (*.*)|*.*||"); a pattern may list several
    // patterns separated by ';'.
    CMyFileDialog(bool open, std::u16string_view defaultExt, std::u16string_view fileName, unsigned flags,
                  std::u16string_view filter);

    // IDOK when files were chosen; IDCANCEL when cancelled or the filter is not valid.
    intptr_t DoModal();
    std::u16string GetPathName() const;
    // Iteration over a selection: position 0 means the end.
    uintptr_t GetStartPosition() const { return chosen_.empty() ? 0 : 1; }
    std::u16string GetNextPathName(uintptr_t& position);
    // The folder of the first chosen file (for the remembered folders).
    std::u16string GetFolder() const;

    std::u16string initialDir; // the folder shown first
    std::u16string title;
    unsigned flags;
    // The filter in use, from 1 (the first pair of the filter string): the one shown
    // first, and after DoModal the one the user chose.
    int filterIndex = 1;
    // The filter (from 1) that lists only the files the user may run, whatever
    // their names; 0 none.
    int executableFilter = 0;

    // What a scripted answer (or the dialog) chose.
    void SetChosen(std::vector<std::u16string> paths) { chosen_ = std::move(paths); }
    void EndDialog(intptr_t result) { result_ = result; }

    // Converts a filter to Qt's form; false when it does not end with "||".
    static bool ConvertFilter(std::u16string_view filter, std::vector<std::u16string>& qtFilters);

private:
    bool open_;
    std::u16string defaultExt_;
    std::u16string fileName_;
    std::u16string filter_;
    std::vector<std::u16string> chosen_;
    intptr_t result_ = IDCANCEL;
    std::u16string resultPath_;
};

// The colour picker: true with the chosen colour (0x00BBGGRR) on OK.
bool ChooseColor(CWnd* parent, std::u16string_view title, uint32_t& colour);
// The folder chooser: true with the chosen folder on OK.
bool BrowseForFolder(CWnd* parent, std::u16string_view title, std::u16string& folder);

} // namespace ui
