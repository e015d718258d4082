#pragma once
// Polishes a tree of widgets a slice at a time. The style's polish of a
// window or a page of editors under style sheets takes tens of
// milliseconds at once; a widget polished ahead is skipped when it is
// shown, so the showing itself no longer holds the loop for it.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vm {

class PolishInSlices {
 public:
  explicit PolishInSlices(QWidget* root);
  // Polishes widgets until about `budgetMs` have passed (at least one);
  // true while some are left for another turn.
  bool polishSome(int budgetMs);
  bool done() const { return m_left.isEmpty(); }

 private:
  // Every widget after all it holds: polishing one then never recurses
  // into a part still unpolished.
  QList<QPointer<QWidget>> m_left;
};

}  // namespace vm
