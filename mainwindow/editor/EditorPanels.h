#pragma once
// The three panels of bound editors of the record editor: 常用信息 (PnlNL),
// 个人信息 (PnlHome) and 单位信息 (PnlCO). The editors sit at fixed
// positions (the resize rules widen the memos and long editors to the free
// width) and each is bound to its field of the client query through the
// field binder. The panels know every editor and label by its name, fill
// the drop-down lists from the dictionary and the labels' captions from the
// field settings; the record editor wires the editors to its commands.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <span>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRect;
class QWidget;

namespace vm {

class FieldBinder;

class EditorPanels : public QObject {
  Q_OBJECT
 public:
  // `startPanel` is given each panel before its editors are made in it.
  EditorPanels(FieldBinder* binder, std::function<void(QWidget* panel)> startPanel, QObject* parent = nullptr);

  // 常用信息, made at once.
  QWidget* buildNormal();
  // 个人信息 and 单位信息 are made in their scroll area's viewport, each in
  // two halves (0, 1) of its editors; true once the panel is whole.
  bool buildPerson(QWidget* viewport, int half);
  bool buildCompany(QWidget* viewport, int half);
  // Null until made.
  QWidget* normal() const { return m_normal; }
  QWidget* person() const { return m_person; }
  QWidget* company() const { return m_company; }

  // A named editor or label ("cxClientName", "lblCOName", …).
  QWidget* widget(const QString& name) const { return m_widgets.value(name); }
  template <typename T>
  T* widgetAs(const QString& name) const {
    return qobject_cast<T*>(m_widgets.value(name));
  }
  // Names a widget placed on a panel by someone else, so it is found too.
  void add(QWidget* w, const QString& name);

  // The drop-down lists of the editors on `panel` (all: null) from the
  // dictionary's "联系人信息"; a list that cannot be read stays empty.
  void loadDictionaryCombos(const QWidget* panel);
  // The lists with entries read beforehand, by field.
  void fillDictionaryCombos(const QHash<QString, QStringList>& entries);
  // The fields of the dictionary lists made so far.
  QStringList dictionaryFields() const;
  // The captions of the "lbl…" labels on `panel` (all: null).
  void applyLabelCaptions(const QHash<QString, QString>& captions, const QWidget* panel);

  // The three resize rules.
  void resizeNormal();
  void resizePerson();
  void resizeCompany();

 signals:
  // One of the customer-number box's buttons: 0 自动编号, 1 编号格式.
  void autoIdButtonClicked(int button);

 private:
  // One labelled editor of a page; kind: 'l' line, 'b' button, 'c' combo, 'd' date.
  struct EditorItem {
    int col;
    int row;
    const char* label;
    const char* caption;
    const char* editor;
    const char* field;
    char kind;
  };
  void placeItems(QWidget* page, std::span<const EditorItem> items, int w, int dateWidth);
  // A page made in two turns places the first half of its items in the
  // first; true in the second turn, which goes on to the page's other editors.
  bool placeHalf(QWidget* page, std::span<const EditorItem> items, int half, int w, int dateWidth);
  // The company address at (x, y): label, province, city, area and post
  // code, named in that order.
  void companyAddress(QWidget* page, const std::array<const char*, 5>& names, int x, int y, int w);
  QLabel* label(QWidget* parent, const QString& name, const QString& caption, int x, int y);
  QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QLineEdit* buttonEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QComboBox* comboEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QWidget* dateEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QPlainTextEdit* memo(QWidget* parent, const QString& name, const QString& field, const QRect& rect,
                       const QString& hint);

  FieldBinder* m_binder;
  std::function<void(QWidget*)> m_startPanel;
  QWidget* m_normal = nullptr;
  QWidget* m_person = nullptr;
  QWidget* m_company = nullptr;
  QHash<QString, QWidget*> m_widgets;
  QList<QPair<QPointer<QComboBox>, QString>> m_dictCombos;
};

}  // namespace vm
