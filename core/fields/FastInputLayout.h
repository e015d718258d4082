#pragma once
// Where the fast-input page puts its labels, editors and remark memos: the
// fields marked for quick input in columns of 11 rows, then the remark
// memos to the right. A pure function of the field list, so the layout is
// testable without widgets.

#include <QList>
#include <QString>

namespace vm {

class Database;

// Input classes of VIEWCFG.InputClass.
enum FastInputClass { InputText = 1, InputCombo = 2, InputDate = 3, InputMemo = 4 };

struct FastInputField {
  QString field;
  QString displayName;
  int width = 0;
  int inputClass = InputText;
};

struct FastInputPlacement {
  FastInputField field;
  int number = 0;  // label name "InputLabel" + number
  int labelLeft = 0;
  int labelTop = 0;
  int editLeft = 0;
  int editTop = 0;
  int width = 0;
};

struct FastInputMemo {
  QString name;  // "FcxRemark" or "FcxCORemark"
  QString field;
  QString hint;
  int left = 0;
  int width = 0;
};

struct FastInputLayout {
  QList<FastInputPlacement> editors;
  QList<FastInputMemo> memos;
};

constexpr int kFastInputRows = 11;
constexpr int kFastInputMemoTop = 8;
constexpr int kFastInputMemoHeight = 230;

// The fields with IsFastInput = 1 of every table, in InputSort order.
// Throws DbError.
QList<FastInputField> ReadFastInputFields(Database& conn);

FastInputLayout BuildFastInputLayout(const QList<FastInputField>& fields, int rowHeight);

}  // namespace vm
