#include "tests/support/TemplateLayout.h"

// The book editor and its dialogs show each of their texts whole and no control
// over another.
TEST(Layout, EveryBookEditorTemplateFitsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(6); }
