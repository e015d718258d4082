#pragma once
// The query tool's one window: looks up post codes and telephone area codes
// by any part of a province, city or code (dat/city.dat), and the home region
// and card type of a mobile number by its first seven digits (dat/mob.dat).

#include "querytool/CodeTableModel.h"
#include "querytool/areacode/SideFile.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace vm {

class BevelPanel;
class DbError;
class RoundedShape;

// Title of the application (error boxes carry it).
inline constexpr char16_t kApplicationTitle[] = u"远川查询小工具";

class TfrmZipcode : public QWidget {
 public:
  // Looks for both side files in the program folder (FormCreate). When one is
  // missing it says so, closes, and endRequested() tells the caller to end.
  explicit TfrmZipcode(QWidget* parent = nullptr);
  ~TfrmZipcode() override;

  bool endRequested() const { return m_endRequested; }

  // Components, by the names the rest of the system uses.
  BevelPanel* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label1 = nullptr;
  RoundedShape* Shape1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edtFind = nullptr;
  QToolButton* btnFind = nullptr;
  BevelPanel* Panel3 = nullptr;
  QTableView* DBGrid1 = nullptr;
  QWidget* PanelMob = nullptr;
  RoundedShape* Shape2 = nullptr;
  QLabel* MobCityEdit = nullptr;
  QLabel* MobClassEdit = nullptr;
  CodeTableModel* Qry = nullptr;  // the grid's rows; empty until the first search

  void btnFindClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void showEvent(QShowEvent* event) override;

 private:
  void buildComponents();
  void FormCreate();
  void listEverything();
  void lookupMobile(const QString& trimmed);
  void fuzzySearch(const QString& typed);
  void showGrid();
  SideFile& openedFile(std::unique_ptr<SideFile>& file);
  void showDatabaseError(const DbError& error);

  QString m_password;
  std::unique_ptr<SideFile> m_cityFile;  // ADOC1
  std::unique_ptr<SideFile> m_mobFile;   // ADOC2
  bool m_endRequested = false;
  bool m_centred = false;
};

}  // namespace vm
