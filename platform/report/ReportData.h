#pragma once
// The rows a report prints: the dataset's name, its field names (as
// templates name them) and the values of each row as printed text. Plain
// data, so the customer logic can fill it without the drawing classes.

#include <QList>
#include <QString>
#include <QStringList>

namespace vm::report {

struct ReportData {
  QString dataset;
  QStringList fields;
  QList<QStringList> rows;
};

}  // namespace vm::report
