// The text tokens every export's field buttons write: the dialog's width 0 (its preset for the IDs,
// technicians and tubes) gives "%-0.0s" or "%0.0s", which must write the whole text, not nothing.

#include "plugins/export/common/CSampleRecordFields.h"
#include "plugins/export/errexport/CErrRecordFields.h"
#include "plugins/export/polyexport/CPolyRecordFields.h"
#include "plugins/export/viexport/CVIRecordFields.h"

#include "appcore/database/Sample.h"
#include "viscocommon/ExceptionInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The five texts all differ, so a token that reads the wrong field cannot match its expected text.
// The cases below show where they come out: description as ID, technician as TECH, tray as TUBE,
// spareString1 as METHOD and spareString2 as COMMENT.
Sample result(const wchar_t* id, double temperature, double viscosity) {
    Sample s;
    s.description = id;
    s.technician = L"Jo Tech";
    s.tray = L"T-100";
    s.spareString1 = L"Method A";
    s.spareString2 = L"First run";
    s.averageTemperature = temperature;
    s.averageViscosity = viscosity;
    return s;
}

// Fills just what the error cases print: reason comes out as ERR, sampleID as SID and technician
// as TECH.
ExceptionInfo error() {
    ExceptionInfo info;
    info.reason = L"Bath over temperature";
    info.sampleID = L"OIL1234";
    info.technician = L"Jo Tech";
    return info;
}

std::wstring standard(const std::wstring& templateText) {
    return BuildSampleRecord(result(L"OIL1234", 40, 73.3), templateText, true).text();
}

std::wstring polymer(const std::wstring& templateText) {
    return BuildPolyRecord(result(L"OIL1234", 40, 73.3), templateText, true).text();
}

// The pair is already in order, 73.3 at 40 and 8.86 at 100, so BuildVIRecord neither swaps nor
// throws. The hot sample has another description, which proves that ID comes from the low one;
// tube and technician are the same in both, so the L and H tokens expect equal texts.
std::wstring vi(const std::wstring& templateText) {
    return BuildVIRecord(result(L"OIL1234", 40, 73.3), result(L"OIL1234 hot", 100, 8.86), templateText, true,
                         L"VI Export")
        .text();
}

std::wstring errors(const std::wstring& templateText) {
    return ExpandErrorTemplate(templateText, error(), true).text();
}

} // namespace

TEST(TextTokenWidthTest, AWidthOfZeroWritesTheWholeText) {
    // The angle brackets mark both ends of the text, so lost characters and stray blanks show. The
    // seven characters of OIL1234 under "%-9.9s" get two blanks before the ">", and under "%-4.4s"
    // only OIL1 is left.
    const struct {
        const char* exportName;
        std::function<std::wstring(const std::wstring&)> build;
        const wchar_t* templateText;
        const wchar_t* expected;
    } cases[] = {
        {"standard", standard, L"<[ID,%-0.0s]>", L"<OIL1234>"},
        {"standard", standard, L"<[TECH,%0.0s]>", L"<Jo Tech>"},
        {"standard", standard, L"<[TUBE,%0.0s]>", L"<T-100>"},
        {"standard", standard, L"<[COMMENT,%-0.0s]|[METHOD,%-0.0s]>", L"<First run|Method A>"},
        {"polymer", polymer, L"<[ID,%-0.0s]; [TEMPC,%6.1f]>", L"<OIL1234;   40.0>"},
        {"polymer", polymer, L"<[TECH,%0.0s]|[TUBE,%0.0s]>", L"<Jo Tech|T-100>"},
        {"polymer", polymer, L"<[COMMENT,%-0.0s]|[METHOD,%-0.0s]>", L"<First run|Method A>"},
        {"VI", vi, L"<[ID,%-0.0s]>", L"<OIL1234>"},
        {"VI", vi, L"<[LTUBE,%0.0s]|[HTUBE,%0.0s]>", L"<T-100|T-100>"},
        {"VI", vi, L"<[LTECH,%0.0s]|[HTECH,%0.0s]>", L"<Jo Tech|Jo Tech>"},
        {"errors", errors, L"<[ERR,%-0.0s]>", L"<Bath over temperature>"},
        {"errors", errors, L"<[SID,%-0.0s]|[TECH,%0.0s]>", L"<OIL1234|Jo Tech>"},
        // A width still pads and cuts.
        {"standard", standard, L"<[ID,%-4.4s]>", L"<OIL1>"},
        {"polymer", polymer, L"<[ID,%-9.9s]>", L"<OIL1234  >"},
        {"VI", vi, L"<[ID,%-4.4s]>", L"<OIL1>"},
        {"errors", errors, L"<[SID,%-4.4s]>", L"<OIL1>"},
    };
    for (const auto& c : cases) {
        // Names the failing case. The wide template is narrowed character by character, which
        // keeps the text only while the templates are plain ASCII.
        SCOPED_TRACE(testing::Message() << c.exportName << " "
                                        << std::string(c.templateText, c.templateText + std::wcslen(c.templateText)));
        EXPECT_EQ(c.build(c.templateText), c.expected);
    }
}
