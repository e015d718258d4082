#pragma once
// The record editor of the main window: the pages above the customer grid
// whose editors are bound to the client query, and the record commands —
// show, add blank, add similar, save, undo, leave an unsaved record, delete,
// edit/browse mode, the field checks on leaving an editor, the fast-input
// page and the customer-number box. The window owns one; its menus and
// tool bar carry the actions made here.

#include "core/fields/FastInputLayout.h"
#include "mainwindow/editor/CustomerNumberPanel.h"
#include "mainwindow/editor/EditorPanels.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTabWidget;
class QWidget;

namespace vm {

class AttachmentPage;
class ConnectionAhead;
class ClientMainRepairs;
class CustomerView;
class ContactPage;
class Database;
class PolishInSlices;

// The statements of the editor's lists and captions, read apart from the
// editors (no widget is touched), so the window's set-up runs them beside
// its loop. A read that failed stays empty: the editors stay as a failed
// load leaves them.
struct EditorListReads {
  std::optional<QHash<QString, QStringList>> dictionary;  // entries by field
  std::optional<QStringList> phoneCaptions;
  std::optional<QHash<QString, QString>> captions;
};
class Dataset;
class FieldBinder;
class RecordConflict;
class RecordEditorHost;

// Process-wide values of the editor.
extern QString CurrentClientID;    // ClientID of the record the editor shows
extern QString CurrentClientName;  // the name the shown record had when shown
extern int RecordOpState;          // RecordOp: 0 none, 1/2 adding, 3 deleting

class RecordEditor : public QObject {
  Q_OBJECT
 public:
  explicit RecordEditor(RecordEditorHost* host);
  ~RecordEditor() override;

  // --- commands
  void BtnEmptyClick();
  void BtnAnalogyClick();
  void BtnACKClick();
  void BXItemTUndoClick();
  void BXItemTEditClick();
  void BtnDelClick();
  bool PostClient();
  // Puts the owner's name and department into a new row's joined columns.
  void showOwnerInRow();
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

  // --- editor extras (RecordEditorExtras.cpp)
  void cxIDNumberPropertiesButtonClick();
  // A change of any of the three lunar boxes.
  void cboxCnMonthPropertiesChange();
  // The record's stored lunar birthday into the three boxes.
  void ShowLunarBirthday();
  void btnGetCnBirthdayClick();
  void SpeedButton1Click();
  // The buttons of the mail and MSN editors: a mailto: address of the text.
  void OpenMailLink(QLineEdit* editor);
  void cxQQ1PropertiesButtonClick();
  // The web editors' open button: http and https addresses only.
  void OpenWebLink(QLineEdit* editor);
  void btnEdtUserNamePropertiesButtonClick();
  void ShowOwnerName();
  void cxClassViewPropertiesButtonClick();
  void NeditPYClick();
  // The four switchable number editors (cxLF1..4 / cxEF1..4).
  void ApplyPhoneFieldChoice();
  void LoadPhoneMenuCaptions();
  void setPhoneMenuCaptions(const QStringList& captions);
  void cxLFMouseDown(int label, const QPoint& globalPos);
  void NC1Click(QAction* item);
  QString phoneField(int editor) const { return m_phoneFields[editor - 1]; }
  // A number editor's button: a mobile or area-code lookup, or QQ.
  void cxEF1PropertiesButtonClick(QLineEdit* editor);

  // --- address lookups (RecordEditorAddress.cpp)
  bool FillProvinceList(QStringList& strings);
  void FillAreaList(const QString& province, QComboBox* combo);
  void FillCityList(const QString& province, const QString& area, QComboBox* combo);
  // The post code of a region and city, empty when none was found.
  QString LookupPostCode(const QString& area, const QString& city, bool* found);
  void LookupMobileRegion(const QString& prefix);
  bool LookupPhoneArea(const QString& code);
  // A post-code button (page 0 常用信息, 1 个人信息, 2 单位信息).
  void PostButtonClick(int page);
  QAction* BXItemEditPY;
  QMenu* pmSField;
  QToolButton* btnGetCnBirthday = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* lblShenXiao = nullptr;
  int FPhoneLabel = 0;

  // --- helpers other parts use
  void SetEditorsReadOnly(bool readOnly);
  void SetEditorFrameStyle(int mode);
  // The same mode now, the panel in view restyled in a later turn of the
  // window's loop (a restyle re-polishes every editor of the panel): for the
  // end of a long command, whose own results show first.
  void SetEditorFrameStyleSoon(int mode);
  // The mode's frames on the panel of the page in view while it is not
  // shown yet: ahead of the window's first showing, in a turn of their own.
  void applyFrameStyleToPageInView();
  int editorFrameStyle() const { return m_frameStyle; }
  void FocusNameEditor();
  // The listed records, or (resultSql not empty) every record of the
  // grid's result, selected whole (CustomerView::selectedResultSql), on
  // the connection opened while the user was asked.
  void DeleteSelectedClientData(ConnectionAhead& worker, const QStringList& ids, const QString& resultSql = {},
                                int count = -1);
  // Builds the fast-input editors from VIEWCFG (once: the first time the
  // page is needed, or in the window's set-up after its first showing).
  void BuildFastInputEditors();
  // The editors of 个人信息, 单位信息 and 快速输入 are made after the
  // window's first showing, one page a turn of the event loop, or at once
  // when their page comes into view. Makes the next page not made yet;
  // false when every page is made.
  bool makeNextPage();
  // Makes every page not made yet (a command or check that needs them all).
  void makeAllPages();
  // Makes the editors of a page not made yet (TabSheetPerson, …Company,
  // …FastInput), bound and looking as the pages made with the editor: the
  // mode's frames and read-only state, the dictionary lists, captions and
  // province lists already loaded.
  void makePage(QWidget* page);
  bool allPagesMade() const;
  // The drop-down lists of the pages from the dictionary.
  void LoadDictionaryLists();
  // The captions of the "lbl…" labels from VIEWCFG.
  void LoadLabelCaptions();
  // The fields of the dictionary lists made so far.
  QStringList dictionaryFields() const { return m_panels->dictionaryFields(); }
  // What the two above and the number editors' menu read (EditorListReads),
  // read apart from filling the editors; the dictionary starts from the
  // shipped one when empty, as the loads do.
  static EditorListReads ReadLists(Database& conn, const QStringList& dictionaryFields);
  // LoadDictionaryLists and LoadLabelCaptions with what ReadLists read.
  void fillDictionaryLists(const EditorListReads& reads);
  void fillLabelCaptions(const EditorListReads& reads);
  // At the window's set-up: the number editors' fields and menu captions
  // and the three province lists.
  void LoadEditorLists();
  // LoadEditorLists after the menu captions.
  void loadNumberFieldsAndProvinces();
  // The three resize rules of the editor panels.
  void PnlNLResize() { m_panels->resizeNormal(); }
  void PnlHomeResize() { m_panels->resizePerson(); }
  void PnlCOResize() { m_panels->resizeCompany(); }

  bool busy() const { return FBusy; }
  bool nameChanged() const { return FNameChanged; }
  bool autoIdTaken() const { return FAutoIDTaken; }
  FieldBinder* binder() const { return m_binder; }
  // A named editor or label of the pages ("cxClientName", "lblCOName", …).
  QWidget* widget(const QString& name) const { return m_panels->widget(name); }
  template <typename T>
  T* widgetAs(const QString& name) const {
    return m_panels->widgetAs<T>(name);
  }
  const QList<QWidget*>& fastInputWidgets() const { return m_fastInput; }

  // The group question when saving a record without a group (SelfClosingQuestion,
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
  // Null until the page is made (makeNextPage, makeAllPages).
  QWidget* PnlHome = nullptr;
  QWidget* PnlCO = nullptr;
  QWidget* PnlFastInput;
  QLineEdit* cxClientID;
  QLineEdit* cxClientName;
  QLineEdit* cxHClientName = nullptr;
  QLineEdit* cxClassView;
  QLineEdit* btnEdtUserName;
  QLineEdit* btnEdtAutoID;
  QLabel* cxLastDateView;
  QLineEdit* EdtYearCn = nullptr;
  QComboBox* cboxCnMonth = nullptr;
  QComboBox* cboxCnDay = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dataset* query() const;
  // The panels of editors whose frames follow the mode, and the style of
  // the mode given to one of them.
  QList<QWidget*> framePanels() const;
  void applyFrameStyle(QWidget* panel);
  Database& conn() const;
  CustomerView* view() const;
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
  // Another workstation changed or deleted the record being saved: the user
  // reloads it (false), writes his values anyway (true when written) or
  // goes on editing (false, his values kept).
  bool resolveSaveConflict(const RecordConflict& conflict);
  // The key of the record being edited or added.
  QString pendingId() const;
  // Drops the query's pending changes without asking.
  void discard();
  void setField(const QString& field, const QVariant& value);
  void showLastChange(const QDateTime& at);
  // The shown record's last change; a missing or broken CLIENTMAIN row is
  // repaired beside the window's loop and its date shown when written.
  void showBookkeeping(const QString& clientId);
  // False when the shared counter could not be read or advanced (said).
  bool assignAutoId(bool advance);

  // The eight pages; the editor panels of three of them are m_panels'.
  void buildPages();
  // 常用信息's panel, its editors wired to the editor's checks.
  QWidget* buildNormalPanel();
  // One step of making a page; false when it was made already.
  bool makePageStep(QWidget* page);
  void startPanel(QWidget* panel);
  void finishPanel(QWidget* panel, QWidget* page);
  // The captions of the labels on `panel` (all: null), once they are read.
  void applyLabelCaptions(const QWidget* panel);
  void fillProvinceBoxes();
  // The contact and attachment pages; they ask the editor through this.
  void buildRecordPages();
  // The pages that list rows of the customer shown reload them.
  void refreshRecordPages();
  void registerWidget(QWidget* w, const QString& name) { m_panels->add(w, name); }
  void watchExit(QWidget* editor, void (RecordEditor::*handler)(QWidget*));
  // Extras and address lookups wired to the built pages (the address
  // lookups of one page: 0 常用信息, 1 个人信息, 2 单位信息).
  void buildExtras();
  void buildPersonExtras();
  void buildCompanyExtras();
  void addMailLink(const QString& editor);
  void addWebLink(const QString& editor);
  void buildAddressLookups(int page);
  // The action of a button edit's button ("<editor>Button").
  QAction* editorButton(const QString& editor) const;
  // The three address pages: province, region and city boxes.
  struct AddressBoxes {
    QComboBox* province;
    QComboBox* area;
    QComboBox* city;
    QLineEdit* post;
    bool* provinceChanged;
    bool* areaChanged;
  };
  AddressBoxes addressBoxes(int page) const;
  // The page (0..2) whose address box this is, -1 for none.
  int addressPage(const QWidget* box) const;
  void addressBoxExit(QWidget* sender);
  void addressBoxPressed(QComboBox* box);

  RecordEditorHost* m_host;
  QWidget* m_window;  // the host window: owner of actions, menus and boxes
  FieldBinder* m_binder;
  EditorPanels* m_panels;
  QPointer<CustomerNumberPanel> m_numberPanel;
  QHash<QWidget*, void (RecordEditor::*)(QWidget*)> m_exitHandlers;
  QList<QWidget*> m_fastInput;
  QString m_shownId;
  std::unique_ptr<ClientMainRepairs> m_repairs;
  int m_frameStyle = 0;
  bool FBusy = false;
  bool FNameChanged = false;
  bool FCnBirthdayChanged = false;
  bool FLunarReady = false;
  bool FCOProvinceChanged = false;
  bool FCOAreaChanged = false;
  bool FHomeProvinceChanged = false;
  bool FHomeAreaChanged = false;
  QString m_phoneFields[4];
  bool FAutoIDTaken = false;
  bool m_fastInputBuilt = false;
  // What the window's set-up loaded for the pages, kept for those made later.
  bool m_dictionaryLoaded = false;
  QHash<QString, QString> m_captions;
  bool m_captionsLoaded = false;
  QStringList m_provinces;
  QList<QPointer<QWidget>> m_toPolish;          // made, not yet polished
  std::unique_ptr<PolishInSlices> m_polishing;  // the page being polished
  static constexpr int kPolishSliceMs = 8;
  static constexpr int kPageSteps = 2;
  int m_personSteps = 0;  // halves of 个人信息 made
  int m_companySteps = 0;
  bool m_provincesLoaded = false;
  bool m_settling = false;  // the editor itself is moving the query
};

}  // namespace vm
