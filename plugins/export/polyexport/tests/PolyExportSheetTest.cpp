// The polymer export's configuration sheet offscreen: a picture of each page.

#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"

#include "plugins/export/common/tests/SheetPictures.h"

#include <gtest/gtest.h>

TEST(PolyExportSheetTest, EachPageOfTheSheetIsPictured) {
    CPolyASCIIPortOutput module(L"Polymer Export", L"Polymer runs");
    EXPECT_EQ(exporttest::SaveSheetPages(module, "polyexport_sheet").size(), 3u);
}
