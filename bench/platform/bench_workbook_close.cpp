// The end of a workbook export of many customers, as the export wizard runs
// it: the workbook written whole (libxlsxwriter packs every part at its
// close) beside the window, against the same close on the window's thread,
// whose wall time is the stall the window would have. Prints the longest
// stall of the window's event loop (a timer ticking every 2 ms on the GUI
// thread; goal: 50 ms or less) for both, with their wall times and ratio.
// Then a failed or stopped export's drop of its workbook: freed unwritten,
// beside writing it whole and removing it (what a drop once cost).
//
//   bench_workbook_close [ROWS] [RUNS]      (default 100000 rows, 3 runs)
//
// Rows: twelve text columns of the length customer records have, in text
// mode as the export writes them.
#include "bench/data/StallMeter.h"
#include "platform/database/WaitBeside.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/ui/WorkBeside.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vm;

namespace {

QString LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A workbook of `rows` customer-like rows, open (unwritten).
void Fill(SpreadsheetWriter& book, const QString& path, int rows) {
  if (!book.open(path) || !book.setTextMode(12)) qFatal("%s", qPrintable(book.errorString()));
  std::vector<QByteArray> texts(12);
  QList<QByteArrayView> cells(12);
  for (int r = 0; r < rows; ++r) {
    texts[0] = QStringLiteral("客户%1").arg(r).toUtf8();
    texts[1] = QByteArray::number(13900000000LL + r);
    texts[2] = QByteArray("0571-8") + QByteArray::number(1000000 + r);
    texts[3] = QStringLiteral("杭州某某贸易有限公司%1").arg(r % 977).toUtf8();
    texts[4] = QStringLiteral("浙江省杭州市西湖区文三路%1号").arg(r % 431).toUtf8();
    texts[5] = QByteArray("c") + QByteArray::number(r) + "@example.cn";
    texts[6] = QStringLiteral("经理").toUtf8();
    texts[7] = QByteArray("2024-0") + QByteArray::number(1 + r % 9) + "-1" + QByteArray::number(r % 9);
    texts[8] = QStringLiteral("老客户").toUtf8();
    texts[9] = QByteArray::number(310000 + r % 999);
    texts[10] = QStringLiteral("备注：第%1位客户，按时回访。").arg(r).toUtf8();
    texts[11] = QByteArray::number(r % 5);
    for (int c = 0; c < 12; ++c) cells[c] = texts[c];
    if (!book.writeTextRow(cells)) qFatal("%s", qPrintable(book.errorString()));
  }
}

struct Figures {
  double stallMs = 0;
  double wallMs = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("book.xlsx"));
  std::printf("workbook close, %d rows x 12 texts, %d runs; load %s\n", rows, runs, qPrintable(LoadAverage()));

  std::vector<double> besideStall, besideWall, threadWall, dropWall, writeDropWall;
  for (int run = 0; run < runs; ++run) {
    {
      // The close beside the window, as the export's file work runs.
      SpreadsheetWriter book;
      Fill(book, path, rows);
      StallMeter meter;
      QElapsedTimer wall;
      meter.start();
      wall.start();
      bool ok = false;
      {
        const BesideOpenings beside;
        RunWaited([&] { ok = book.close(); }, [] {});
      }
      besideWall.push_back(wall.nsecsElapsed() / 1e6);
      besideStall.push_back(meter.stopMs());
      if (!ok) qFatal("%s", qPrintable(book.errorString()));
      QFile::remove(path);
    }
    {
      // The same close on the window's thread: its wall time is the stall.
      SpreadsheetWriter book;
      Fill(book, path, rows);
      QElapsedTimer wall;
      wall.start();
      if (!book.close()) qFatal("%s", qPrintable(book.errorString()));
      threadWall.push_back(wall.nsecsElapsed() / 1e6);
      QFile::remove(path);
    }
    {
      // A drop: freed unwritten, against written whole and removed.
      SpreadsheetWriter dropped;
      Fill(dropped, path, rows);
      QElapsedTimer wall;
      wall.start();
      dropped.discard();
      dropWall.push_back(wall.nsecsElapsed() / 1e6);
      SpreadsheetWriter written;
      Fill(written, path, rows);
      wall.start();
      written.close();
      QFile::remove(path);
      writeDropWall.push_back(wall.nsecsElapsed() / 1e6);
    }
    std::printf(
        "run %d: beside longest stall %.1f ms (wall %.0f ms); on the thread %.0f ms; drop %.2f ms, written "
        "and removed %.0f ms; load %s\n",
        run + 1, besideStall.back(), besideWall.back(), threadWall.back(), dropWall.back(), writeDropWall.back(),
        qPrintable(LoadAverage()));
  }
  const double stall = Median(besideStall), onThread = Median(threadWall);
  std::printf(
      "median: longest stall beside %.1f ms (goal <= 50) vs on the window's thread %.0f ms: %.1fx shorter; "
      "wall beside / on the thread %.0f / %.0f ms = %.2f\n",
      stall, onThread, onThread / std::max(stall, 0.001), Median(besideWall), onThread, Median(besideWall) / onThread);
  std::printf("median: drop %.2f ms vs written and removed %.0f ms: %.0fx\n", Median(dropWall), Median(writeDropWall),
              Median(writeDropWall) / std::max(Median(dropWall), 0.001));
  return 0;
}
