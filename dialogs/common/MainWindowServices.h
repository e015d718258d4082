#pragma once
// What the main window offers the dialogs it opens: the view state they read
// and write, and the call-backs that rebuild its grid or card or run one of
// its commands. The main window implements it; tests hand dialogs a fake
// (tests/support/FakeMainWindowServices.h). Used on the GUI thread only, and
// no dialog keeps the reference beyond its own lifetime.

#include <QString>
#include <QStringList>

class QTabWidget;
class QWidget;

namespace vm {

class Dataset;

class MainWindowServices {
 public:
  // The editor pages whose tabs the options dialog shows and hides.
  enum class EditorPage { Normal, Person, Company, FastInput, Card, Detail, Contact, Attachment };

  virtual ~MainWindowServices() = default;

  // --- shared state ------------------------------------------------------
  // ClientID of every selected grid row, in selection order (FSelectedIDs).
  virtual QStringList selectedIds() const = 0;
  // While "选择全部" has every record of the grid's result selected: that
  // result's statement without its ORDER BY, whose records are the
  // selection (selectedIds() is then empty); empty otherwise. A command on
  // the selected records then works on the records of that statement.
  virtual QString selectedResultSql() const { return {}; }
  // The next "检查首字拼音" or "自动添加分组" works only on the records this
  // session's last import added (FOnlySelected); the command clears it.
  virtual bool onlySelected() const = 0;
  virtual void setOnlySelected(bool on) = 0;
  // Sort terms of the customer view (FSortTerms); setting them also sets
  // CurrentOrderBy.
  virtual QString sortTerms() const = 0;
  virtual void setSortTerms(const QString& terms) = 0;
  // Card layout file name in Cards/ (FCardStyle).
  virtual QString cardStyle() const = 0;
  virtual void setCardStyle(const QString& fileName) = 0;
  // Editor page shown after a key-word search (FFindView).
  virtual qint16 findView() const = 0;
  virtual void setFindView(qint16 page) = 0;
  // Editor page shown at start (FDefaultViewPage).
  virtual qint16 defaultViewPage() const = 0;
  virtual void setDefaultViewPage(qint16 page) = 0;
  // Search while typing (FFindAtOnce).
  virtual bool findAtOnce() const = 0;
  virtual void setFindAtOnce(bool on) = 0;

  // --- published controls -----------------------------------------------
  // ClientID of the record the editor shows (cxClientID); empty for none.
  virtual QString currentClientId() const = 0;
  // Moves the customer grid to the record; false when the view lacks it.
  virtual bool locateClient(const QString& clientId) = 0;
  // The second status pane (RzSP2).
  virtual void setStatusText(const QString& text) = 0;
  // Editor page tabs and the photo panel (BXDockPnlImage / BXItemViewPic).
  virtual bool editorPageShown(EditorPage page) const = 0;
  virtual void setEditorPageShown(EditorPage page, bool shown) = 0;
  virtual bool photoPanelShown() const = 0;
  virtual void setPhotoPanelShown(bool shown) = 0;

  // --- call-backs --------------------------------------------------------
  // Rebuilds the grid columns from VIEWCFG and rebinds them.
  virtual void OpenClientView() = 0;
  // Refills the editor's drop-down lists from the dictionary.
  virtual void FillDictLists() = 0;
  // Re-reads Cards/ + cardStyle() and places the card labels.
  virtual void LoadCardLayout() = 0;
  // Composes the key-word statement and opens it on `query`.
  virtual void BuildViewSql(Dataset* query, const QString& keyword) = 0;
  // Opens `sql` on the customer grid's query, whose rows the grid then
  // shows: the row count, or -1 when the statement failed (the main window
  // has then said why).
  virtual int OpenViewSql(const QString& sql) = 0;
  // Reads the grid's rows again, after records were changed behind it.
  virtual void RefreshView() = 0;
  // The commands "检查首字拼音" and "自动添加分组".
  virtual void NCheckPYClick() = 0;
  virtual void NAutoAddsortClick() = 0;
  // Restores the main window from, or hides it to, the tray.
  virtual void RestoreWindow() = 0;
  virtual void HideWindow() = 0;
};

}  // namespace vm
