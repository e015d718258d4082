// The paint of a full screen of the customer grid, beside the same texts
// drawn with QPainter directly.
//
//   bench_grid_paint [--engine sqlite|postgresql] [--customers N] [--db FILE] [--pgdb NAME] [--screens N]
//
// The customer view opens "所有记录" in a 1280 x 880 window and pages down
// through it. For each screen of rows not painted before (their values read
// first, so only the paint is timed) it times the grid's synchronous
// repaint, then a repaint of the same screen again (a selection change, a
// window uncovered); then as the yardstick the same cells drawn onto an
// image of the viewport's size with QPainter alone: the background, the
// alternate rows, each cell's display text with drawText() in its colour,
// the grid lines. The same screens are then timed again with the standard
// delegate on every column (the paint before the grid kept its layouts),
// on screens further down, so neither reuses the other's work. Glyphs are
// rasterised on a few screens first, not timed.
//
// Data: as bench_view_million's (bench/data/CustomerGenerator), default
// /tmp/vomark-bench-<n>.db or vmbench_<n>, read only; made once if missing.
#include "bench/data/BenchClientView.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace vm;

namespace {

struct Options : CustomerBenchOptions {
  int screens = 20;
};

bool parse(const QStringList& args, Options* o) {
  const bool read = o->parse(args, [o](const QString& a, const QString& v) {
    if (a != QLatin1String("--screens")) return 0;
    o->screens = v.toInt();
    return 2;
  });
  return read && o->screens > 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void waitFor(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double msOf(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return t.nsecsElapsed() / 1e6;
}

class Screens {
 public:
  explicit Screens(CustomerView* view) : m_view(view), m_grid(view->cxGDB) {}

  // Moves a screen down with its paint held back, and reads the values of
  // the rows it shows.
  void pageDown() {
    m_grid->viewport()->setUpdatesEnabled(false);
    QTest::keyClick(m_grid, Qt::Key_PageDown);
    const int first = m_grid->rowAt(0);
    const int last = std::min(first + rowsShown(), m_view->model()->rowCount()) - 1;
    for (int r = first; r <= last; ++r) m_view->model()->clientIdAt(r);
    waitFor([&] {
      for (int r = first; r <= last; ++r)
        if (m_view->model()->clientIdAt(r).isEmpty()) return false;
      return true;
    });
    QCoreApplication::processEvents();
    m_grid->viewport()->setUpdatesEnabled(true);
  }
  int rowsShown() const { return m_grid->viewport()->height() / m_grid->verticalHeader()->defaultSectionSize() + 1; }
  double repaint() {
    return msOf([&] { m_grid->viewport()->repaint(); });
  }
  int cellsShown() const {
    int n = 0;
    forEachCell([&](const QModelIndex&, const QRect&) { ++n; });
    return n;
  }

  // The yardstick: the screen's cells drawn with QPainter alone.
  double yardstick() {
    struct Shown {
      QRect rect;
      QString text;
      QColor color;
      bool even;
    };
    std::vector<Shown> cells;
    forEachCell([&](const QModelIndex& i, const QRect& r) {
      const QVariant color = i.data(Qt::ForegroundRole);
      cells.push_back({r, i.data(Qt::DisplayRole).toString(),
                       color.isValid() ? color.value<QColor>() : QColor(Qt::black), i.row() % 2 == 1});
    });
    QImage image(m_grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QColor grid = QColor(m_grid->style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, m_grid));
    return msOf([&] {
      QPainter p(&image);
      p.fillRect(image.rect(), Qt::white);
      p.setFont(m_grid->font());
      for (const Shown& c : cells) {
        if (c.even) p.fillRect(c.rect, kEvenRowColor);
        p.setPen(c.color);
        p.drawText(c.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        p.setPen(grid);
        p.drawLine(c.rect.topRight(), c.rect.bottomRight());
        p.drawLine(c.rect.bottomLeft(), c.rect.bottomRight());
      }
    });
  }

 private:
  void forEachCell(const std::function<void(const QModelIndex&, const QRect&)>& f) const {
    const QRect shown = m_grid->viewport()->rect();
    const int first = m_grid->rowAt(0);
    const QAbstractItemModel* model = m_grid->model();
    for (int r = first; r >= 0 && r < model->rowCount(); ++r) {
      if (m_grid->rowViewportPosition(r) > shown.bottom()) break;
      for (int c = 0; c < model->columnCount(); ++c) {
        if (m_grid->isColumnHidden(c)) continue;
        const QModelIndex i = model->index(r, c);
        const QRect rect = m_grid->visualRect(i);
        if (rect.intersects(shown)) f(i, rect);
      }
    }
  }

  CustomerView* m_view;
  QTableView* m_grid;
};

struct Pass {
  std::vector<double> fresh, again, yardstick;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  if (!parse(app.arguments(), &o)) {
    std::fprintf(stderr,
                 "usage: bench_grid_paint [--engine sqlite|postgresql] [--customers N] [--db FILE] [--pgdb NAME] "
                 "[--screens N]\n");
    return 2;
  }
  AdminClientView admin;
  if (!admin.open(GeneratedCustomerDatabase(o), o.spec, QSize(1280, 880))) return 1;
  CustomerView* view = admin.view.get();
  QTableView* grid = view->cxGDB;
  Screens screens(view);
  // The first screen, its rows read before its paint is timed.
  grid->viewport()->setUpdatesEnabled(false);
  view->OpenNode(AllRecordsNode());
  waitFor([&] { return view->model()->rowCount() >= screens.rowsShown(); });
  for (int r = 0; r < screens.rowsShown(); ++r) view->model()->clientIdAt(r);
  grid->setFocus();
  grid->setCurrentIndex(view->model()->index(0, 0));
  QCoreApplication::processEvents();
  grid->viewport()->setUpdatesEnabled(true);
  const double first = screens.repaint();

  for (int i = 0; i < 5; ++i) {  // glyphs rasterised, not timed
    screens.pageDown();
    screens.repaint();
  }
  const auto run = [&](bool withYardstick) {
    Pass pass;
    for (int i = 0; i < o.screens; ++i) {
      screens.pageDown();
      pass.fresh.push_back(screens.repaint());
      pass.again.push_back(screens.repaint());
      if (withYardstick) pass.yardstick.push_back(screens.yardstick());
    }
    return pass;
  };
  const Pass ours = run(true);
  // The standard delegate on every column, as the grid painted before.
  QStyledItemDelegate standard;
  std::vector<QAbstractItemDelegate*> kept;
  for (int c = 0; c < grid->model()->columnCount(); ++c) {
    kept.push_back(grid->itemDelegateForColumn(c));
    grid->setItemDelegateForColumn(c, nullptr);
  }
  QAbstractItemDelegate* ownDefault = grid->itemDelegate();
  grid->setItemDelegate(&standard);
  const Pass theirs = run(false);
  grid->setItemDelegate(ownDefault);
  for (int c = 0; c < static_cast<int>(kept.size()); ++c) grid->setItemDelegateForColumn(c, kept[c]);

  const double yard = median(ours.yardstick);
  std::printf("engine %s, %d customers; a screen of %d rows, %d cells (viewport %d x %d)\n",
              o.engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL", o.spec.customers, screens.rowsShown(),
              screens.cellsShown(), grid->viewport()->width(), grid->viewport()->height());
  std::printf("first screen after opening (glyphs not yet rasterised): %.2f ms\n", first);
  std::printf(
      "%-34s grid %7.2f ms (worst %6.2f)   QPainter alone %6.2f ms   ratio %5.2f   standard delegate %7.2f ms (worst "
      "%6.2f)\n",
      "screen of rows not painted before", median(ours.fresh), worst(ours.fresh), yard,
      median(ours.fresh) / std::max(yard, 0.001), median(theirs.fresh), worst(theirs.fresh));
  std::printf(
      "%-34s grid %7.2f ms (worst %6.2f)   QPainter alone %6.2f ms   ratio %5.2f   standard delegate %7.2f ms (worst "
      "%6.2f)\n",
      "the same screen painted again", median(ours.again), worst(ours.again), yard,
      median(ours.again) / std::max(yard, 0.001), median(theirs.again), worst(theirs.again));
  admin.view.reset();
  DM = nullptr;
  return 0;
}
