#include "mainwindow/frame/PolishInSlices.h"

#include <QElapsedTimer>

#include <algorithm>

namespace vm {

PolishInSlices::PolishInSlices(QWidget* root) {
  if (!root) return;
  // Depth first, parents before what they hold: reversed, each widget
  // comes after its children.
  const QList<QWidget*> all = root->findChildren<QWidget*>();
  m_left.reserve(all.size() + 1);
  for (auto it = all.crbegin(); it != all.crend(); ++it) m_left.append(*it);
  m_left.append(root);
}

bool PolishInSlices::polishSome(int budgetMs) {
  QElapsedTimer clock;
  clock.start();
  while (!m_left.isEmpty()) {
    const QPointer<QWidget> w = m_left.takeFirst();
    if (w) w->ensurePolished();
    if (clock.elapsed() >= budgetMs) break;
  }
  return !m_left.isEmpty();
}

}  // namespace vm
