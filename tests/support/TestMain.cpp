// Shared main() of every test executable: a QApplication exists for the
// whole run so widgets, timers and SQL drivers work headless.
#include "platform/ui/MessageBox.h"
#include "tests/support/CaseSummary.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vm::InstallMessageBoxPrompts();
  ::testing::InitGoogleTest(&argc, argv);
  return vmtest::RunAllTestsWithSummary(argv[0]);
}
