#pragma once
// What the program does with keys and the mouse before the windows see them: the
// Tab cycle through the view's windows, the menu bar shown for a while in full
// screen (Alt, or the mouse at the top edge) and hidden again by Escape, by
// leaving the edge or after any command.
namespace kestrivandole {

class KestrivandoleApp;
class DocCommands;

// Installs the filters for the app's main window; RemoveFrameKeys takes them away.
void InstallFrameKeys(KestrivandoleApp& app);
void RemoveFrameKeys();

// The full-screen menu bar: shown for a reason (1 Alt, 0 the mouse), hidden
// when the reason allows; HideTemporaryMenuBar hides it whatever the reason.
void ShowTemporaryMenuBar(KestrivandoleApp& app, bool show, int reason);
void HideTemporaryMenuBar(KestrivandoleApp& app);
bool IsMenuBarTemporary(KestrivandoleApp& app);

// Enters or leaves full screen (the menu, tool and status bars leave with it).
void SetFullScreenMode(DocCommands& doc, bool on);

// The Tab cycle; true when the focus was on one of the view's windows.
bool HandleTabKey(KestrivandoleApp& app, bool backwards);

} // namespace kestrivandole
