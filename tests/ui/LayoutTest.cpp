#include "tests/support/TemplateLayout.h"

// Every dialog and page of the shared dialogs shows each of its texts whole and no
// control over another.
TEST(Layout, EveryTemplateFitsItsTextsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(8); }
