/*
 * Exports a game as an HTML page. HtmlSourcesFor picks the resource files and the template;
 * WriteHtmlPage reads the template, copies the resources into a folder beside the page and saves
 * the text that HtmlPageWriter expands. The writer holds the options, game texts and position
 * records, and replaces each known placeholder by escaped text, a colour or generated script
 * calls. The records become one drawing call per position, with or without evaluation values. The
 * folder name is made valid once, in the writer's constructor, so the page and the disk agree on
 * it.
 */
#include "game/document/HtmlPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/document/DataPaths.h"
#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/TextConvert.h"

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kPrefix = u"ZKBMPGAME";
// Columns of the HTML row of the path table; the templates sit in the same row at columns 14 to
// 17.
constexpr int kResourceColumns[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// For ASCII only: each char becomes one UTF-16 unit without any code page conversion.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// -1 stands for no square, when no move was played or the index lies past the candidates.
int PlayedSquare(const MoveAnalysis& r) {
    if (r.played == kNoPlayedCandidate || r.played >= r.candidateCount) return -1;
    return r.squares[r.played];
}

std::string Format(const char* format, auto... args) {
    char buf[512];
    // snprintf returns the length the full text would have, so the result is capped: a
    // 600-character text comes back as its first 511.
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    return n <= 0 ? std::string() : std::string(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}

} // namespace

std::u16string FormatTwoDigits(int n) {
    std::u16string s = Widen(std::to_string(n));
    return s.size() == 1 ? u"0" + s : s;
}

std::u16string FormatHtmlDate(const std::tm* t) {
    // The backslashes keep pairs of question marks from forming trigraphs; the string itself holds
    // plain question marks.
    if (!t) return u"?\?\?\?/?\?/?\? (?\?) ?\?:?\?";
    static const char16_t* const kWeekdays[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    // The weekday indexes the table, so a value outside 0 to 6 falls back to the first name.
    const int wd = t->tm_wday >= 0 && t->tm_wday < 7 ? t->tm_wday : 0;
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 print as 2026 and 12.
    return Widen(std::to_string(t->tm_year + 1900)) + u"/" + FormatTwoDigits(t->tm_mon + 1) + u"/" +
           FormatTwoDigits(t->tm_mday) + u" (" + kWeekdays[wd] + u") " + FormatTwoDigits(t->tm_hour) + u":" +
           FormatTwoDigits(t->tm_min);
}

// Swaps the outer bytes and keeps the middle one: 0x112233 becomes 0x332211. A second call swaps
// them back, and bits above the low 24 are dropped.
uint32_t PageColorFromDialog(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }

// Works out as 14, plus 2 for evaluation info and 1 for game info.
int HtmlTemplateColumn(bool evalInfo, bool gameInfo) {
    if (evalInfo) return gameInfo ? 17 : 16;
    return gameInfo ? 15 : 14;
}

std::u16string SafeResourceFolderName(std::u16string_view name) {
    // Both separators are refused whatever the platform. A zero character is refused too, as it
    // would end the name early where it is used as a C string.
    const bool bad = name.empty() || name == u"." || name == u".." ||
                     name.find_first_of(u"/\\") != std::u16string_view::npos ||
                     name.find(u'\0') != std::u16string_view::npos;
    return bad ? std::u16string(u"ZKGameData") : std::u16string(name);
}

std::string FileUrl(const std::string& nativePath) {
    std::string url = "file://";
    // The byte must be unsigned: isalnum is undefined for negative values, and %02X would print a
    // sign-extended one with too many digits. A space becomes %20 and the byte 0xE3 becomes %E3,
    // while slashes stay so that the path keeps its parts.
    for (unsigned char c : nativePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(char(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            url += buf;
        }
    }
    return url;
}

std::string HtmlBoardText(const MoveAnalysis& r) {
    // The text consists of '-', '*', 'O' and a blank, so it can stand between single quotes in the
    // script without escaping.
    std::string s(66, '-');
    for (int i = 0; i < 64; ++i) s[i] = r.cells[i] == 1 ? '*' : r.cells[i] == 2 ? 'O' : '-';
    s[64] = ' ';
    s[65] = r.side == 1 ? '*' : r.side == 2 ? 'O' : '-';
    return s;
}

std::string BuildRawBoardScript(const std::vector<MoveAnalysis>& records) {
    std::string out = Format("makeframe(%d)\r\n", int(records.size()));
    // Carries the square played in the previous record into the next call; the first position has
    // none and gets -1.
    int last = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        const int played = PlayedSquare(records[i]);
        out +=
            Format("drawboard1(%d,'%s',%d,%d,%d", int(i), HtmlBoardText(records[i]).c_str(), int(i) + 1, last, played);
        out += ");\r\n";
        last = played;
    }
    return out;
}

std::string BuildEvalBoardScript(const std::vector<MoveAnalysis>& records) {
    std::string out = Format("makeframe(%d)\r\n", int(records.size()));
    int last = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        const MoveAnalysis& r = records[i];
        const int played = PlayedSquare(r);
        const int count = std::min<int>(r.candidateCount, kMaxCandidates);
        // Follows played, so the index and the square are either both there or both -1.
        const int p = played < 0 ? -1 : r.played;
        // A candidate shows its book value where the book holds one and its search
        // value elsewhere (the short value alone is the no-book marker then). The
        // best is the first candidate whose shown value beats every earlier one.
        int best = 0;
        // A strict comparison keeps the earliest of equal candidates. If no value exceeds -32500,
        // the first candidate stays the best.
        int bestValue = -32500;
        for (int c = 0; c < count; ++c) {
            if (r.Value(c) > bestValue) {
                bestValue = r.Value(c);
                best = c;
            }
        }
        // Values are divided by 500 for display, so 1250 shows as 2.5. The page gets two figures
        // for the played move: the one from Value() and the one stored in values, which can differ
        // when the book holds the move.
        const double playedShort = p < 0 ? 0.0 : r.Value(p) / 500.0;
        const double playedInt = p < 0 ? 0.0 : r.values[p] / 500.0;
        // Without candidates the squares are -1 and the values 0.0, so the call keeps its number
        // of arguments.
        const int bestSquare = count > 0 ? r.squares[best] : -1;
        const double bestShort = count > 0 ? r.Value(best) / 500.0 : 0.0;
        const int firstSquare = count > 0 ? r.squares[0] : -1;
        const double firstInt = count > 0 ? r.values[0] / 500.0 : 0.0;
        // The arguments are separated by commas, so %.1f needs a C locale whose decimal sign is a
        // point.
        out += Format("drawboard2(%d,'%s',%d,%d,%d,%.1f,%.1f,%d,%.1f,%d,%.1f", int(i), HtmlBoardText(r).c_str(),
                      int(i) + 1, last, played, playedShort, playedInt, bestSquare, bestShort, firstSquare, firstInt);
        out += ");\r\n";
        last = played;
    }
    return out;
}

HtmlPageWriter::HtmlPageWriter(HtmlPageOptions options, HtmlGameInfo info, std::vector<MoveAnalysis> records)
    : options_(std::move(options)), info_(std::move(info)), records_(std::move(records)) {
    // Done before anything reads the options, because WriteHtmlPage joins this name to the page's
    // folder and RESFOLDER puts it into the page.
    options_.resourceFolder = SafeResourceFolderName(options_.resourceFolder);
}

bool HtmlPageWriter::GetHtmlValue(std::u16string_view key, std::u16string& out) const {
    // Texts from outside pass through EscapeHtml. The colour and the two scripts do not: they are
    // built here from numbers and board characters, and escaping would break the quotes in the
    // scripts. An unknown key leaves out unchanged.
    if (key == u"TITLE")
        out = EscapeHtml(options_.title);
    else if (key == u"FOOTERTEXT")
        out = EscapeHtml(options_.footer);
    else if (key == u"RESFOLDER")
        out = EscapeHtml(options_.resourceFolder);
    else if (key == u"PAGECOLOR")
        out = Widen(Format("%06X", unsigned(options_.pageColor & 0xFFFFFF)));
    else if (key == u"DATE")
        out = EscapeHtml(info_.date);
    else if (key == u"BPLAYER")
        out = EscapeHtml(info_.black);
    else if (key == u"WPLAYER")
        out = EscapeHtml(info_.white);
    else if (key == u"RESULT")
        out = EscapeHtml(info_.result);
    else if (key == u"NOTE")
        out = EscapeHtml(info_.note);
    else if (key == u"RAWBOARD")
        out = Widen(BuildRawBoardScript(records_));
    else if (key == u"EVALBOARD")
        out = Widen(BuildEvalBoardScript(records_));
    else
        return false;
    return true;
}

bool HtmlPageWriter::ResolveHtmlPlaceholder(std::u16string_view name, std::u16string& out) const {
    // Splits at the first underscore, so ZKBMPGAME_TITLE asks for TITLE and a key may contain
    // further underscores.
    const size_t underscore = name.find(u'_');
    if (underscore == std::u16string_view::npos || name.substr(0, underscore) != kPrefix) return false;
    return GetHtmlValue(name.substr(underscore + 1), out);
}

std::string HtmlPageWriter::ExpandHtmlTemplate(std::string_view ansiTemplate) const {
    // Text is copied until a percent sign; Percent has seen one, Name collects after two, and
    // NameEnd has seen one percent sign inside a name.
    enum { Text, Percent, Name, NameEnd } state = Text;
    const std::u16string in = platform::AnsiToUtf16(ansiTemplate);
    std::u16string out, name, value;
    for (char16_t c : in) {
        switch (state) {
        case Text:
            if (c == u'%')
                state = Percent;
            else
                out.push_back(c);
            break;
        case Percent:
            if (c == u'%') {
                name.clear();
                state = Name;
            } else {
                // A single percent sign was ordinary text, so it is put back together with the
                // character after it.
                out.push_back(u'%');
                out.push_back(c);
                state = Text;
            }
            break;
        case Name:
            if (c == u'%')
                state = NameEnd;
            else
                name.push_back(c);
            break;
        case NameEnd:
            if (c == u'%') {
                // The value goes straight to the output and is not scanned again, so a title that
                // contains a placeholder stays plain text. An unknown name is written back with
                // its percent signs.
                if (ResolveHtmlPlaceholder(name, value))
                    out += value;
                else
                    out += u"%%" + name + u"%%";
                state = Text;
            } else {
                // One percent sign does not end a name: %%A%B%% yields the name A%B.
                name.push_back(u'%');
                name.push_back(c);
                state = Name;
            }
            break;
        }
    }
    // A template that ends inside a placeholder keeps what it had.
    if (state == Percent)
        out.push_back(u'%');
    else if (state == Name)
        out += u"%%" + name;
    else if (state == NameEnd)
        out += u"%%" + name + u"%";
    return platform::Utf16ToAnsi(out);
}

HtmlPageSources HtmlSourcesFor(const DataPaths& paths, const HtmlPageOptions& options) {
    HtmlPageSources s;
    for (int column : kResourceColumns) s.resources.push_back(paths.GetNativePath(DATAPATH_HTML, column));
    s.templateFile = paths.GetNativePath(DATAPATH_HTML, HtmlTemplateColumn(options.evalInfo, options.gameInfo));
    return s;
}

HtmlPageResult WriteHtmlPage(const HtmlPageSources& sources, const std::string& pagePath,
                             const HtmlPageWriter& writer) {
    std::string text;
    {
        std::ifstream in(sources.templateFile, std::ios::binary);
        // Returns before the folder is created, so a missing template leaves the disk untouched.
        if (!in) return HtmlPageResult::NoTemplate;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return HtmlPageResult::NoTemplate;
    }
    std::error_code ec;
    const fs::path folder = fs::path(pagePath).parent_path() / platform::Utf16ToUtf8(writer.Options().resourceFolder);
    // With an error_code these calls report failures there instead of throwing; the code is not
    // examined, so a failed copy does not stop the page.
    fs::create_directories(folder, ec);
    for (const std::string& source : sources.resources) {
        // Only the file name is kept, which puts the resources side by side in one folder.
        const fs::path target = folder / fs::path(source).filename();
        // Files of an earlier export stay as they are.
        if (!fs::exists(target, ec)) fs::copy_file(source, target, ec);
    }
    // The template ends at its first zero byte; without one, find gives npos and substr takes the
    // whole text.
    const std::string page = writer.ExpandHtmlTemplate(std::string_view(text).substr(0, text.find('\0')));
    // Only this step decides between Written and WriteFailed.
    return docfile::SaveFileAtomically(pagePath, page.data(), page.size()) ? HtmlPageResult::Written
                                                                           : HtmlPageResult::WriteFailed;
}
