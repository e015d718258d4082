// A report of 10,000 customers through the shipped list template (layout
// and PDF) beside the same texts drawn at the same places straight onto a
// QPdfWriter. Goal: the report at 50% or more of the direct drawing's
// speed; the ratio is printed at the end of the run.

#include "bench/data/BenchSize.h"
#include "core/export/PrintBinding.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportTemplateFormat.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

using namespace vm::report;

// The customer count comes from BenchSize, given the full count and a smaller one.
const int kCustomers = vmbench::BenchSize(10000, 100);

// The template is read once and shared by both benchmarks. Its path is relative to the
// executable's folder. A read failure prints the error and exits 1, so nothing is ever timed
// against an empty template.
const ReportTemplate& ListTemplate() {
  static const ReportTemplate t = [] {
    ReportTemplateFormat format(vm::PrintCatalog());
    ReportTemplate out;
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/report/01客户列表.fr3");
    if (!format.read(path, &out)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(format.errorString()));
      std::exit(1);
    }
    return out;
  }();
  return t;
}

// The rows are built once, with one column per catalogue field. Each wanted column is found by its
// field name.
const ReportData& Customers() {
  static const ReportData data = [] {
    const char* surnames = "王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗";
    const QString s = QString::fromUtf8(surnames);
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂");
    ReportData d;
    d.dataset = vm::PrintDatasetName;
    d.fields = vm::PrintCatalog().fields;
    const int name = int(d.fields.indexOf(QStringLiteral("姓名"))), sex = int(d.fields.indexOf(QStringLiteral("性别"))),
              company = int(d.fields.indexOf(QStringLiteral("单位名称"))),
              duty = int(d.fields.indexOf(QStringLiteral("职务"))),
              mobile = int(d.fields.indexOf(QStringLiteral("手机"))),
              phone = int(d.fields.indexOf(QStringLiteral("办公电话"))),
              group = int(d.fields.indexOf(QStringLiteral("隶属分组")));
    for (int i = 0; i < kCustomers; ++i) {
      QStringList row(d.fields.size());
      // The surname follows i, and the two given characters follow i/7 and i/3. At i = 0 this is
      // the first surname followed by the first given character twice.
      row[name] = QString(s[i % s.size()]) + given[(i / 7) % given.size()] + given[(i / 3) % given.size()];
      row[sex] = i % 2 ? QStringLiteral("女") : QStringLiteral("男");
      row[company] = QStringLiteral("蓝栎第%1贸易有限公司").arg(i % 500);
      row[duty] = i % 3 ? QStringLiteral("经理") : QStringLiteral("采购主管");
      // The mobile number is 139 plus eight digits of 10000000 + i*37, so i = 2 gives
      // "13910000074".
      row[mobile] = QStringLiteral("139%1").arg(10000000 + i * 37, 8, 10, QLatin1Char('0'));
      // The office number takes seven digits from 1000000 + i, which stay distinct for every
      // customer.
      row[phone] = QStringLiteral("0571-8%1").arg(1000000 + i, 7, 10, QLatin1Char('0'));
      row[group] = QStringLiteral("华东客户%1").arg(i % 40);
      d.rows << row;
    }
    return d;
  }();
  return data;
}

// Each iteration both lays out and writes the PDF. The page counter keeps the last iteration's
// count.
void BM_ReportLayoutAndPdf(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("report.pdf"));
  int pages = 0;
  for (auto _ : state) {
    // The fixed date makes every run lay out the same text.
    const ReportPages laid = LayoutReport(ListTemplate(), Customers(), QDate(2026, 12, 13));
    QString error;
    if (!WriteReportPdf(ListTemplate(), laid, path, &error)) state.SkipWithError(qPrintable(error));
    pages = int(laid.pages.size());
  }
  state.counters["pages"] = pages;
}

// The same texts at the same places, each with its object's font, drawn
// one after another with QPainter::drawText: what the report costs at
// least.
void BM_DirectDrawText(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("direct.pdf"));
  const ReportTemplate& t = ListTemplate();
  // Layout runs once, outside the timed loop, so only the drawing is measured.
  const ReportPages laid = LayoutReport(t, Customers(), QDate(2026, 12, 13));
  for (auto _ : state) {
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(laid.pageSize, QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&pdf);
    // This converts millimetres to device pixels: 300 / 25.4 is about 11.81 per mm, so a 10 mm
    // wide rectangle becomes about 118 pixels.
    const double k = pdf.resolution() / 25.4;
    for (int p = 0; p < laid.pages.size(); ++p) {
      if (p > 0) pdf.newPage();
      for (const PlacedItem& item : laid.pages[p].items) {
        // Only text items are drawn and everything else the report places is skipped, which makes
        // this side a lower bound.
        if (item.kind != PlacedItem::Text) continue;
        // band and object index back into the template to recover the font and alignment.
        const TextObject& o = t.bands[item.band].texts[item.object];
        QFont font(o.fontFamily);
        font.setPointSizeF(o.fontSize);
        font.setBold(o.bold);
        painter.setFont(font);
        painter.drawText(QRectF(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k, item.rect.height() * k),
                         int(o.alignment), item.text);
      }
    }
  }
}

// Fixing the iterations adds "/iterations:3" to the run names, which main looks up.
BENCHMARK(BM_ReportLayoutAndPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectDrawText)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  // The stored value is real time per iteration. Runs with no iterations are skipped so that
  // nothing is divided by zero.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0) seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // With no platform set, the offscreen one is used so the run needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // If either benchmark was filtered out, its name is missing and no ratio is printed.
  const auto report = reporter.seconds.find("BM_ReportLayoutAndPdf/iterations:3");
  const auto direct = reporter.seconds.find("BM_DirectDrawText/iterations:3");
  if (report != reporter.seconds.end() && direct != reporter.seconds.end() && report->second > 0) {
    // Direct time over report time equals report speed over direct speed. For example, 400 ms
    // against 600 ms gives 0.67, which meets the goal.
    const double ratio = direct->second / report->second;
    std::printf("report speed / direct drawText speed: %.2f (goal >= 0.50) %s\n", ratio,
                ratio >= 0.5 ? "met" : "NOT MET");
  }
  return 0;
}
