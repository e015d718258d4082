// The report windows headless: the preview's navigation, zoom, printing
// and PDF; the designer's bands, text objects (mouse, keys, property
// panel), page set-up, preview, save and save as.

#include "platform/report/ReportFiles.h"
#include "platform/report/ReportTemplateFormat.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/report/ReportDesigner.h"
#include "platform/ui/report/ReportPreview.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vm;
using namespace vm::report;

namespace {

// The dataset name and the three field names shared by Rows, by the templates' field references
// and by the designer's catalog, so a reference such as [frxDSPrint."姓名"] matches a known field
// and a field outside this list (as in ATextThatCannotBeReadBackIsNotSaved) does not.
const FieldCatalog kCatalog{QStringLiteral("frxDSPrint"),
                            {QStringLiteral("姓名"), QStringLiteral("单位名称"), QStringLiteral("手机")}};

// Builds count rows numbered from 1, each holding three values in the catalog's field order, with
// the same third value in every row; Rows(0) yields a dataset with fields but no rows.
ReportData Rows(int count) {
  ReportData d;
  d.dataset = QStringLiteral("frxDSPrint");
  d.fields = kCatalog.fields;
  for (int i = 1; i <= count; ++i)
    d.rows << QStringList{QStringLiteral("顾客%1").arg(i), QStringLiteral("公司%1").arg(i), QStringLiteral("139")};
  return d;
}

// Band 0 from NewReportTemplate is the master data band (removing the added band leaves it first
// in BandsAreAddedInPrintOrderRetypedSizedAndRemoved); it is made 20 mm high and given one 60×10
// text bound to the first field, and a 10 mm page footer prints the page number, which together
// fix every page count below at 13 rows a page.
ReportTemplate ListTemplate() {
  ReportTemplate t = NewReportTemplate(QStringLiteral("frxDSPrint"));
  t.bands[0].height = 20;
  TextObject name;
  name.rect = QRectF(0, 0, 60, 10);
  name.text = QStringLiteral("[frxDSPrint.\"姓名\"]");
  t.bands[0].texts << name;
  Band footer;
  footer.type = BandType::PageFooter;
  footer.height = 10;
  TextObject page;
  page.rect = QRectF(0, 0, 60, 10);
  page.text = QStringLiteral("第[Page#]页");
  footer.texts << page;
  t.bands << footer;
  return t;
}

// pdftotext ends each page of its text with a form feed, so counting '\f' in what it writes to
// stdout gives the page count; it waits at most 30 s, and if the program is missing or fails, the
// output is empty and the count is 0.
int PdfPages(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  EXPECT_TRUE(p.waitForFinished(30000));
  return int(p.readAllStandardOutput().count('\f'));
}

// ------------------------------------------------------------ preview

TEST(ReportPreview, NavigatesZoomsAndNumbersItsPages) {
  const ReportTemplate t = ListTemplate();
  // A4: 277 mm of body less a 10 mm footer: 13 rows of 20 mm per page.
  ReportPreview preview(t, LayoutReport(t, Rows(30), QDate(2026, 1, 1)), QStringLiteral("名单"));
  preview.show();
  // 30 rows at 13 a page: 13 + 13 + 4, three pages.
  EXPECT_EQ(preview.pageCount(), 3);
  EXPECT_EQ(preview.view->pageCount(), 3) << "the preview widget shows every page";
  EXPECT_EQ(preview.lblPages->text().trimmed(), QStringLiteral("/ 3"));
  EXPECT_EQ(preview.currentPage(), 1);
  // Prior is disabled on the first page and Next on the last; First, Next and Last also move the
  // page spin box.
  EXPECT_FALSE(preview.actPrior->isEnabled());
  preview.actNext->trigger();
  EXPECT_EQ(preview.currentPage(), 2);
  EXPECT_EQ(preview.spinPage->value(), 2);
  preview.actLast->trigger();
  EXPECT_EQ(preview.currentPage(), 3);
  EXPECT_FALSE(preview.actNext->isEnabled());
  // The spin box drives the page as well as following it.
  preview.spinPage->setValue(2);
  EXPECT_EQ(preview.currentPage(), 2);
  preview.actFirst->trigger();
  EXPECT_EQ(preview.currentPage(), 1);

  // Whole page fits a page into the view and page width fits its width; zoom in and out then step
  // from the fitted factor.
  preview.actWholePage->trigger();
  EXPECT_EQ(preview.view->zoomMode(), ReportPageView::ZoomMode::FitInView);
  const double whole = preview.zoomFactor();
  preview.actPageWidth->trigger();
  EXPECT_EQ(preview.view->zoomMode(), ReportPageView::ZoomMode::FitToWidth);
  const double zoom = preview.zoomFactor();
  preview.actZoomIn->trigger();
  EXPECT_GT(preview.zoomFactor(), zoom);
  preview.actZoomOut->trigger();
  // Two steps out after one step in must end below the page-width factor.
  preview.actZoomOut->trigger();
  EXPECT_LT(preview.zoomFactor(), zoom);
  // The whole-page factor's relation to the page-width factor depends on the window's size, so
  // only a positive value is required.
  EXPECT_GT(whole, 0);
}

TEST(ReportPreview, PrintsAndSavesEveryPage) {
  QTemporaryDir dir;
  const ReportTemplate t = ListTemplate();
  // 14 rows: 13 on the first page and 1 on the second, so both export and printing must give two
  // pages.
  ReportPreview preview(t, LayoutReport(t, Rows(14), QDate(2026, 1, 1)), QStringLiteral("名单"));
  const QString pdf = dir.filePath(QStringLiteral("名单.pdf"));
  ASSERT_TRUE(preview.exportPdf(pdf));
  EXPECT_EQ(PdfPages(pdf), 2);

  // A printer writing PDF lets printTo's output be counted the same way as exportPdf's.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
  preview.printTo(&printer);
  EXPECT_EQ(PdfPages(printer.outputFileName()), 2);

  // The hook records message boxes instead of showing them; a failed export must report once and
  // name the path.
  MessageBoxHook boxes;
  EXPECT_FALSE(preview.exportPdf(QStringLiteral("/nonexistent/x.pdf")));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("/nonexistent/x.pdf")));
}

// A report of thousands of pages: the preview opens at once and draws the
// pages in view, not every page.
TEST(ReportPreview, DrawsOnlyThePagesInView) {
  const ReportTemplate t = ListTemplate();
  // 26000 rows at exactly 13 a page give 2000 full pages with no partial one.
  const ReportPages pages = LayoutReport(t, Rows(13 * 2000), QDate(2026, 1, 1));
  ASSERT_EQ(pages.pages.size(), 2000);
  ReportPreview preview(t, pages, QStringLiteral("名单"));
  preview.show();
  // Waiting until the window is exposed makes the synchronous repaint below actually paint.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  preview.actWholePage->trigger();
  // repaint() paints at once, so pagesPaintedLast counts this view; up to 3 allows neighbouring
  // pages that are partly visible.
  preview.view->viewport()->repaint();
  EXPECT_GE(preview.view->pagesPaintedLast(), 1);
  EXPECT_LE(preview.view->pagesPaintedLast(), 3);
  preview.actLast->trigger();
  preview.view->viewport()->repaint();
  EXPECT_EQ(preview.currentPage(), 2000);
  EXPECT_GE(preview.view->pagesPaintedLast(), 1);
  EXPECT_LE(preview.view->pagesPaintedLast(), 3);
}

// Drawing the pages for the printer and the PDF goes on beside the
// window: every page is drawn off its thread while its loop turns (a call
// posted to it runs while a page waits); a stop leaves no file.
class PagesBesideTheWindow : public testing::Test {
 protected:
  // The hook runs once per page drawn. On the first page it posts a call to the application object
  // and waits up to 5 s for it: that call can only run if the window's loop keeps turning, so
  // drawing on the window's thread would time out and leave loopTurned false.
  void SetUp() override {
    SetPageWorkHookForTests([this] {
      ++pages;
      if (QThread::currentThread() != qApp->thread()) ++offWindow;
      // Only the first page is used to test that the loop turns, which keeps the wait to one per
      // run.
      if (pages == 1) {
        auto answered = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            qApp, [answered] { answered->release(); }, Qt::QueuedConnection);
        loopTurned = answered->tryAcquire(1, 5000);
      }
      // When the page count reaches stopAt, an Esc is sent to the first visible top-level window
      // from the window's thread, and drawing waits until it has been delivered, so the stop
      // always arrives mid-run.
      if (stopAt > 0 && pages == stopAt) {
        // Esc, as the user presses it, and this page waits till it has come.
        auto pressed = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            qApp,
            [pressed] {
              for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) {
                  QTest::keyClick(w, Qt::Key_Escape);
                  break;
                }
              pressed->release();
            },
            Qt::QueuedConnection);
        pressed->tryAcquire(1, 5000);
      }
    });
  }
  // An empty hook leaves later tests drawing without counting or stopping.
  void TearDown() override { SetPageWorkHookForTests({}); }

  // Atomic because the hook writes these on the drawing thread while the test reads and resets
  // them on the window's thread; stopAt 0 means never stop.
  std::atomic<int> pages{0}, offWindow{0}, stopAt{0};
  std::atomic<bool> loopTurned{false};
};

TEST_F(PagesBesideTheWindow, PrintingAndThePdfAreDrawnOffTheWindowsThread) {
  QTemporaryDir dir;
  const ReportTemplate t = ListTemplate();
  // 78 rows give exactly 6 pages.
  const ReportPages laid = LayoutReport(t, Rows(13 * 6), QDate(2026, 1, 1));
  ReportPreview preview(t, laid, QStringLiteral("名单"));
  preview.show();
  // Each case names the action, runs it and gives the file it must produce.
  const struct {
    const char* what;
    std::function<bool()> run;
    QString file;
  } cases[] = {
      {"导出PDF", [&] { return preview.exportPdf(dir.filePath(QStringLiteral("a.pdf"))); }, dir.filePath("a.pdf")},
      {"打印 into a file",
       [&] {
         QPrinter printer(QPrinter::HighResolution);
         printer.setOutputFormat(QPrinter::PdfFormat);
         printer.setOutputFileName(dir.filePath(QStringLiteral("b.pdf")));
         return preview.printTo(&printer);
       },
       dir.filePath("b.pdf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The counters are reset before each case so each expects its own 6 pages.
    pages = 0;
    offWindow = 0;
    loopTurned = false;
    EXPECT_TRUE(c.run());
    EXPECT_EQ(pages.load(), 6);
    EXPECT_EQ(offWindow.load(), 6) << "pages drawn on the window's thread";
    EXPECT_TRUE(loopTurned) << "the window's loop stood still while the pages were drawn";
    EXPECT_EQ(PdfPages(c.file), 6);
  }
  // Stopped at the third page: nothing written, nothing said.
  MessageBoxHook boxes;
  pages = 0;
  // Stopping at page 3 must make exportPdf fail with fewer than 6 pages drawn, leave no file
  // behind, and show no message.
  stopAt = 3;
  EXPECT_FALSE(preview.exportPdf(dir.filePath(QStringLiteral("stopped.pdf"))));
  EXPECT_LT(pages.load(), 6);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stopped.pdf"))));
  EXPECT_TRUE(boxes.records().isEmpty());
}

// ------------------------------------------------------------ designer

class ReportDesignerTest : public testing::Test {
 protected:
  // The same template is written to 名单.fr3 first, so save tests can compare the file on disk with
  // ListTemplate; the window must be exposed before canvas geometry maps mouse positions onto
  // objects.
  void SetUp() override {
    folder = dir.path() + QLatin1Char('/');
    ReportTemplateFormat format(kCatalog);
    ASSERT_TRUE(format.write(folder + QStringLiteral("名单.fr3"), ListTemplate()));
    designer = std::make_unique<ReportDesigner>(ListTemplate(), folder, QStringLiteral("名单.fr3"), kCatalog);
    designer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
  }

  // Reads a saved template back through the same format and catalog; on failure the format's error
  // is printed and a default template is returned.
  ReportTemplate reload(const QString& name) {
    ReportTemplateFormat format(kCatalog);
    ReportTemplate t;
    EXPECT_TRUE(format.read(folder + name, &t)) << format.errorString().toStdString();
    return t;
  }

  // The canvas pixel at the centre of an object's rectangle, where a click selects it and a press
  // starts a move.
  QPoint centreOf(int band, int object) { return designer->canvas->objectRect(band, object).center().toPoint(); }

  // Members are destroyed in reverse order, so the designer goes before folder and dir, and the
  // temporary folder outlives it.
  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<ReportDesigner> designer;
  // Records every message box the designer shows during a test; queueAnswer supplies the button a
  // box returns.
  MessageBoxHook boxes;
};

TEST_F(ReportDesignerTest, ClickSelectsDragMovesAndTheHandleResizes) {
  DesignCanvas* canvas = designer->canvas;
  // A click on an object selects both its band and the object.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(0, 0));
  EXPECT_EQ(designer->selectedBand(), 0);
  EXPECT_EQ(designer->selectedObject(), 0);
  // Drag 15 mm right and 3 mm down.
  const QPoint from = centreOf(0, 0);
  // Offsets are given in millimetres and turned into canvas pixels with kPxPerMm.
  const double k = DesignCanvas::kPxPerMm;
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas, from + QPoint(int(15 * k), int(3 * k)));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(15 * k), int(3 * k)));
  // Moved from (0, 0) to (15, 3) with its 60×10 size unchanged.
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[0].rect, QRectF(15, 3, 60, 10));
  EXPECT_DOUBLE_EQ(designer->spinRect[0]->value(), 15) << "the panel follows";
  // Drag the bottom-right handle 10 mm left and 4 mm up.
  const QPoint corner = designer->canvas->objectRect(0, 0).bottomRight().toPoint() - QPoint(2, 2);
  QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
  QTest::mouseMove(canvas, corner - QPoint(int(10 * k), int(4 * k)));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, corner - QPoint(int(10 * k), int(4 * k)));
  // 60×10 shrinks to 50×6 while the top-left corner stays at (15, 3).
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[0].rect, QRectF(15, 3, 50, 6));
  // Dragged past the band's bottom: kept inside the band (20 mm high).
  const QPoint now = centreOf(0, 0);
  QTest::mousePress(canvas, Qt::LeftButton, {}, now);
  QTest::mouseMove(canvas, now + QPoint(0, int(40 * k)));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, now + QPoint(0, int(40 * k)));
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[0].rect, QRectF(15, 14, 50, 6));
  // A click on empty band area selects the band only.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, designer->canvas->bandOrigin(0).toPoint() + QPoint(int(150 * k), 3));
  EXPECT_EQ(designer->selectedBand(), 0);
  EXPECT_EQ(designer->selectedObject(), -1);
  EXPECT_TRUE(designer->isModified());
}

TEST_F(ReportDesignerTest, ArrowKeysMoveShiftArrowsResizeDeleteRemoves) {
  // The canvas needs focus for the key clicks to reach it.
  designer->select(0, 0);
  designer->canvas->setFocus();
  // A plain arrow moves by 1 mm: one right and two down give (1, 2).
  QTest::keyClick(designer->canvas, Qt::Key_Right);
  QTest::keyClick(designer->canvas, Qt::Key_Down);
  QTest::keyClick(designer->canvas, Qt::Key_Down);
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[0].rect, QRectF(1, 2, 60, 10));
  // Shift+Left narrows the width by 1 mm (60 to 59); Ctrl+Right moves by 0.1 mm (x 1 to 1.1).
  QTest::keyClick(designer->canvas, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(designer->canvas, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[0].rect, QRectF(1.1, 2, 59, 10));
  // Delete removes the selected object and clears the object selection while the band stays
  // selected.
  QTest::keyClick(designer->canvas, Qt::Key_Delete);
  EXPECT_TRUE(designer->reportTemplate().bands[0].texts.isEmpty());
  EXPECT_EQ(designer->selectedObject(), -1);
}

TEST_F(ReportDesignerTest, ThePropertyPanelEditsTheSelectedText) {
  // With only the band selected, Add text appends to that band and selects the new object, here
  // index 1.
  designer->select(0, -1);
  designer->btnAddText->click();
  ASSERT_EQ(designer->reportTemplate().bands[0].texts.size(), 2);
  EXPECT_EQ(designer->selectedObject(), 1);
  // Moving the cursor to the end makes the inserted field follow the typed text.
  designer->edtText->setPlainText(QStringLiteral("单位: "));
  designer->edtText->moveCursor(QTextCursor::End);
  designer->cboxField->setCurrentText(QStringLiteral("单位名称"));
  // The chosen field is inserted as a [dataset."field"] reference.
  designer->btnInsertField->click();
  designer->spinFontSize->setValue(14);
  designer->chkBold->setChecked(true);
  designer->cboxHAlign->setCurrentIndex(2);  // right
  designer->cboxVAlign->setCurrentIndex(0);  // top
  // The frame check box sets every frame line at once.
  designer->chkFrame->setChecked(true);
  designer->chkWrap->setChecked(true);
  designer->spinRect[0]->setValue(70);
  const TextObject& t = designer->reportTemplate().bands[0].texts[1];
  EXPECT_EQ(t.text, QStringLiteral("单位: [frxDSPrint.\"单位名称\"]"));
  EXPECT_EQ(t.fontSize, 14);
  EXPECT_TRUE(t.bold);
  EXPECT_EQ(t.alignment, Qt::AlignRight | Qt::AlignTop);
  EXPECT_EQ(t.frameLines, FrameAll);
  EXPECT_TRUE(t.wordWrap);
  EXPECT_EQ(t.rect.x(), 70);
  // Selecting another object loads its values.
  designer->select(0, 0);
  EXPECT_EQ(designer->edtText->toPlainText(), QStringLiteral("[frxDSPrint.\"姓名\"]"));
  EXPECT_FALSE(designer->chkBold->isChecked());
  EXPECT_EQ(designer->reportTemplate().bands[0].texts[1].text, t.text) << "loading changes nothing";
}

TEST_F(ReportDesignerTest, BandsAreAddedInPrintOrderRetypedSizedAndRemoved) {
  // Each item of the new-band list carries its band type as item data.
  designer->cboxNewBand->setCurrentIndex(designer->cboxNewBand->findData(int(BandType::PageHeader)));
  designer->btnAddBand->click();
  ASSERT_EQ(designer->reportTemplate().bands.size(), 3);
  // A page header is inserted before the data band, in print order, rather than appended, and the
  // new band is selected.
  EXPECT_EQ(designer->reportTemplate().bands[0].type, BandType::PageHeader) << "before the data";
  EXPECT_EQ(designer->selectedBand(), 0);
  EXPECT_EQ(designer->lstBands->count(), 3);
  // The band panel edits the selected band: height and type here.
  designer->spinBandHeight->setValue(15);
  designer->cboxBandType->setCurrentIndex(designer->cboxBandType->findData(int(BandType::ReportTitle)));
  EXPECT_EQ(designer->reportTemplate().bands[0].type, BandType::ReportTitle);
  EXPECT_EQ(designer->reportTemplate().bands[0].height, 15);
  designer->select(1, -1);
  // The columns box is enabled only for the master data band.
  EXPECT_TRUE(designer->spinColumns->isEnabled()) << "master data has columns";
  designer->spinColumns->setValue(2);
  EXPECT_EQ(designer->reportTemplate().bands[1].columns, 2);
  designer->select(0, -1);
  EXPECT_FALSE(designer->spinColumns->isEnabled());
  // Removing the selected band 0 leaves master data first again.
  designer->btnRemoveBand->click();
  ASSERT_EQ(designer->reportTemplate().bands.size(), 2);
  EXPECT_EQ(designer->reportTemplate().bands[0].type, BandType::MasterData);
}

TEST_F(ReportDesignerTest, PageSetup) {
  designer->cboxPaper->setCurrentText(QStringLiteral("A5"));
  designer->chkLandscape->setChecked(true);
  // Index 0 is the left margin; the other three stay at 10 mm.
  designer->spinMargin[0]->setValue(15);
  const PageSetup& p = designer->reportTemplate().page;
  EXPECT_EQ(p.paper, QStringLiteral("A5"));
  // A5 sets the portrait size 148×210 even with landscape on; landscape is kept as a separate
  // flag.
  EXPECT_EQ(p.size, QSizeF(148, 210));
  EXPECT_TRUE(p.landscape);
  EXPECT_EQ(p.margins, QMarginsF(15, 10, 10, 10));
}

TEST_F(ReportDesignerTest, SaveAsWritesANewTemplateThatReadsBackIdentical) {
  designer->select(0, 0);
  // spinRect[1] is the y of the selected object.
  designer->spinRect[1]->setValue(4.5);
  designer->btnAddText->click();
  designer->edtText->setPlainText(QStringLiteral("[frxDSPrint.\"手机\"]"));
  // The name prompt is replaced to return a name without extension, to which the designer adds
  // .fr3, and is restored after the click.
  const auto saved = ReportDesigner::AskFileName;
  ReportDesigner::AskFileName = [](QWidget*) { return QStringLiteral("我的名单"); };
  designer->btnSaveAs->click();
  ReportDesigner::AskFileName = saved;
  EXPECT_EQ(designer->fileName(), QStringLiteral("我的名单.fr3"));
  EXPECT_FALSE(designer->isModified());
  EXPECT_TRUE(ListTemplateFiles(folder).contains(QStringLiteral("我的名单.fr3")));
  // The new file reads back equal to the design in memory, and saving clears the modified flag.
  EXPECT_EQ(reload(QStringLiteral("我的名单.fr3")), designer->reportTemplate());
  EXPECT_EQ(reload(QStringLiteral("名单.fr3")), ListTemplate()) << "the original is untouched";
  // Save writes to the template's own file.
  designer->spinRect[2]->setValue(33);
  designer->btnSave->click();
  EXPECT_EQ(reload(QStringLiteral("我的名单.fr3")).bands[0].texts[1].rect.width(), 33);
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_F(ReportDesignerTest, SaveAsRefusesNamesOutsideTheFolderAndAsksBeforeOverwriting) {
  // Names that climb out of the folder or go into a subfolder fail with one message each and write
  // nothing.
  EXPECT_FALSE(designer->saveAs(QStringLiteral("../逃出")));
  EXPECT_FALSE(designer->saveAs(QStringLiteral("sub/x")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("../逃出.fr3"))));
  ASSERT_EQ(boxes.records().size(), 2);
  QFile other(folder + QStringLiteral("其他.fr3"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("keep");
  other.close();
  // Declining the overwrite question keeps the file's bytes and fails; the question offers Yes and
  // No.
  boxes.queueAnswer(QMessageBox::No);
  EXPECT_FALSE(designer->saveAs(QStringLiteral("其他.fr3")));
  QFile check(folder + QStringLiteral("其他.fr3"));
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), QByteArray("keep"));
  EXPECT_EQ(boxes.records().last().buttons, QMessageBox::Yes | QMessageBox::No);
  // Answering Yes overwrites the file with the current design.
  boxes.queueAnswer(QMessageBox::Yes);
  EXPECT_TRUE(designer->saveAs(QStringLiteral("其他.fr3")));
  EXPECT_EQ(reload(QStringLiteral("其他.fr3")), designer->reportTemplate());
}

TEST_F(ReportDesignerTest, ATextThatCannotBeReadBackIsNotSaved) {
  designer->select(0, 0);
  // A reference to a field outside the catalog would not read back, so save fails, the message
  // names the field, and the file on disk keeps its contents.
  designer->edtText->setPlainText(QStringLiteral("[frxDSPrint.\"工资\"]"));
  EXPECT_FALSE(designer->save());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("工资")));
  EXPECT_EQ(reload(QStringLiteral("名单.fr3")), ListTemplate());
}

TEST_F(ReportDesignerTest, PreviewShowsTheCurrentDesignOverTheRows) {
  QList<int> pages;
  // The preview gets its rows from this callback, and the modal step is replaced to record the
  // page count instead of running the dialog.
  designer->setPreviewData([] { return Rows(20); });
  const auto saved = ReportDesigner::ShowModal;
  // The cast assumes the dialog the designer passes is its ReportPreview.
  ReportDesigner::ShowModal = [&](QDialog* d) { pages << static_cast<ReportPreview*>(d)->pageCount(); };
  designer->btnPreview->click();
  designer->select(0, -1);
  // The second preview must use the unsaved 100 mm height, not the file on disk.
  designer->spinBandHeight->setValue(100);
  designer->btnPreview->click();
  ReportDesigner::ShowModal = saved;
  // 267 mm of body: thirteen 20 mm rows a page, then two 100 mm rows.
  EXPECT_EQ(pages, (QList<int>{2, 10}));
}

// Cancel keeps the window open with its changes; Yes saves and then closes, so the file gets x =
// 5.
TEST_F(ReportDesignerTest, ClosingWithChangesAsks) {
  designer->select(0, 0);
  designer->spinRect[0]->setValue(5);
  boxes.queueAnswer(QMessageBox::Cancel);
  designer->btnClose->click();
  EXPECT_TRUE(designer->isVisible());
  boxes.queueAnswer(QMessageBox::Yes);
  designer->btnClose->click();
  EXPECT_FALSE(designer->isVisible());
  EXPECT_EQ(reload(QStringLiteral("名单.fr3")).bands[0].texts[0].rect.x(), 5);
}

}  // namespace
