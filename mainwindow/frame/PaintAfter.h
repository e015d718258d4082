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

// Every hold lasts at most `ms` in place of its caller's time (0: the
// caller's), for tests whose order of paints must not depend on the
// machine's load.
void SetPaintHoldBoundForTests(int ms);

}  // namespace vm
