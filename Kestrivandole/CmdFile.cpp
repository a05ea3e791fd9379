// The File menu: the game, option and design files, players and the engine's data
// taken from files, the web page of the options and the end of the program.
#include <ctime>
#include <memory>

#include "Kestrivandole/DesktopSync.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/RecognitionInput.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/book/ReversiBook.h"
#include "game/delivery/ui/DlgDelivery.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "game/document/GameFile.h"
#include "game/document/OptionFile.h"
#include "game/document/ui/DlgDataInfo.h"
#include "platform/base/CodePage.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputDialog.h"
#include "shared/datafile/MemFileTable.h"

namespace kestrivandole {

namespace {

constexpr const char16_t* kMenu = u"ファイル(&F)";

constexpr std::u16string_view kGameFilter = u"対局 (*.zkg)|*.zkg|All Files (*.*)|*.*||";
constexpr std::u16string_view kOptionFilter = u"オプション (*.zko)|*.zko|All Files (*.*)|*.*||";
constexpr std::u16string_view kDesignFilter = u"デザイン (*.zkt)|*.zkt|All Files (*.*)|*.*||";

// Start-folder kinds of the file dialogs.
enum : int {
    DIR_GAME = 0,
    DIR_DESIGN = 1,
    DIR_PLAYER = 2,
    DIR_OPENINGS = 3,
    DIR_BOOK = 4,
    DIR_EVAL = 5,
    DIR_DATABASE = 6,
    DIR_OPTIONS = 23
};

const FileCommandSpec kOpenGame{true, u"zkg", u"", kGameFilter, DIR_GAME};
const FileCommandSpec kSaveGame{false, u"zkg", u"新しい対局.zkg", kGameFilter, DIR_GAME};
const FileCommandSpec kOpenOptions{true, u"zko", u"", kOptionFilter, DIR_OPTIONS};
const FileCommandSpec kSaveOptions{false, u"zko", u"新しいオプション.zko", kOptionFilter, DIR_OPTIONS};
const FileCommandSpec kOpenDesign{true, u"zkt", u"", kDesignFilter, DIR_DESIGN};
const FileCommandSpec kSaveDesign{false, u"zkt", u"新しいデザイン.zkt", kDesignFilter, DIR_DESIGN};
const FileCommandSpec kOpenPlayer{true, u"zkp", u"", u"プレイヤー (*.zkp)|*.zkp|All Files (*.*)|*.*||", DIR_PLAYER};
const FileCommandSpec kOpenDatabase{true, u"zkd", u"", u"データベース (*.zkd)|*.zkd|All Files (*.*)|*.*||",
                                    DIR_DATABASE};
const FileCommandSpec kOpenOpenings{true, u"zkm", u"", u"定石 (*.zkm)|*.zkm|All Files (*.*)|*.*||", DIR_OPENINGS};
const FileCommandSpec kOpenBook{true, u"zkb", u"", u"Book (*.zkb)|*.zkb|All Files (*.*)|*.*||", DIR_BOOK};
// The stored filter carries a second field after "||" (an initial name); the
// dialog reads only up to the "||".
const FileCommandSpec kOpenEval{true, u"zke", u"", u"評価データ(*.zke)|*.zke|All Files (*.*)|*.*||", DIR_EVAL};

const char16_t* PasswordOrNull(const std::u16string& password) { return password.empty() ? nullptr : password.c_str(); }

class FileCommands : public std::enable_shared_from_this<FileCommands> {
public:
    explicit FileCommands(DocCommands& doc) : doc_(doc) {}

    void Register();

private:
    KestrivandoleApp& App() { return doc_.App(); }
    gameplay::GameDocument& Document() { return App().Document(); }
    bool AskSavePassword(std::u16string& password) { return ui::AskEditPassword(1, password, &App().Frame()); }
    docfile::PasswordPrompt ReadPasswordPrompt() {
        return [this](std::u16string& password) { return ui::AskEditPassword(0, password, &App().Frame()); };
    }
    // The common start of the readers: the prologue, the discard question when
    // guarded, and the file dialog.
    bool BeginOpen(int id, const FileCommandSpec& form, bool guarded, std::u16string& shortName, std::u16string& path) {
        if (!doc_.BeginCommand(id, &shortName)) return false;
        if (guarded && !doc_.ConfirmDiscardData(shortName)) return false;
        return doc_.ChooseFile(form, shortName, path);
    }

    using Importer = bool (gameplay::GameDocument::*)(const std::u16string&, gameplay::IGameFrame&,
                                                      const std::u16string&);
    // A reader that goes through one of the document's importers; true on success.
    bool Import(int id, const FileCommandSpec& form, bool guarded, Importer importer, std::u16string& name);

    // The start of the writers with an edit password: the prologue, the password
    // (set mode) and the file dialog.
    bool BeginSave(int id, const FileCommandSpec& form, std::u16string& shortName, std::u16string& password,
                   std::u16string& path) {
        return doc_.BeginCommand(id, &shortName) && AskSavePassword(password) && doc_.ChooseFile(form, shortName, path);
    }

    void OnOpenGame();
    void OnSaveGame();
    void OnLoadOptions();
    void OnSaveOptions();
    void OnLoadDesign();
    void OnSaveDesign();
    void OnLoadPlayer();
    void OnLoadDatabase();
    void OnLoadOpenings();
    void OnLoadBook();
    void OnLoadEvalData();
    void OnCheckWebPage();
    void OnBoardImageDelivery();
    void OnExitProgram();

    DocCommands& doc_;
};

void FileCommands::Register() {
    commands::CommandRegistry& r = doc_.Registry();
    auto add = [self = shared_from_this(), &r](const commands::CommandDef& def, void (FileCommands::*handler)()) {
        r.Add(def, [self, handler] { ((*self).*handler)(); });
    };
    add({ID_FILE_OPEN_GAME, kMenu, u"対局を開く(&O)...\tCtrl+O", u"保存された対局データを読み込みます\n対局を開く",
         rules::StoppedOnly},
        &FileCommands::OnOpenGame);
    add({ID_FILE_SAVE_GAME, kMenu, u"対局を保存(&S)...\tCtrl+S", u"現在の対局データを保存します\n対局を保存",
         rules::IdleOrHumanTurn},
        &FileCommands::OnSaveGame);
    r.AddSeparator(kMenu);
    add({ID_FILE_LOAD_OPTIONS, kMenu, u"オプションの読み込み(&L)...",
         u"保存されたオプション設定を読み込みます\nオプションの読み込み", rules::IdleOrHumanTurn},
        &FileCommands::OnLoadOptions);
    add({ID_FILE_SAVE_OPTIONS, kMenu, u"オプションの保存(&I)...", u"現在のオプション設定を保存します\nオプションの保存",
         rules::IdleOrHumanTurn},
        &FileCommands::OnSaveOptions);
    add({ID_FILE_LOAD_DESIGN, kMenu, u"デザインの読み込み(&T)...",
         u"保存されたデザイン設定を読み込みます\nデザインの読み込み", rules::IdleOrHumanTurn},
        &FileCommands::OnLoadDesign);
    add({ID_FILE_SAVE_DESIGN, kMenu, u"デザインの保存(&G)...", u"現在のデザインを保存します\nデザインの保存",
         rules::IdleOrHumanTurn},
        &FileCommands::OnSaveDesign);
    r.AddSeparator(kMenu);
    add({ID_FILE_LOAD_PLAYER, kMenu, u"プレイヤーの読み込み(&P)...",
         u"コンピュータプレイヤーを追加します\nプレイヤーの読み込み", rules::IdleOrHumanTurn},
        &FileCommands::OnLoadPlayer);
    add({ID_FILE_LOAD_DATABASE, kMenu, u"データベースの読み込み(&D)...",
         u"データベースを読み込みます\nデータベースの読み込み", rules::IdleOrHumanTurn},
        &FileCommands::OnLoadDatabase);
    add({ID_FILE_LOAD_OPENINGS, kMenu, u"定石データの読み込み(&F)...",
         u"定石データを読み込みます\n定石データの読み込み", rules::IdleOrHumanTurn},
        &FileCommands::OnLoadOpenings);
    add({ID_FILE_LOAD_BOOK, kMenu, u"Bookデータの読み込み(&B)...", u"Bookデータを読み込みます\nBookデータの読み込み",
         rules::IdleOrHumanTurn},
        &FileCommands::OnLoadBook);
    add({ID_FILE_LOAD_EVAL, kMenu, u"評価データの読み込み(&E)...", u"評価データを読み込みます\n評価データの読み込み",
         rules::IdleOrHumanTurn},
        &FileCommands::OnLoadEvalData);
    r.AddSeparator(kMenu);
    r.Add({ID_FILE_NETWORK_CONNECT, kMenu, u"ネットワーク接続/切断(&N)...",
           u"ネットワークの接続/切断を行います\nネットワーク接続/切断", rules::AlwaysEnabled},
          [&doc = doc_] { OpenNetConnectDialog(doc); });
    add({ID_FILE_BOARD_IMAGE_DELIVERY, kMenu, u"盤面画像の配信(&V)...",
         u"Webブラウザ向けに盤面画像を配信します\n盤面画像の配信", rules::IdleOrHumanTurn},
        &FileCommands::OnBoardImageDelivery);
    add({ID_FILE_CHECK_WEB_PAGE, kMenu, u"Webページをチェック(&W)",
         u"オプションで指定されたWebページを開きます\nWebページをチェック", rules::AlwaysEnabled},
        &FileCommands::OnCheckWebPage);
    // The applet page is a menu item without an action.
    r.Add({ID_FILE_MAKE_APPLET_PAGE, kMenu, u"アプレットページの作成(&A)..",
           u"現在のデータで対局アプレットページを作成します\nアプレットページの作成", rules::IdleOrHumanTurn},
          [] {});
    r.AddSeparator(kMenu);
    add({ID_FILE_EXIT, kMenu, u"プログラムの終了(&X)", u"プログラムを終了します\nプログラムの終了",
         rules::AlwaysEnabled},
        &FileCommands::OnExitProgram);
}

void FileCommands::OnOpenGame() {
    std::u16string name, path;
    if (!BeginOpen(ID_FILE_OPEN_GAME, kOpenGame, false, name, path)) return;
    GameFileData data;
    MainView& view = App().View();
    gameplay::GameDriver& driver = view.Driver();
    // A running game is replaced without a question.
    const bool ok = LoadGameFile(path.c_str(), 1, data, ReadPasswordPrompt()) == 1 && driver.SetGameState(data, true);
    if (!ok) {
        doc_.ShowLoadAbortedWarning(name);
        return;
    }
    view.Info().SelectPlayer(COLOR_BLACK, driver.SelectedIndex(COLOR_BLACK));
    view.Info().SelectPlayer(COLOR_WHITE, driver.SelectedIndex(COLOR_WHITE));
    doc_.ShowCommandDone(name);
}

void FileCommands::OnSaveGame() {
    std::u16string name, path, password;
    if (!BeginSave(ID_FILE_SAVE_GAME, kSaveGame, name, password, path)) return;
    GameFileData state;
    App().View().Driver().GetGameState(state);
    if (SaveGameFile(path.c_str(), PasswordOrNull(password), state) == 0) doc_.ShowSaveFailedWarning(name);
}

void FileCommands::OnLoadOptions() {
    std::u16string name, path;
    if (!BeginOpen(ID_FILE_LOAD_OPTIONS, kOpenOptions, true, name, path)) return;
    gameplay::GameDocument& d = Document();
    // A damaged or refused file leaves the live options as they are.
    if (LoadOptionFile(path, d.Path(DATAPATH_SETUP, 1), d.Path(DATAPATH_SOUND_EDITOR, 0), ReadPasswordPrompt(),
                       d.options, d.human) != 1) {
        doc_.ShowLoadAbortedWarning(name);
        return;
    }
    ApplyOptions(doc_);
    doc_.ShowCommandDone(name);
}

void FileCommands::OnSaveOptions() {
    std::u16string name, path, password;
    if (!BeginSave(ID_FILE_SAVE_OPTIONS, kSaveOptions, name, password, path)) return;
    const gameplay::GameDocument& d = Document();
    if (SaveOptionFile(path, PasswordOrNull(password), d.options, d.human) < 0) doc_.ShowSaveFailedWarning(name);
}

void FileCommands::OnLoadDesign() {
    std::u16string name, path;
    if (!BeginOpen(ID_FILE_LOAD_DESIGN, kOpenDesign, true, name, path)) return;
    // The loader reads the file in the background and reports by itself; the
    // work copies of the current design go when the new one is taken.
    doc_.Design().SetFile(path, name);
    doc_.Design().PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_FILE, 0);
}

void FileCommands::OnSaveDesign() {
    std::u16string name;
    if (!doc_.BeginCommand(ID_FILE_SAVE_DESIGN, &name)) return;
    ThemeRecord& design = Document().design;
    const bool editable = design.editable != 0;
    const std::u16string oldName = docfile::WideField(design.name, std::size(design.name));
    const std::u16string oldAuthor = docfile::WideField(design.author, std::size(design.author));
    CDlgDataInfo info(&App().Frame());
    info.nameAndVersion = oldName;
    info.author = oldAuthor;
    info.editProhibited = editable ? 0 : 1;
    info.protectionChoiceEnabled = editable ? 1 : 0;
    if (info.DoModal() != ui::IDOK) return;
    if (info.nameAndVersion != oldName || info.author != oldAuthor) {
        // The record keeps 31 characters of the name and 63 of the author.
        docfile::CopyWide(design.name, std::size(design.name), info.nameAndVersion);
        docfile::CopyWide(design.author, std::size(design.author), info.author);
        design.savedTime = static_cast<int32_t>(std::time(nullptr));
        if (SaveThemeFile(Document().Path(DATAPATH_SETUP, 0), nullptr, design) == 0) doc_.ShowSaveFailedWarning(name);
    }
    std::u16string password, path;
    if (!AskSavePassword(password)) return;
    if (!doc_.ChooseFile(kSaveDesign, name, path)) return;
    ui::CWaitCursor wait;
    const int32_t savedFlag = design.editable;
    // A ticked box writes the file edit-protected; a protected design stays so.
    if (editable) design.editable = info.editProhibited ? 0 : 1;
    const int saved = SaveThemeFile(path, PasswordOrNull(password), design);
    design.editable = savedFlag;
    if (saved == 0) doc_.ShowSaveFailedWarning(name);
}

bool FileCommands::Import(int id, const FileCommandSpec& form, bool guarded, Importer importer, std::u16string& name) {
    std::u16string path;
    if (!BeginOpen(id, form, guarded, name, path)) return false;
    // The importers report their failures by themselves.
    ui::CWaitCursor wait;
    return (Document().*importer)(path, App().View().Frame(), name);
}

void FileCommands::OnLoadPlayer() {
    std::u16string name;
    // The importer reports success as well, and the view takes the new list
    // through the document's notice.
    Import(ID_FILE_LOAD_PLAYER, kOpenPlayer, false, &gameplay::GameDocument::ImportPlayerFile, name);
}

void FileCommands::OnLoadDatabase() {
    std::u16string name;
    if (!Import(ID_FILE_LOAD_DATABASE, kOpenDatabase, true, &gameplay::GameDocument::ImportDatabaseFile, name)) return;
    gameplay::GameDocument& d = Document();
    // Finished games cannot go into a database that may not be edited.
    if (d.database->EditAllowed == 0) d.autoDatabase = false;
    doc_.ShowCommandDone(name);
}

void FileCommands::OnLoadOpenings() {
    std::u16string name;
    if (Import(ID_FILE_LOAD_OPENINGS, kOpenOpenings, true, &gameplay::GameDocument::ImportOpeningsFile, name))
        doc_.ShowCommandDone(name);
}

void FileCommands::OnLoadBook() {
    std::u16string name;
    if (!Import(ID_FILE_LOAD_BOOK, kOpenBook, true, &gameplay::GameDocument::ImportBookFile, name)) return;
    gameplay::GameDocument& d = Document();
    // Finished games cannot go into a book that may not be edited.
    if (d.engineStarted && d.loadedBook >= 0 && GetBookInfo(d.loadedBook).editAllowed == 0) d.autoBook = false;
    d.bookModified = false;
    doc_.ShowCommandDone(name);
}

void FileCommands::OnLoadEvalData() {
    std::u16string name;
    if (Import(ID_FILE_LOAD_EVAL, kOpenEval, true, &gameplay::GameDocument::ImportEvalFile, name))
        doc_.ShowCommandDone(name);
}

void FileCommands::OnCheckWebPage() {
    std::u16string name;
    if (!doc_.BeginCommand(ID_FILE_CHECK_WEB_PAGE, &name)) return;
    const OptionRecord& o = Document().options;
    const std::u16string browser = docfile::WideField(o.browser, std::size(o.browser));
    const std::u16string address = docfile::WideField(o.webAddress, std::size(o.webAddress));
    if (browser.empty()) {
        doc_.Warn(name, u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。");
        return;
    }
    std::vector<std::string> argv{platform::Utf16ToUtf8(browser)};
    // The address can come from an imported option file: one that a browser would
    // read as a switch is never passed.
    const bool addressSafe = address.empty() || address.front() != u'-';
    if (!address.empty() && addressSafe) argv.push_back(platform::Utf16ToUtf8(address));
    if (!addressSafe || !StartOutsideProgram(argv)) doc_.Warn(name, u"Webブラウザの起動に失敗しました");
}

void FileCommands::OnBoardImageDelivery() {
    std::u16string name;
    if (!doc_.BeginCommand(ID_FILE_BOARD_IMAGE_DELIVERY, &name)) return;
    KestrivandoleApp& app = App();
    LocalPropRecord& settings = app.LocalProp();
    CDlgDelivery dlg({settings.deliveryMode, settings.deliveryPort, app.deliveryBind, app.deliveryRestriction},
                     CDlgDelivery::SystemAddresses(), &app.Frame());
    if (dlg.DoModal() != ui::IDOK) return;
    const CDlgDelivery::Values& v = dlg.Result();
    settings.deliveryMode = static_cast<uint8_t>(v.mode);
    settings.deliveryPort = static_cast<uint16_t>(v.port);
    app.deliveryBind = v.bindAddress;
    app.deliveryRestriction = v.restriction;
    if (!app.RestartDelivery()) doc_.Warn(name, app.DeliveryStartFailure());
}

void FileCommands::OnExitProgram() {
    if (!doc_.BeginCommand(ID_FILE_EXIT)) return;
    App().Frame().PostMessage(ui::WM_CLOSE, 0, 0);
}

} // namespace

void DeleteWorkFiles() {
    if (!g_pMemFileTable) return;
    // Every one of these rows names a memory file ('|' first); a name of any other
    // form is left alone rather than resolved against the working folder.
    for (int row = DATAPATH_FIRST_SOUND; row < DATAPATH_HUMAN_FACES; ++row) {
        const char16_t* name = DataPaths::TableEntry(row, 0);
        if (name && name[0] == u'|') g_pMemFileTable->Remove(name);
    }
}

DesktopSync& DocCommands::DesktopLink() {
    if (!desktopLink_) desktopLink_ = std::make_unique<DesktopSync>(*this);
    return *desktopLink_;
}

RecognitionInput& DocCommands::Recognition() {
    if (!recognition_) recognition_ = std::make_unique<RecognitionInput>(*this);
    return *recognition_;
}

ViewDesign& DocCommands::Design() {
    if (!design_) design_ = std::make_unique<ViewDesign>(app_);
    return *design_;
}

void RegisterFileCommands(DocCommands& doc) {
    // Each handler holds the command object, which so lives as long as the table.
    std::make_shared<FileCommands>(doc)->Register();
    // Saves ask for a password only while the options' protection switch is on.
    ApplyFileSaveOptions(doc.App().Document().options);
}

} // namespace kestrivandole
