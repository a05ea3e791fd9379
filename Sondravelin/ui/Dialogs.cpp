/*
 * Builds the modal Qt dialogs through which the user sets playback, sampling, level and m4a
 * values, and the warning boxes they share. Prompts that take input are built on CheckedDialog: a
 * function fills its layout with controls, then Run adds the buttons, centres the dialog and
 * blocks until it closes. OK runs the function's callback, which can read the edits with
 * ParseNumber or ParseInteger and keep the dialog open through Refuse. Results go back through
 * reference parameters, or as an index from AskChoice. The dialogs live on the stack and own their
 * controls, so a control must be read before its function returns.
 */
#include "Sondravelin/ui/Dialogs.h"

#include "Sondravelin/ui/Utf8Text.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace sondra {

namespace {

// A label for control: its "(&X)" is the control's mnemonic, shown underlined
// rather than as a literal ampersand.
QLabel* Caption(const QString& text, QWidget* control) {
    auto* label = new QLabel(text);
    label->setBuddy(control);
    return label;
}

// adjustSize has to come first because CentreOnWindow works from the dialog's current size, and
// before the first show the layout has not yet set it. Without a parent the position is left to
// the window system.
void Centre(QDialog& d, QWidget* parent) {
    if (!parent) return;
    d.adjustSize();
    CentreOnWindow(d, parent->window());
}

// Room a title bar takes besides the caption: icon, margins and buttons.
constexpr int kTitleBarExtra = 120;

// A dialog whose OK runs `accept`; it closes only when that returns true.
class CheckedDialog : public QDialog {
public:
    // The layout belongs to the dialog and takes over whatever is added to it. Callers add their
    // content before Run, since Run appends the button row below what is already there.
    CheckedDialog(QWidget* parent, const QString& title) : QDialog(parent) {
        setWindowTitle(title);
        layout_ = new QVBoxLayout(this);
    }
    QVBoxLayout* Layout() { return layout_; }
    // Blocks until the dialog closes and returns QDialog::Accepted or QDialog::Rejected. Callbacks
    // may capture the caller's locals by reference, because they run only inside exec.
    int Run(std::function<bool()> accept) {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(T("キャンセル"));
        layout_->addWidget(buttons);
        // OK is routed through the callback instead of straight to QDialog::accept. When it
        // returns false nothing closes, exec goes on, and the next press runs the callback again
        // from the start.
        connect(buttons, &QDialogButtonBox::accepted, this, [this, accept] {
            if (accept()) QDialog::accept();
        });
        // Cancel and Escape end in reject, which does not run the callback.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Wide enough for the whole caption beside the title bar's buttons.
        setMinimumWidth(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarExtra));
        // Follows the minimum width, so that the size used for centring already includes it.
        Centre(*this, parentWidget());
        // Has to be a named local: it lives until exec has returned, whereas a temporary would
        // restore the previous cursor at once.
        const ArrowWhileAsking arrow;
        return exec();
    }

private:
    QVBoxLayout* layout_;
};

// Refuses with its message and focuses the field.
bool Refuse(QLineEdit* field, const QString& text) {
    // Warn blocks until its box is dismissed, so focus and selection are set afterwards and the
    // user can type over the bad value. The constant false lets callbacks return this call
    // directly as their own result.
    Warn(field->window(), text);
    field->setFocus();
    field->selectAll();
    return false;
}

// Formats with the C library, as ParseNumber reads with it, so both follow the same decimal point.
// Output longer than 63 characters is cut by snprintf rather than overrunning the buffer.
QString Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

// Adds one labelled edit as a group of three grid columns: caption, edit, unit. Column 0 fills
// grid columns 0 to 2, and column 1 would fill 3 to 5. The widgets are created without a parent
// and get one once the grid is part of a dialog's layout, so the grid must be added to one.
QLineEdit* Field(QGridLayout* grid, int row, int column, const QString& label, const QString& unit,
                 const QString& value) {
    auto* edit = new QLineEdit(value);
    edit->setAlignment(Qt::AlignRight);
    grid->addWidget(Caption(label, edit), row, column * 3);
    grid->addWidget(edit, row, column * 3 + 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit), row, column * 3 + 2);
    return edit;
}

} // namespace

// Trailing text is ignored: "1.5x" gives 1.5. When no number leads the text, value keeps what it
// held before.
bool ParseNumber(const QString& text, double& value) {
    const QByteArray utf8 = text.toUtf8();
    return std::sscanf(utf8.constData(), "%lf", &value) == 1;
}

// Reading stops at the first character that is not a digit, so "44100Hz" gives 44100 and "2.7"
// gives 2.
bool ParseInteger(const QString& text, int& value) {
    const QByteArray utf8 = text.toUtf8();
    return std::sscanf(utf8.constData(), "%d", &value) == 1;
}

// Qt keeps override cursors on a stack. pushed_ records whether this object added an entry, so the
// destructor removes just that one. Nested use works too: a warning opened over a dialog finds the
// dialog's arrow, pushes another, and pops it before the dialog pops its own.
ArrowWhileAsking::ArrowWhileAsking() : pushed_(QApplication::overrideCursor() != nullptr) {
    if (pushed_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

ArrowWhileAsking::~ArrowWhileAsking() {
    if (pushed_) QApplication::restoreOverrideCursor();
}

// Centres the outer frames, not the client areas. With a main frame at left 100, 816 wide around
// an 800 wide client area, the borders take 16; a 400 wide dialog counts as 416 and x becomes 100
// + (816 - 416) / 2 = 300.
void CentreOnWindow(QWidget& d, QWidget* main) {
    if (!main) return;
    const QRect r = main->frameGeometry();
    // The frame the window manager adds is taken as the main window's.
    const QSize frame = main->frameGeometry().size() - main->geometry().size();
    const QSize outer = d.size() + frame;
    int x = r.left() + (r.width() - outer.width()) / 2;
    int y = r.top() + (r.height() - outer.height()) / 2;
    // Beside a window near a corner it stays whole within the screen's free area
    // (its top-left corner first where it is larger).
    QScreen* screen = main->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1. For an area from
        // 0 to 1919 and an outer width of 416, x is at most 1504. The max is applied last so that
        // the left edge wins: a width of 2000 gives -80 from the min and then 0.
        x = std::max(area.left(), std::min(x, area.right() + 1 - outer.width()));
        y = std::max(area.top(), std::min(y, area.bottom() + 1 - outer.height()));
    }
    // For a top-level window move places the frame's corner, which matches the outer sizes used
    // above.
    d.move(x, y);
}

void Warn(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, T("Sondravelin"), text, QMessageBox::Ok, owner);
    const ArrowWhileAsking arrow;
    box.exec();
}

bool WarnOkCancel(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, T("Sondravelin"), text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.button(QMessageBox::Cancel)->setText(T("キャンセル"));
    const ArrowWhileAsking arrow;
    // Escape and the title bar's close button count as Cancel here, so they give false as well.
    return box.exec() == QMessageBox::Ok;
}

void VersionDialog(QWidget* parent, const QPixmap& icon) {
    // A dialog of the editor's own rather than a message box: its size is known
    // before it is shown, so it is placed like the other dialogs and the window
    // manager keeps it there.
    QDialog d(parent);
    d.setWindowTitle(T("バージョン情報"));
    auto* picture = new QLabel;
    picture->setPixmap(icon);
    picture->setAlignment(Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->addWidget(new QLabel(T("Sondravelin Version 1.4.2.3")));
    lines->addSpacing(d.fontMetrics().height());
    lines->addWidget(new QLabel(T("WAV形式の短い音声を録音・編集・加工します")));
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(d.fontMetrics().height());
    row->addLayout(lines);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Enter closes the box through the default button.
    ok->setDefault(true);
    ok->setFocus();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Ties the dialog's size to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    d.setMinimumWidth(d.fontMetrics().horizontalAdvance(d.windowTitle()) + kTitleBarExtra);
    Centre(d, parent);
    const ArrowWhileAsking arrow; // also over a running job's wait cursor
    d.exec();
}

// Each button's id is its index in options, so the checked id is the answer itself. The callback
// accepts at once because there is nothing to validate.
int AskChoice(QWidget* parent, const QString& title, const QString& text, const std::vector<QString>& options,
              int initial) {
    CheckedDialog d(parent, title);
    d.Layout()->addWidget(new QLabel(text));
    auto* group = new QButtonGroup(&d);
    for (size_t i = 0; i < options.size(); ++i) {
        auto* radio = new QRadioButton(options[i]);
        group->addButton(radio, int(i));
        d.Layout()->addWidget(radio);
        if (int(i) == initial) radio->setChecked(true);
    }
    if (d.Run([] { return true; }) != QDialog::Accepted) return -1;
    // checkedId is -1 when no button is checked, for instance when initial matches no option.
    // Turning that into 0 picks the first option and keeps -1 for Cancel alone.
    return std::max(0, group->checkedId());
}

// text supplies the starting value and receives the edit's content only after OK with a passed
// check. What comes back is the raw text, so the caller parses it again.
bool AskValue(QWidget* parent, const QString& title, const QString& unit, QString& text,
              const std::function<QString(const QString&)>& check) {
    CheckedDialog d(parent, title);
    auto* grid = new QGridLayout;
    QLineEdit* edit = Field(grid, 0, 0, QString(), unit, text);
    d.Layout()->addLayout(grid);
    edit->setFocus();
    edit->selectAll();
    if (d.Run([&] {
            const QString error = check(edit->text());
            // An empty error ends the expression with true and closes the dialog. Otherwise Refuse
            // shows the message and its false keeps the dialog open.
            return error.isEmpty() || Refuse(edit, error);
        }) != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}

// The edit shows two decimals and OK stores what it shows, so a speed of 0.333 becomes 0.33 even
// if the user leaves the field alone.
bool CustomSpeedDialog(QWidget* parent, PlaybackSettings& s) {
    CheckedDialog d(parent, T("カスタム速度の指定"));
    auto* grid = new QGridLayout;
    QLineEdit* speed = Field(grid, 0, 0, QString(), T("倍速"), Format("%.2lf", s.speed));
    auto* stretch = new QCheckBox(T("タイムストレッチ(&S)"));
    auto* correct = new QCheckBox(T("ピッチ補正(&P)"));
    stretch->setChecked(s.resample);
    correct->setChecked(s.pitchCorrection);
    // toggled fires only on later changes, so the starting state has to be set by hand. Disabling
    // the box leaves its tick in place, which means pitchCorrection can be stored as true while
    // resample is false.
    correct->setEnabled(s.resample);
    QObject::connect(stretch, &QCheckBox::toggled, correct, &QWidget::setEnabled);
    d.Layout()->addLayout(grid);
    d.Layout()->addWidget(stretch);
    d.Layout()->addWidget(correct);
    return d.Run([&] {
        double v = 0;
        if (!ParseNumber(speed->text(), v) || v < 0.01 || v > 100)
            return Refuse(speed, T("0.01から100までの数値を入力して下さい"));
        s.speed = v;
        s.resample = stretch->isChecked();
        s.pitchCorrection = correct->isChecked();
        return true;
    }) == QDialog::Accepted;
}

// The bands are checked by kind of value, not box by box: three frequencies, then three gains,
// then three widths. With a bad gain in the first box and a bad frequency in the third, the
// frequency is reported first.
bool CustomEqualizerDialog(QWidget* parent, PlaybackSettings& s) {
    CheckedDialog d(parent, T("カスタムイコライザーの指定"));
    QLineEdit *freq[3], *gain[3], *width[3];
    for (int b = 0; b < 3; ++b) {
        auto* box = new QGroupBox(T("イコライザ") + QString::number(b + 1));
        auto* grid = new QGridLayout(box);
        freq[b] = Field(grid, 0, 0, T("周波数"), T("Hz"), Format("%.1lf", s.bandFrequency[b]));
        gain[b] = Field(grid, 1, 0, T("ゲイン"), T("dB"), Format("%.2lf", s.bandGain[b]));
        width[b] = Field(grid, 2, 0, T("幅"), QString(), Format("%.2lf", s.bandWidth[b]));
        d.Layout()->addWidget(box);
    }
    return d.Run([&] {
        double v = 0;
        for (int b = 0; b < 3; ++b) {
            if (!ParseNumber(freq[b]->text(), v) || v <= 0 || v > 100000)
                return Refuse(freq[b], T("0より大きな100000.0までの数値を入力して下さい"));
            s.bandFrequency[b] = v;
        }
        for (int b = 0; b < 3; ++b) {
            if (!ParseNumber(gain[b]->text(), v) || v < -60 || v > 60)
                return Refuse(gain[b], T("-60から60までの数値を入力して下さい"));
            s.bandGain[b] = v;
        }
        for (int b = 0; b < 3; ++b) {
            if (!ParseNumber(width[b]->text(), v) || v < 0) return Refuse(width[b], T("0以上の値を入力して下さい"));
            s.bandWidth[b] = v;
        }
        // Set only after all nine fields have passed, just before the dialog closes.
        s.equalizerKind = 7;
        return true;
    }) == QDialog::Accepted;
}

bool CustomEffectDialog(QWidget* parent, PlaybackSettings& s) {
    CheckedDialog d(parent, T("カスタムエフェクトの指定"));
    auto* delayBox = new QGroupBox(T("遅延"));
    auto* dg = new QGridLayout(delayBox);
    QLineEdit* base = Field(dg, 0, 0, T("基本遅延"), T("ms"), Format("%.2lf", s.baseDelay));
    QLineEdit* right = Field(dg, 1, 0, T("右音声への追加遅延"), T("ms"), Format("%.2lf", s.rightDelay));
    auto* modBox = new QGroupBox(T("変調"));
    auto* mg = new QGridLayout(modBox);
    QLineEdit* depth = Field(mg, 0, 0, T("振幅"), T("ms"), Format("%.2lf", s.modulationDepth));
    QLineEdit* freq = Field(mg, 1, 0, T("周波数"), T("Hz"), Format("%.2lf", s.modulationFrequency));
    auto* wave = new QComboBox;
    wave->addItems({T("正弦波"), T("三角波"), T("のこぎり波"), T("逆のこぎり波")});
    // A stored waveform outside 0 to 3 still selects an entry. The index is written back as the
    // waveform on OK, so the order of the items defines the stored values.
    wave->setCurrentIndex(std::clamp(s.waveform, 0, 3));
    mg->addWidget(new QLabel(T("波形")), 2, 0);
    mg->addWidget(wave, 2, 1);
    auto* outBox = new QGroupBox(T("出力"));
    auto* og = new QGridLayout(outBox);
    QLineEdit* mix = Field(og, 0, 0, T("音声への混合率"), T("%"), Format("%.2lf", s.mix));
    QLineEdit* feedback = Field(og, 1, 0, T("入力へのフィードバック率"), T("%"), Format("%.2lf", s.feedback));
    d.Layout()->addWidget(delayBox);
    d.Layout()->addWidget(modBox);
    d.Layout()->addWidget(outBox);
    return d.Run([&] {
        double v = 0;
        // Pairs each edit with the setting it fills, so the three millisecond values share one
        // range check, with 0 allowed.
        for (auto [edit, field] :
             {std::pair{base, &s.baseDelay}, std::pair{right, &s.rightDelay}, std::pair{depth, &s.modulationDepth}}) {
            if (!ParseNumber(edit->text(), v) || v < 0 || v > 1000)
                return Refuse(edit, T("0から1000までの値を入力して下さい"));
            *field = v;
        }
        // Checked apart from the others because a frequency of 0 is refused.
        if (!ParseNumber(freq->text(), v) || v <= 0 || v > 1000)
            return Refuse(freq, T("0より大きい1000までの値を入力して下さい"));
        s.modulationFrequency = v;
        for (auto [edit, field] : {std::pair{mix, &s.mix}, std::pair{feedback, &s.feedback}}) {
            if (!ParseNumber(edit->text(), v) || v < 0 || v > 100)
                return Refuse(edit, T("0から100までの値を入力して下さい"));
            *field = v;
        }
        s.waveform = wave->currentIndex();
        s.effectorKind = 5;
        return true;
    }) == QDialog::Accepted;
}

bool CustomFilterDialog(QWidget* parent, PlaybackSettings& s) {
    CheckedDialog d(parent, T("カスタムフィルターの指定"));
    QLineEdit *low[3], *high[3], *sharp[3];
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(T("フィルター") + QString::number(i + 1));
        auto* grid = new QGridLayout(box);
        low[i] = Field(grid, 0, 0, T("ローパス"), T("Hz"), Format("%.1lf", s.lowPass[i]));
        high[i] = Field(grid, 1, 0, T("ハイパス"), T("Hz"), Format("%.1lf", s.highPass[i]));
        sharp[i] = Field(grid, 2, 0, T("鋭さ"), QString(), QString::number(s.sharpness[i]));
        d.Layout()->addWidget(box);
    }
    return d.Run([&] {
        double v = 0;
        for (int i = 0; i < 3; ++i) {
            // Any number passes, zero and negative ones included. For DesignFir in Wave.h, a
            // cut-off of 0 or less means that the edge is absent.
            if (!ParseNumber(low[i]->text(), v)) return Refuse(low[i], T("数値を入力して下さい"));
            s.lowPass[i] = v;
        }
        for (int i = 0; i < 3; ++i) {
            if (!ParseNumber(high[i]->text(), v)) return Refuse(high[i], T("数値を入力して下さい"));
            s.highPass[i] = v;
        }
        for (int i = 0; i < 3; ++i) {
            int n = 0;
            // Read as an integer, so "12.9" is taken as 12, and the range applies to that value.
            if (!ParseInteger(sharp[i]->text(), n) || n < 1 || n > 1000)
                return Refuse(sharp[i], T("1から1000までの整数を入力して下さい"));
            s.sharpness[i] = n;
        }
        s.filterKind = 5;
        return true;
    }) == QDialog::Accepted;
}

// format and the three check box options are written only after OK, so a cancelled dialog leaves
// them as they were.
bool SamplingDialog(QWidget* parent, ClipFormat& format, SamplingOptions& options) {
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000, 192000};
    CheckedDialog d(parent, T("サンプリング設定"));
    auto* grid = new QGridLayout;
    auto* rate = new QComboBox;
    int selected = -1;
    // The bound is the number of entries in kRates and has to change with the table.
    for (int i = 0; i < 11; ++i) {
        // Each listed rate is also stored as the item's data, so the OK callback reads the number
        // without parsing the label.
        rate->addItem(QString::number(kRates[i]) + T("Hz"), kRates[i]);
        if (kRates[i] == format.rate) selected = i;
    }
    // A clip rate outside the table gets an entry of its own, so the list can open on the clip's
    // current rate.
    if (selected < 0) {
        rate->addItem(QString::number(format.rate) + T(" Hz"), -format.rate);
        selected = rate->count() - 1;
    }
    rate->addItem(T("その他"), 0);
    rate->setCurrentIndex(selected);
    auto* channels = new QComboBox;
    channels->addItems({T("モノラル"), T("ステレオ")});
    // A channel count other than 1 is shown as stereo.
    channels->setCurrentIndex(format.channels == 1 ? 0 : 1);
    auto* bits = new QComboBox;
    bits->addItems({T("8Bit"), T("16Bit"), T("24Bit"), T("32Bit")});
    // Maps 8, 16, 24 and 32 bits to the indexes 0 to 3: 16 / 8 - 1 = 1. The clamp keeps other
    // depths on a valid entry, and (index + 1) * 8 below turns the index back into bits.
    bits->setCurrentIndex(std::clamp(format.bits / 8 - 1, 0, 3));
    grid->addWidget(Caption(T("周波数(&F)"), rate), 0, 0);
    grid->addWidget(rate, 0, 1);
    grid->addWidget(Caption(T("チャンネル(&C)"), channels), 1, 0);
    grid->addWidget(channels, 1, 1);
    grid->addWidget(Caption(T("ビット数(&B)"), bits), 2, 0);
    grid->addWidget(bits, 2, 1);
    d.Layout()->addLayout(grid);
    auto* lowPass = new QCheckBox(T("低周波数への変換時にローパスフィルターを使う(&L)"));
    auto* pseudo = new QCheckBox(T("モノラル→ステレオ変換時に擬似ステレオ化を行う(&S)"));
    auto* extensible = new QCheckBox(T("ファイル保存時にExtensibleヘッダを使う(&E)"));
    lowPass->setChecked(options.lowPassOnLowerRate);
    pseudo->setChecked(options.pseudoStereoOnMonoToStereo);
    extensible->setChecked(options.extensibleHeader);
    d.Layout()->addWidget(lowPass);
    d.Layout()->addWidget(pseudo);
    d.Layout()->addWidget(extensible);
    int newRate = format.rate;
    if (d.Run([&] {
            const int value = rate->currentData().toInt();
            if (value > 0) {
                newRate = value;
                return true;
            }
            // The other rates come from their own dialog; its cancel keeps this one open.
            QString text = QString::number(options.customRate);
            // With d as parent the second dialog is centred over this one. The check returns an
            // empty string for an accepted rate, which is how AskValue recognises success.
            if (!AskValue(&d, T("サンプリング周波数"), T("Hz"), text, [](const QString& t) {
                    int n = 0;
                    return ParseInteger(t, n) && n >= 100 && n <= 192000 ? QString()
                                                                         : T("100から192000までの整数を入力して下さい");
                }))
                return false;
            // This text has already passed the same parse in the check, so the result needs no
            // test. customRate is kept in the options and fills the edit the next time.
            ParseInteger(text, options.customRate);
            newRate = options.customRate;
            return true;
        }) != QDialog::Accepted)
        return false;
    format = {channels->currentIndex() + 1, newRate, (bits->currentIndex() + 1) * 8};
    options.lowPassOnLowerRate = lowPass->isChecked();
    options.pseudoStereoOnMonoToStereo = pseudo->isChecked();
    options.extensibleHeader = extensible->isChecked();
    return true;
}

bool NormalizeDialog(QWidget* parent, bool stereo, int peak, NormalizeTargets& targets) {
    CheckedDialog d(parent, T("音量の指定"));
    auto* grid = new QGridLayout;
    auto slider = [&](int row, const QString& label) {
        auto* s = new QSlider(Qt::Horizontal);
        // The range must be set before the value: a slider starts with a maximum of 99 and would
        // cut a peak of 100 down to 99.
        s->setRange(0, 100);
        s->setPageStep(10);
        s->setValue(peak);
        auto* value = new QLabel(QString::number(peak) + "%");
        // The label is the context object, so the connection ends with it. The connection is made
        // after setValue, which is why the label gets its first text separately.
        QObject::connect(s, &QSlider::valueChanged, value,
                         [value](int v) { value->setText(QString::number(v) + "%"); });
        grid->addWidget(Caption(label, s), row, 0);
        grid->addWidget(s, row, 1);
        grid->addWidget(value, row, 2);
        return s;
    };
    d.Layout()->addLayout(grid);
    if (!stereo) {
        QSlider* volume = slider(0, T("音量(&V)"));
        if (d.Run([] { return true; }) != QDialog::Accepted) return false;
        // Mono fills only targets.left; right and independent keep the caller's values.
        targets.left = volume->value();
        return true;
    }
    QSlider* left = slider(0, T("左音量(&L)"));
    QSlider* right = slider(1, T("右音量(&R)"));
    auto* independent = new QCheckBox(T("左右チャネルの独立操作(&B)"));
    d.Layout()->addWidget(independent);
    // The two handlers drive each other without looping, because setValue emits valueChanged only
    // on a real change. Moving left to 70 sets right to 70, whose handler sets left to 70 again,
    // and that emits nothing. The check box is read on each move, so unticking it realigns the
    // sliders only when one is next moved.
    QObject::connect(left, &QSlider::valueChanged, right, [=](int v) {
        if (!independent->isChecked()) right->setValue(v);
    });
    QObject::connect(right, &QSlider::valueChanged, left, [=](int v) {
        if (!independent->isChecked()) left->setValue(v);
    });
    if (d.Run([] { return true; }) != QDialog::Accepted) return false;
    targets.left = left->value();
    targets.right = right->value();
    targets.independent = independent->isChecked();
    return true;
}

// The three references are outputs only: their incoming values are not read, and the dialog opens
// on the first entries, 48000 Hz, stereo and 192 kbps. On Cancel they stay untouched.
bool M4aDialog(QWidget* parent, int& rate, int& channels, int& bitRate) {
    CheckedDialog d(parent, T("m4a形式で出力"));
    auto* grid = new QGridLayout;
    auto* rates = new QComboBox;
    rates->addItems({T("48000Hz"), T("44100Hz")});
    auto* chans = new QComboBox;
    chans->addItems({T("ステレオ"), T("モノラル")});
    auto* bitRates = new QComboBox;
    bitRates->addItems({T("192kbps"), T("160kbps"), T("128kbps"), T("96kbps")});
    grid->addWidget(Caption(T("周波数(&F)"), rates), 0, 0);
    grid->addWidget(rates, 0, 1);
    grid->addWidget(Caption(T("チャンネル(&C)"), chans), 1, 0);
    grid->addWidget(chans, 1, 1);
    grid->addWidget(Caption(T("ビットレート(&B)"), bitRates), 2, 0);
    grid->addWidget(bitRates, 2, 1);
    d.Layout()->addLayout(grid);
    if (d.Run([] { return true; }) != QDialog::Accepted) return false;
    rate = rates->currentIndex() == 0 ? 48000 : 44100;
    // Stereo comes first in this list, the reverse of SamplingDialog, so index 0 means two
    // channels here.
    channels = chans->currentIndex() == 0 ? 2 : 1;
    // Must keep the order of the items in bitRates, because the selected index picks the entry:
    // index 2, "128kbps", gives 128000.
    static const int kBitRates[] = {192000, 160000, 128000, 96000};
    bitRate = kBitRates[bitRates->currentIndex()];
    return true;
}

} // namespace sondra
