#pragma once
// MainWindowServices for dialog tests: keeps the state it is given and
// records every call-back by name, so a test can check what a dialog asked
// the main window to do.

#include "dialogs/common/MainWindowServices.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>

namespace vmtest {

class FakeMainWindowServices : public vm::MainWindowServices {
 public:
  QStringList SelectedIDs;
  bool OnlySelected = false;
  QString SortTerms = QStringLiteral("ClientSName");
  QString CardStyle = QStringLiteral("default.ini");
  qint16 FindView = 0;
  qint16 DefaultViewPage = 0;
  bool FindAtOnce = false;
  QString CurrentClientID;
  QString StatusText;
  QSet<EditorPage> HiddenPages;
  bool PhotoPanelShown = true;
  // Names of the call-backs in the order they came ("OpenClientView",
  // "BuildViewSql:<keyword>", "locateClient:<id>", ...).
  QStringList Calls;
  // Optional behaviour behind the call-backs.
  std::function<void(vm::Dataset*, const QString&)> onBuildViewSql;
  std::function<bool(const QString&)> onLocateClient;
  // Answers OpenViewSql (the row count, -1 for a failure); 0 without it.
  std::function<int(const QString&)> onOpenViewSql;

  QStringList selectedIds() const override { return SelectedIDs; }
  bool onlySelected() const override { return OnlySelected; }
  void setOnlySelected(bool on) override { OnlySelected = on; }
  QString sortTerms() const override { return SortTerms; }
  void setSortTerms(const QString& terms) override { SortTerms = terms; }
  QString cardStyle() const override { return CardStyle; }
  void setCardStyle(const QString& fileName) override { CardStyle = fileName; }
  qint16 findView() const override { return FindView; }
  void setFindView(qint16 page) override { FindView = page; }
  qint16 defaultViewPage() const override { return DefaultViewPage; }
  void setDefaultViewPage(qint16 page) override { DefaultViewPage = page; }
  bool findAtOnce() const override { return FindAtOnce; }
  void setFindAtOnce(bool on) override { FindAtOnce = on; }

  QString currentClientId() const override { return CurrentClientID; }
  bool locateClient(const QString& clientId) override {
    Calls << QStringLiteral("locateClient:") + clientId;
    return onLocateClient ? onLocateClient(clientId) : false;
  }
  void setStatusText(const QString& text) override { StatusText = text; }
  bool editorPageShown(EditorPage page) const override { return !HiddenPages.contains(page); }
  void setEditorPageShown(EditorPage page, bool shown) override {
    if (shown)
      HiddenPages.remove(page);
    else
      HiddenPages.insert(page);
  }
  bool photoPanelShown() const override { return PhotoPanelShown; }
  void setPhotoPanelShown(bool shown) override { PhotoPanelShown = shown; }

  void OpenClientView() override { Calls << QStringLiteral("OpenClientView"); }
  void FillDictLists() override { Calls << QStringLiteral("FillDictLists"); }
  void LoadCardLayout() override { Calls << QStringLiteral("LoadCardLayout"); }
  void BuildViewSql(vm::Dataset* query, const QString& keyword) override {
    Calls << QStringLiteral("BuildViewSql:") + keyword;
    if (onBuildViewSql) onBuildViewSql(query, keyword);
  }
  int OpenViewSql(const QString& sql) override {
    Calls << QStringLiteral("OpenViewSql:") + sql;
    return onOpenViewSql ? onOpenViewSql(sql) : 0;
  }
  void RefreshView() override { Calls << QStringLiteral("RefreshView"); }
  void NCheckPYClick() override {
    Calls << QStringLiteral("NCheckPYClick");
    OnlySelected = false;
  }
  void NAutoAddsortClick() override {
    Calls << QStringLiteral("NAutoAddsortClick");
    OnlySelected = false;
  }
  void RestoreWindow() override { Calls << QStringLiteral("RestoreWindow"); }
  void HideWindow() override { Calls << QStringLiteral("HideWindow"); }
};

}  // namespace vmtest
