#include "tests/support/TemplateLayout.h"

// Every dialog and page of the utility shows each of its texts whole.
TEST(Layout, EveryTextOfEveryTemplateFitsItsControl) { uitest::ExpectEveryTemplateTextFits(8); }
