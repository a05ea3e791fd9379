#pragma once
// The HTML game page: a template with "%%ZKBMPGAME_KEY%%" placeholders filled
// with the game's texts and with script calls that draw every position, and the
// resource files the page needs copied into a folder beside it.
//
// Every text value (title, footer, folder name, date, names, result, note) is
// HTML-escaped before it enters the page: player names come from network peers
// and from player files of others, and must never become markup or script.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "game/document/MoveAnalysis.h"

class DataPaths;

struct HtmlPageOptions {
    std::u16string title = u"リバーシ対局棋譜";
    std::u16string footer;
    std::u16string resourceFolder = u"ZKGameData";
    uint32_t pageColor = 0xB0B080; // 0xRRGGBB
    bool evalInfo = false;
    bool gameInfo = false;
    bool openAfter = true;
};

struct HtmlGameInfo {
    std::u16string date;
    std::u16string black;
    std::u16string white;
    std::u16string result;
    std::u16string note;
};

// n in decimal with a leading '0' when it has one digit.
std::u16string FormatTwoDigits(int n);
// "2026/12/12 (土) 19:05"; local null gives "????/??/?? (??) ??:??".
std::u16string FormatHtmlDate(const std::tm* local);
// Colour dialogs give 0xBBGGRR; the page keeps 0xRRGGBB.
uint32_t PageColorFromDialog(uint32_t bgr);
// The template column of the HTML row for the two flags.
int HtmlTemplateColumn(bool evalInfo, bool gameInfo);
// The name of the resource folder as a single folder name: a name that would
// leave the page's folder (separators, "." or "..") or is empty gives the default.
std::u16string SafeResourceFolderName(std::u16string_view name);

// "file://" and the path with every byte outside the URL-safe set percent-encoded.
std::string FileUrl(const std::string& nativePath);

// Board texts of one record: 64 squares ('-', '*', 'O'), a blank, the side to move.
std::string HtmlBoardText(const MoveAnalysis& record);
// "makeframe(n)" and one "drawboard1(...)" or "drawboard2(...)" line per record.
std::string BuildRawBoardScript(const std::vector<MoveAnalysis>& records);
std::string BuildEvalBoardScript(const std::vector<MoveAnalysis>& records);

class HtmlPageWriter {
public:
    HtmlPageWriter(HtmlPageOptions options, HtmlGameInfo info, std::vector<MoveAnalysis> records);

    // The page text of a key (escaped where it is text); false for an unknown key.
    bool GetHtmlValue(std::u16string_view key, std::u16string& out) const;
    // "ZKBMPGAME_KEY": the value of KEY; false for another prefix or no '_'.
    bool ResolveHtmlPlaceholder(std::u16string_view name, std::u16string& out) const;
    // Expands an ANSI template into the ANSI page; unknown placeholders and lone
    // percent signs stay as written.
    std::string ExpandHtmlTemplate(std::string_view ansiTemplate) const;

    const HtmlPageOptions& Options() const { return options_; }

private:
    HtmlPageOptions options_;
    HtmlGameInfo info_;
    std::vector<MoveAnalysis> records_;
};

// Resources and template of the page (native paths).
struct HtmlPageSources {
    std::vector<std::string> resources; // copied into the resource folder
    std::string templateFile;
};
HtmlPageSources HtmlSourcesFor(const DataPaths& paths, const HtmlPageOptions& options);

enum class HtmlPageResult { Written, NoTemplate, WriteFailed };
// Writes the page at pagePath (native): creates the resource folder beside it,
// copies the resources that are not there yet, expands the template and writes
// the page through a temporary file. Without a readable template nothing is
// written. Copy failures are ignored (the page refers to the folder all the same).
HtmlPageResult WriteHtmlPage(const HtmlPageSources& sources, const std::string& pagePath, const HtmlPageWriter& writer);
