// The VI export's configuration sheet offscreen: a picture of each page.

#include "plugins/export/viexport/CVIASCIIPortOutput.h"

#include "plugins/export/common/tests/SheetPictures.h"

#include <gtest/gtest.h>

TEST(VIExportSheetTest, EachPageOfTheSheetIsPictured) {
    CVIASCIIPortOutput module(L"VI Export", L"VI pairs");
    EXPECT_EQ(exporttest::SaveSheetPages(module, "viexport_sheet").size(), 3u);
}
