#include "tests/support/TemplateLayout.h"

// The openings dialog shows each of its texts whole and no control over another.
TEST(Layout, TheOpeningsDialogFitsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(1); }
