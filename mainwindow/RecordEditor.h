#pragma once
// The record editor of the main window: the pages above the customer grid
// whose editors are bound to the client query, and the record commands —
// show, add blank, add similar, save, undo, leave an unsaved record, delete,
// edit/browse mode, the field checks on leaving an editor, the fast-input
// page and the customer-number box. The window owns one; its menus and
// tool bar carry the actions made here.

#include "core/FastInputLayout.h"
#include "mainwindow/CustomerNumberPanel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <span>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace vm {

class AttachmentPage;
class ClientView;
class ContactPage;
class Database;
class Dataset;
class FieldBinder;
class TFmain;

// Process-wide values of the editor.
extern QString CurrentClientName;  // the name the shown record had when shown
extern int RecordOpState;          // RecordOp: 0 none, 1/2 adding, 3 deleting

class RecordEditor : public QObject {
  Q_OBJECT
 public:
  explicit RecordEditor(TFmain* main);
  ~RecordEditor() override;

  // --- commands
  void BtnEmptyClick();
  void BtnAnalogyClick();
  void BtnACKClick();
  void BXItemTUndoClick();
  void BXItemTEditClick();
  void BtnDelClick();
  bool PostClient();
  void CancelClientEdit();
  // The grid asks before it moves off an unsaved record.
  bool cxGDBCanFocusRecord();
  // The record under the editors changed (cxClientIDPropertiesChange).
  void cxClientIDPropertiesChange();
  void PageControlMChange(int index);
  // The page control's close button: hides the editor panel only.
  void PageControlMCanClose();

  // --- field checks (exit handlers; the editor left is given)
  void cxClientNameExit(QWidget* sender);
  void cxCONameExit(QWidget* sender);
  void cxEF1Exit(QWidget* sender);
  void ShowCheckNotice(const QString& text);

  // --- customer numbers
  void btnEdtAutoIDPropertiesButtonClick(int buttonIndex);
  CustomerNumberPanel* numberPanel() const { return m_numberPanel; }

  // --- helpers other parts use
  void SetEditorsReadOnly(bool readOnly);
  void SetEditorFrameStyle(int mode);
  int editorFrameStyle() const { return m_frameStyle; }
  void FocusNameEditor();
  void DeleteSelectedClientData(const QStringList& ids);
  // Builds the fast-input editors from VIEWCFG (once, at the window's set-up).
  void BuildFastInputEditors();
  // The drop-down lists of the pages from the dictionary.
  void LoadDictionaryLists();
  // The captions of the "lbl…" labels from VIEWCFG.
  void LoadLabelCaptions();
  // The three resize rules of the editor panels.
  void PnlNLResize();
  void PnlHomeResize();
  void PnlCOResize();

  bool busy() const { return FBusy; }
  bool nameChanged() const { return FNameChanged; }
  bool autoIdTaken() const { return FAutoIDTaken; }
  FieldBinder* binder() const { return m_binder; }
  // A named editor or label of the pages ("cxClientName", "lblCOName", …).
  QWidget* widget(const QString& name) const { return m_widgets.value(name); }
  template <typename T>
  T* widgetAs(const QString& name) const {
    return qobject_cast<T*>(m_widgets.value(name));
  }
  const QList<QWidget*>& fastInputWidgets() const { return m_fastInput; }

  // The group question when saving a record without a group (TFMsgDialog,
  // mode 1): its result (6 Yes, 7 No, 2 Cancel). Tests replace it.
  static std::function<int(bool* isShowMsgSort)> AskSaveWithoutGroup;

  // --- actions (menus, tool bar, grid menu)
  QAction* BXItemRecordAddEmpty;
  QAction* BXItemTAddEmpty;
  QAction* BXItemRecordAddAnalogy;
  QAction* BXItemTAddAnalogy;
  QAction* BXItemRecordAck;
  QAction* BXItemTACK;
  QAction* BXItemTUndo;
  QAction* BXItemTEdit;
  QAction* BXItemRecordEdit;
  QAction* BXItemRecordDelete;
  QAction* BXItemTDelete;

  // --- pages
  QWidget* TabSheetNormal;
  QWidget* TabSheetPerson;
  QWidget* TabSheetCompany;
  QWidget* TabSheetFastInput;
  QWidget* TabSheetCard;
  QWidget* TabSheetDetail;
  QWidget* TabSheetContact;
  QWidget* TabSheetAttachment;
  ContactPage* FContactPage;        // TabSheetContact
  AttachmentPage* FAttachmentPage;  // TabSheetAttachment
  QWidget* PnlNL;
  QWidget* PnlHome;
  QWidget* PnlCO;
  QWidget* PnlFastInput;
  QLineEdit* cxClientID;
  QLineEdit* cxClientName;
  QLineEdit* cxHClientName;
  QLineEdit* cxClassView;
  QLineEdit* btnEdtUserName;
  QLineEdit* btnEdtAutoID;
  QLabel* cxLastDateView;
  QLineEdit* EdtYearCn;
  QComboBox* cboxCnMonth;
  QComboBox* cboxCnDay;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dataset* query() const;
  Database& conn() const;
  ClientView* view() const;
  bool editing() const;
  bool inserting() const;
  void setStatus(const QString& text);
  // Shows the editor panel when it was hidden.
  void showPanel();
  // Appends a row to the query with its companion rows; false (nothing
  // left behind) when the rows could not be written.
  bool InsertClient(QString& newId, const QString& sourceId, bool copyGroups);
  // Yes: save (false when that failed, the record kept); No: discard.
  bool askSavePending(const QString& title);
  bool CheckNameNotEmpty(QLineEdit* edit);
  // The key of the record being edited or added.
  QString pendingId() const;
  // Drops the query's pending changes without asking.
  void discard();
  void setField(const QString& field, const QVariant& value);
  void fillOwnerBox();
  void showLastChange(const QDateTime& at);
  void assignAutoId(bool advance);

  // Page building (RecordEditorPages.cpp).
  void buildPages();
  QWidget* buildNormalPage();
  QWidget* buildPersonPage();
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
  QWidget* buildCompanyPage();
  QWidget* placeholderPage(const QString& name, const QString& text);
  // The contact and attachment pages; they ask the editor through this.
  void buildRecordPages();
  // The pages that list rows of the customer shown reload them.
  void refreshRecordPages();
  QLabel* label(QWidget* parent, const QString& name, const QString& caption, int x, int y);
  QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QLineEdit* buttonEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QComboBox* comboEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QWidget* dateEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w);
  QPlainTextEdit* memo(QWidget* parent, const QString& name, const QString& field, const QRect& rect,
                       const QString& hint);
  void registerWidget(QWidget* w, const QString& name);
  void watchExit(QWidget* editor, void (RecordEditor::*handler)(QWidget*));

  TFmain* m_main;
  FieldBinder* m_binder;
  QPointer<CustomerNumberPanel> m_numberPanel;
  QHash<QString, QWidget*> m_widgets;
  QHash<QWidget*, void (RecordEditor::*)(QWidget*)> m_exitHandlers;
  QList<QWidget*> m_fastInput;
  QList<QWidget*> m_memos;
  QList<QPair<QPointer<QComboBox>, QString>> m_dictCombos;
  QString m_shownId;
  int m_frameStyle = 0;
  bool FBusy = false;
  bool FNameChanged = false;
  bool FCnBirthdayChanged = false;
  bool FAutoIDTaken = false;
  bool m_fastInputBuilt = false;
  bool m_settling = false;  // the editor itself is moving the query
};

}  // namespace vm
