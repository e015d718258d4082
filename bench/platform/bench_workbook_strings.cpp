// Reading a workbook of long texts: 30,000 shared strings of 32,767
// characters (11 to 13 MB packed, 983 MB of text), the size that took the
// old reader to 3 GB and froze the window for six seconds. Prints the peak
// memory beside the text the reader keeps (goal: at most twice that plus a
// fixed amount), and the longest stretch between two reports to the window
// (goal: under 50 ms), beside the unpacking alone done with zlib's own
// reader as the yardstick. The stretches are summed up on the wall clock
// and in the reading thread's own processor time, which other work on a
// busy machine stretches less: median, 99th percentile, longest, and how
// many pass 50 ms.
//
// VM_WORKBOOK_STRINGS (default 30000) sets the number of strings.
#include "platform/files/SpreadsheetReader.h"
#include "tests/support/LongStringsWorkbook.h"
#include "tests/support/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kLength = 32767;

// Processor time of this thread so far.
qint64 ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Stretches {
  qint64 median = 0, p99 = 0, longest = 0;
  int over = 0;  // over the goal of 50 ms
};

Stretches Summed(QList<qint64> ns) {
  Stretches s;
  if (ns.isEmpty()) return s;
  std::sort(ns.begin(), ns.end());
  s.median = ns[ns.size() / 2];
  s.p99 = ns[std::min<qsizetype>(ns.size() - 1, ns.size() * 99 / 100)];
  s.longest = ns.last();
  s.over = int(std::count_if(ns.begin(), ns.end(), [](qint64 n) { return n > 50'000'000; }));
  return s;
}

int Strings() {
  const int n = qEnvironmentVariableIntValue("VM_WORKBOOK_STRINGS");
  return n > 0 ? n : 30000;
}

struct Fixture {
  QTemporaryDir dir;
  QString path;
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    fx->path = fx->dir.filePath(QStringLiteral("long-texts.xlsx"));
    if (!vmtest::WriteLongStringsWorkbook(fx->path, Strings(), kLength)) qFatal("cannot write the workbook");
    std::printf("workbook: %d strings of %d characters, %.1f MB packed\n", Strings(), kLength,
                QFileInfo(fx->path).size() / 1048576.0);
    return fx;
  }();
  return *f;
}

// The reader as the import wizard runs it: the window hears of it at each
// report (there it lets the window's events run).
void BM_ReadLongTexts(benchmark::State& state) {
  const QString path = fixture().path;
  for (auto _ : state) {
    vmtest::ResetPeakMemory();
    const qint64 before = vmtest::PeakMemory();
    vm::SpreadsheetReader reader;
    QElapsedTimer clock;
    // The stretches between two reports, on the wall clock and in the
    // thread's processor time.
    QList<qint64> wall, cpu;
    qint64 last = 0, lastCpu = ThreadNanoseconds();
    int lastPercent = -1;
    qint64 longest = 0;
    QString where;  // between which two reports the longest pause fell
    const auto stretchEnds = [&](const QString& to) {
      const qint64 now = clock.nsecsElapsed(), nowCpu = ThreadNanoseconds();
      wall.append(now - last);
      cpu.append(nowCpu - lastCpu);
      if (now - last > longest) {
        longest = now - last;
        where = QStringLiteral("%1% → %2").arg(lastPercent).arg(to);
      }
      last = now;
      lastCpu = nowCpu;
    };
    reader.setProgress([&](int percent) {
      stretchEnds(QStringLiteral("%1%").arg(percent));
      lastPercent = percent;
      return true;
    });
    clock.start();
    const bool ok = reader.open(path);
    stretchEnds(QStringLiteral("the end"));
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok) state.SkipWithError(qPrintable(reader.errorString()));
    const qint64 peak = vmtest::PeakMemory() - before;
    qint64 kept = 0;
    for (int r = 0; r < reader.rowCount(); ++r)
      for (int c = 0; c < reader.columnCount(); ++c) kept += reader.text(c, r).size() * qint64(sizeof(QChar));
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["kept_MB"] = kept / 1048576.0;
    state.counters["peak_per_kept"] = kept > 0 ? double(peak) / kept : 0;
    const Stretches w = Summed(wall), c = Summed(cpu);
    state.counters["longest_pause_ms"] = w.longest / 1e6;
    state.counters["longest_pause_cpu_ms"] = c.longest / 1e6;
    state.counters["reports"] = wall.size() - 1;
    std::printf(
        "reader: %.2f s, peak %.0f MB for %.0f MB of text kept (%.2f×; goal ≤ 2× + a fixed amount)\n"
        "pauses between reports (goal < 50 ms), %lld stretches:\n"
        "  wall clock:        median %.1f ms, 99%% within %.1f ms, longest %.1f ms (%s), %d over 50 ms\n"
        "  thread's processor: median %.1f ms, 99%% within %.1f ms, longest %.1f ms, %d over 50 ms\n",
        seconds, peak / 1048576.0, kept / 1048576.0, kept > 0 ? double(peak) / kept : 0.0, qlonglong(wall.size()),
        w.median / 1e6, w.p99 / 1e6, w.longest / 1e6, qPrintable(where), w.over, c.median / 1e6, c.p99 / 1e6,
        c.longest / 1e6, c.over);
  }
}
BENCHMARK(BM_ReadLongTexts)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick: the parts unpacked in pieces and thrown away.
void BM_UnpackOnly(benchmark::State& state) {
  const QByteArray path = QFile::encodeName(fixture().path);
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_RDONLY, &error);
    if (!archive) {
      state.SkipWithError("cannot open the workbook");
      break;
    }
    qint64 bytes = 0;
    QByteArray buffer(1 << 20, '\0');
    for (const char* name : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
      zip_file_t* f = zip_fopen(archive, name, 0);
      for (zip_int64_t got; f && (got = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()))) > 0;) bytes += got;
      if (f) zip_fclose(f);
    }
    zip_discard(archive);
    state.counters["unpacked_MB"] = bytes / 1048576.0;
    std::printf("unpacking alone: %.2f s for %.0f MB\n", clock.nsecsElapsed() / 1e9, bytes / 1048576.0);
  }
}
BENCHMARK(BM_UnpackOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
