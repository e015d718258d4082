#pragma once
// A bare CLIENTINFO for the dataset's own tests: key, name, owner and remark
// (and a birthday where wanted), indexed on the name, every record owned by
// one employee ("E1", 王五) — no installed database, so a test sees only
// what the dataset itself does with a long result.

#include <QString>

#include <functional>

namespace vm {
class Database;
}

namespace vmtest {

struct NumberedClients {
  int rows = 0;
  std::function<QString(int)> idOf;
  std::function<QString(int)> nameOf;
  QString remark = QStringLiteral("remark %1");  // %1: the record's number
  // Inserted out of order, so no engine finds them in key or name order by
  // chance; otherwise in order, each born on the same day.
  bool shuffled = true;
};

// Creates the two tables and fills them in one transaction.
void CreateNumberedClients(vm::Database& db, const NumberedClients& spec);

}  // namespace vmtest
