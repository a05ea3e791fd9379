#pragma once
// The editor's modal dialogs: each centres itself on the main window, checks its
// fields in order when OK is pressed, and stays open with the first failing field
// focused and its message shown.
#include <QString>

#include <vector>

#include "Sondravelin/core/Clip.h"

class QPixmap;
class QWidget;

namespace sondra {

// Shows the arrow for as long as it lives when the application shows the wait
// cursor: a box or dialog that asks the user something is never busy itself.
class ArrowWhileAsking {
public:
    ArrowWhileAsking();
    ~ArrowWhileAsking();
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool pushed_;
};

// Places a window centred on the main window, kept whole within the screen's
// available area.
void CentreOnWindow(QWidget& d, QWidget* main);

// Message box of the editor: warning icon, caption "Sondravelin".
void Warn(QWidget* owner, const QString& text);
// OK/Cancel question with the warning icon; true for OK.
bool WarnOkCancel(QWidget* owner, const QString& text);

// The version box: the program's icon beside its name, version and purpose, and
// OK; Escape closes it too.
void VersionDialog(QWidget* parent, const QPixmap& icon);

// Radio choice; -1 when cancelled.
int AskChoice(QWidget* parent, const QString& title, const QString& text, const std::vector<QString>& options,
              int initial);
// One number in an edit; false when cancelled. `check` returns an error text or empty.
bool AskValue(QWidget* parent, const QString& title, const QString& unit, QString& text,
              const std::function<QString(const QString&)>& check);

bool CustomSpeedDialog(QWidget* parent, PlaybackSettings& s);
bool CustomEqualizerDialog(QWidget* parent, PlaybackSettings& s);
bool CustomEffectDialog(QWidget* parent, PlaybackSettings& s);
bool CustomFilterDialog(QWidget* parent, PlaybackSettings& s);
// The sampling dialog: the new format and the options; false when cancelled.
bool SamplingDialog(QWidget* parent, ClipFormat& format, SamplingOptions& options);
// Normalise targets; stereo shows two sliders and the independent switch.
bool NormalizeDialog(QWidget* parent, bool stereo, int peak, NormalizeTargets& targets);
// m4a choices: rate, channels, bit rate.
bool M4aDialog(QWidget* parent, int& rate, int& channels, int& bitRate);

// "%lf"-like reading: the leading number of the text; false when there is none.
bool ParseNumber(const QString& text, double& value);
bool ParseInteger(const QString& text, int& value);

} // namespace sondra
