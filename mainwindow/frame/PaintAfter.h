#pragma once
// Two parts of a window that one command changes, painted in turns of the
// event loop of their own: the second part's painting is held until the
// first has painted.

class QWidget;

namespace vm {

// Holds `held`'s painting until `first` has painted, and at most
// `atMostMs`. A part already held, or a part or a first one not shown, is
// left as it is.
void PaintAfter(QWidget* held, QWidget* first, int atMostMs);

}  // namespace vm
