/*
 * Prints through the device context and the view classes into a PDF file and reads that file back.
 * The modal hook answers the print dialog with a path in a temporary directory, the test draws,
 * and pdftext::read then gives the plain text or the word boxes to compare. Positions come back in
 * points, 72 to the inch, while the drawing uses hundredths of an inch.
 */
#include "platform/ui/CDC.h"

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CView.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/PdfText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// A PDF that cannot be read yields an empty string, so the checks on its text fail.
QString pdfText(const QString& pdf, bool boxes = false) {
    return QString::fromStdString(pdftext::read(pdf.toStdString(), boxes).value_or(std::string()));
}

// xMin and yMax (points, y down) of the first word with that text in pdftotext's boxes.
QPointF wordBox(const QString& boxes, const QString& word) {
    // The word is escaped because a dot, as in tlx60gui.so, would match any character. No match
    // gives (-1, -1), which the pattern cannot produce, as it admits no minus sign.
    const QRegularExpression pattern(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" "
                       "yMax=\"([0-9.]+)\">%1</word>")
            .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch match = pattern.match(boxes);
    return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QPointF(-1, -1);
}

class CDCTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString pdf() const { return dir.filePath("out.pdf"); }
    // Declared after dir and so destroyed before it: the answer builds its path from dir.
    ScopedModalHook hook{[this](ModalRequest& request) {
        request.path = pdf().toStdWString();
        return IDOK;
    }};
};

TEST_F(CDCTest, TextInHundredthsOfAnInchLandsInThePdf) {
    CPrintDialog dialog(false);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    std::unique_ptr<CDC> dc = dialog.CreatePrinterDC();
    ASSERT_GT(dc->StartDoc(L"Test Page"), 0);
    dc->StartPage();
    dc->SetMapMode(MM_LOENGLISH);
    CFont normal;
    CFont bold;
    normal.CreateFont(20, 0, 0, 0, FW_NORMAL, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    bold.CreateFont(20, 0, 0, 0, FW_BOLD, false, false, false, 0, 0, 0, 0, 0, L"Arial");
    CFont* previous = dc->SelectObject(&bold);
    // With MM_LOENGLISH y grows upwards, so going down the page is negative and the bottom, -90,
    // is the smaller number.
    CRect name(50, -50, 250, -90);
    CRect version(300, -50, 400, -90);
    dc->DrawText(L"Filename", &name, DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
    dc->DrawText(L"Version", &version, DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
    dc->SelectObject(&normal);
    CRect row(50, -90, 250, -130);
    dc->DrawText(L"tlx60gui.so", &row, DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
    dc->MoveTo(50, -140);
    dc->LineTo(400, -140);
    // The fonts are destroyed before dc, as they were declared after it, so neither may stay
    // selected.
    dc->SelectObject(previous);
    dc->EndPage();
    ASSERT_GT(dc->EndDoc(), 0);

    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains("Filename")) << text.toStdString();
    EXPECT_TRUE(text.contains("tlx60gui.so")) << text.toStdString();

    // 250 units right is 2.5 inches (180 points); 40 units down is 0.4 inch (28.8 points).
    const QString boxes = pdfText(pdf(), true);
    const QPointF first = wordBox(boxes, "Filename");
    const QPointF right = wordBox(boxes, "Version");
    const QPointF below = wordBox(boxes, "tlx60gui.so");
    ASSERT_GE(first.x(), 0);
    EXPECT_NEAR(right.x() - first.x(), 180.0, 1.5);
    EXPECT_NEAR(below.y() - first.y(), 28.8, 1.5);
    EXPECT_NEAR(right.y(), first.y(), 0.5);
}

// A view printing two pages through the printing steps of a view.
class PagesView : public CView {
public:
    bool OnPreparePrinting(CPrintInfo* info) override {
        // Set before DoPreparePrinting, which takes the job's page range from info.
        info->SetMaxPage(2);
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { ++begun; }
    void OnPrint(CDC* dc, CPrintInfo* info) override {
        dc->SetMapMode(MM_LOENGLISH);
        dc->TextOut(100, -100, L"Page " + std::to_wstring(info->m_nCurPage));
    }
    void OnEndPrinting(CDC*, CPrintInfo*) override { ++ended; }
    int begun = 0;
    int ended = 0;
};

TEST_F(CDCTest, ViewPrintsEveryPageIntoTheChosenFile) {
    auto* frame = new CFrameWnd();
    ASSERT_TRUE(frame->LoadFrame(9999)); // no resources of that id: an empty frame
    PagesView view;
    ASSERT_TRUE(view.Create(frame));
    view.OnFilePrint();
    // Once for the whole job, while OnPrint runs for each of the two pages.
    EXPECT_EQ(view.begun, 1);
    EXPECT_EQ(view.ended, 1);
    const QString text = pdfText(pdf());
    EXPECT_TRUE(text.contains("Page 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 2")) << text.toStdString();
    EXPECT_EQ(text.count(QChar(u'\f')), 2); // pdftotext ends each page with a form feed
    frame->DestroyWindow();
    // Qt leaves deferred deletions alone unless an event loop runs or this type is asked for, so
    // one left pending by the destroyed frame is carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace platform::ui
