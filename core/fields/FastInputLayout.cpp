/*
 * Reads the fast-input fields from VIEWCFG and works out their pixel positions.
 * BuildFastInputLayout walks the fields once and fills a column of kFastInputRows editors
 * downward, then starts the next column to the right. Remark and CORemark are set aside and become
 * memos placed after the last column.
 */
#include "core/fields/FastInputLayout.h"

#include "platform/database/Query.h"

namespace vm {

QList<FastInputField> ReadFastInputFields(Database& conn) {
  Query q(conn);
  q.open(
      QStringLiteral(" SELECT CN.OldFieldName,CN.DisplayName, CN.InputWidth,CN.InputHeight,CN.InputClass  FROM "
                     "VIEWCFG AS CN WHERE (CN.IsFastInput = 1) ORDER BY CN.InputSort ASC"));
  QList<FastInputField> fields;
  while (q.next())
    fields.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(), q.value(4).toInt()});
  return fields;
}

FastInputLayout BuildFastInputLayout(const QList<FastInputField>& fields, int rowHeight) {
  FastInputLayout layout;
  int labelLeft = 8;
  int editLeft = 69;
  int top = 8;
  int row = 1;
  int maxWidth = 0;  // the widest editor so far, over all columns
  int number = 1;
  bool wrapped = false;
  bool hasRemark = false;
  bool hasCoRemark = false;
  int remarkWidth = 0;
  int coRemarkWidth = 0;
  for (const FastInputField& f : fields) {
    // The two remark fields take no editor, number or row; only their widths are kept.
    if (f.field.compare(QLatin1String("Remark"), Qt::CaseInsensitive) == 0) {
      hasRemark = true;
      remarkWidth = f.width;
      continue;
    }
    if (f.field.compare(QLatin1String("CORemark"), Qt::CaseInsensitive) == 0) {
      hasCoRemark = true;
      coRemarkWidth = f.width;
      continue;
    }
    FastInputPlacement p;
    p.field = f;
    p.number = number;
    p.labelLeft = labelLeft;
    p.labelTop = top + 4;
    p.editLeft = editLeft;
    p.editTop = top;
    p.width = f.width;
    maxWidth = qMax(maxWidth, f.width);
    // A memo-class field keeps its number and its row slot, but its editor is placed at left 0,
    // top kFastInputMemoTop.
    if (f.inputClass == InputMemo) {
      p.editLeft = 0;
      p.editTop = kFastInputMemoTop;
    }
    layout.editors.append(p);
    ++number;
    ++row;
    wrapped = false;
    // After the 11th editor, the next column starts past the widest editor so far. With maxWidth
    // 120, labels go to 69+120+10 = 199 and editors to 69+120+71 = 260.
    if (row > kFastInputRows) {
      wrapped = true;
      labelLeft = editLeft + maxWidth + 10;
      editLeft = editLeft + maxWidth + 71;
      row = 1;
      top = 8;
    } else {
      top += rowHeight;
    }
  }
  editLeft = editLeft + maxWidth + 10;
  // If the last editor just closed a column, labelLeft already marks the free space. Otherwise the
  // memos start past the current column, e.g. 69+120+10 = 199; with no fields at all they start at
  // 79.
  const int memoLeft = wrapped ? labelLeft : editLeft;
  if (hasRemark && hasCoRemark) {
    layout.memos.append({QStringLiteral("FcxRemark"), QStringLiteral("Remark"), QStringLiteral("个人备注信息栏"),
                         memoLeft, remarkWidth});
    layout.memos.append({QStringLiteral("FcxCORemark"), QStringLiteral("CORemark"), QStringLiteral("单位备注信息栏"),
                         memoLeft + remarkWidth + 5, coRemarkWidth});
  } else if (hasRemark) {
    layout.memos.append({QStringLiteral("FcxRemark"), QStringLiteral("Remark"), QStringLiteral("个人备注信息栏"),
                         memoLeft, remarkWidth});
  } else if (hasCoRemark) {
    layout.memos.append({QStringLiteral("FcxCORemark"), QStringLiteral("CORemark"), QStringLiteral("单位备注信息栏"),
                         memoLeft, coRemarkWidth});
  }
  return layout;
}

}  // namespace vm
