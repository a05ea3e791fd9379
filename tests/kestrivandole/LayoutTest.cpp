#include "tests/support/TemplateLayout.h"

// Every dialog the program can open shows each of its texts whole and no control
// over another.
TEST(Layout, EveryTemplateOfTheProgramFitsAndNothingOverlaps) { uitest::ExpectEveryTemplateTextFits(30); }
