#pragma once
// A grid's rows that stopped coming (Dataset::readFailed: a failed step, a
// session the server ended) are not the whole result: the user is told so
// with the "错误" box the customer view shows for a failed statement.

class QWidget;

namespace vm {

class Dataset;

// Shows each read failure of `dataset` in front of `window` (or the window
// holding it). Several windows may show one dataset: each failure is still
// shown once, in front of the last of them that asked and is on screen;
// with none on screen nobody sees the rows, and only the log has it.
void ShowReadFailures(Dataset* dataset, QWidget* window);

}  // namespace vm
