#include "game/settingsui/DlgBitmapSelect.h"
#include "tests/support/TemplateLayout.h"

// Every settings window shows each of its texts whole and no control over another.
TEST(Layout, EverySettingsTemplateFitsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(2); }
