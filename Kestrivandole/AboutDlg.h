#pragma once
// The about box: the program's icon and title lines, and for each data set the
// program works with its name, creator and update time, chosen in a list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

struct ThemeRecord;
class CGameDatabase;

namespace kestrivandole {

struct AboutDataItem {
    std::u16string name;
    std::u16string creator;
    int32_t time = 0; // seconds since 1970
};

// The seven data sets in the list's order: basic and extended evaluation data and
// book, the named openings, the database and the design.
std::vector<AboutDataItem> CollectAboutData(const ThemeRecord& design, const CGameDatabase& database);

// "2024年3月5日 7:08:09" in local time.
std::u16string FormatAboutTime(int32_t seconds);

class CAboutDlg : public ui::CDialog {
public:
    enum : int {
        IDC_DATA = 1276,
        IDC_NAME = 2194,
        IDC_CREATOR = 1608,
        IDC_TIME = 1609,
        IDC_TITLE1 = 2344,
        IDC_TITLE2 = 2343,
        IDC_ICON = 1687,
    };
    static constexpr int kBaseWidth = 418; // client width the icon's place is given for

    explicit CAboutDlg(std::vector<AboutDataItem> items, ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string caption;
    // The first title line is "<program> <version>" with " AVX2" added when the
    // processor runs the fast kernels.
    static std::u16string TitleLine(bool avx2);
    // "Version <n>", also the caption line of the start-up splash.
    static std::u16string VersionText();
    static std::u16string SecondTitleLine();

    // The shown fields (after OnInitDialog).
    std::u16string NameText() const { return name_; }
    std::u16string CreatorText() const { return creator_; }
    std::u16string TimeText() const { return time_; }
    ui::Rect IconRect() const { return iconRect_; }
    void OnSelChangeData();

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM);
    void PlaceIcon(int clientWidth);

    std::vector<AboutDataItem> items_;
    std::u16string name_, creator_, time_;
    ui::Rect iconRect_{};
    double k_ = 1.0;
    bool initialised_ = false;
};

} // namespace kestrivandole
