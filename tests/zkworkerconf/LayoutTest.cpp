#include "tests/support/TemplateLayout.h"

// Every dialog and page of the utility shows each of its texts whole and no control
// over another.
TEST(Layout, EveryTemplateFitsItsTextsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(8); }
