#include "tests/support/CaseSummary.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// As vmtest::SqliteOnlyRun (TestDatabase.h), which a program without the
// database layer cannot link.
bool sqliteOnlyRun() {
  return qEnvironmentVariable("CI") != QLatin1String("true") &&
         qEnvironmentVariable("VOMARK_TEST_SQLITE_ONLY") == QLatin1String("1");
}

class CaseSummary : public ::testing::EmptyTestEventListener {
 public:
  CaseSummary(std::string program, std::string file) : m_program(std::move(program)), m_file(std::move(file)) {}

  int skipped() const { return static_cast<int>(m_skipped.size()); }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    const ::testing::TestResult* result = info.result();
    if (result->Skipped()) {
      std::string reason;
      for (int i = 0; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).skipped()) reason = result->GetTestPartResult(i).message();
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
      m_skipped.push_back(name + ": " + (reason.empty() ? "no reason given" : reason));
      return;
    }
    // Engine cases are named ".../SQLite" and ".../PostgreSQL" (EngineName).
    if (endsWith(name, "/SQLite"))
      ++m_sqlite;
    else if (endsWith(name, "/PostgreSQL"))
      ++m_postgres;
    else
      ++m_other;
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    const std::string engines = sqliteOnlyRun() ? " (a run on SQLite alone: PostgreSQL not tested)" : "";
    const std::string counts = "SQLite " + std::to_string(m_sqlite) + ", PostgreSQL " + std::to_string(m_postgres) +
                               ", no engine " + std::to_string(m_other) + ", skipped " +
                               std::to_string(m_skipped.size());
    printf("[ CASES    ] %s%s\n", counts.c_str(), engines.c_str());
    for (const std::string& s : m_skipped) printf("[ SKIPPED  ] %s\n", s.c_str());
    fflush(stdout);
    // One line per program, appended whole (O_APPEND) while others append too:
    // program <tab> sqlite <tab> postgres <tab> other <tab> skipped case; ...
    if (m_file.empty()) return;
    std::string line = m_program + "\t" + std::to_string(m_sqlite) + "\t" + std::to_string(m_postgres) + "\t" +
                       std::to_string(m_other) + "\t";
    for (size_t i = 0; i < m_skipped.size(); ++i) {
      std::string s = m_skipped[i];
      for (char& c : s)
        if (c == '\n' || c == '\t') c = ' ';
      line += (i ? " | " : "") + s;
    }
    line += "\n";
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }

 private:
  static bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }

  std::string m_program;
  std::string m_file;
  int m_sqlite = 0;
  int m_postgres = 0;
  int m_other = 0;
  std::vector<std::string> m_skipped;
};

}  // namespace

namespace vmtest {

int RunAllTestsWithSummary(const char* argv0) {
  // Read once and taken out of the environment: a test that runs its own
  // program again (a child that is killed, say) must not count twice.
  const QByteArray summaryFile = qgetenv("VM_TEST_SUMMARY");
  qunsetenv("VM_TEST_SUMMARY");
  auto* summary =
      new CaseSummary(QFileInfo(QString::fromLocal8Bit(argv0)).fileName().toStdString(), summaryFile.toStdString());
  ::testing::UnitTest::GetInstance()->listeners().Append(summary);  // owned by GoogleTest
  const int failed = RUN_ALL_TESTS();
  if (failed == 0 && summary->skipped() > 0) return kSkippedExitCode;
  return failed;
}

}  // namespace vmtest
