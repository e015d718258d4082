#pragma once
// Card layout files of Cards/: eleven sections "item1" … "item11", one per
// line of the business card, and the section "Image" naming the background
// picture. GBK INI through IniFile; fonts and colours are kept as the file
// stores them (colour $00BBGGRR or a negative system-colour code, height
// negative for pixels, style bits 1 bold, 2 italic, 4 underline, 8 strike-out)
// so a file read and written again keeps its bytes.

#include <QString>
#include <QStringList>

#include <array>

namespace vm {

class IniFile;

inline constexpr int kCardItemCount = 11;
inline constexpr int kClWindowText = -16777208;  // the system window-text colour

struct CardItem {
  bool enabled = true;
  QString head;
  QString fieldName;
  int x = 10;
  int y = 10;
  int color = kClWindowText;
  int height = -12;
  QString name = QStringLiteral("宋体");
  int style = 0;
  bool operator==(const CardItem&) const = default;
};

// "item1" … "item11" (index 0 … 10).
QString CardItemSection(int index);

// The designer's value of every missing key: shown, no head, no field, 10/10.
CardItem DesignerCardDefault();
// The card page's own defaults per line (field, head, position).
const std::array<CardItem, kCardItemCount>& CardPageDefaults();

CardItem ReadCardItem(const IniFile& ini, const QString& section, const CardItem& defaults);
// Writes the nine keys in their fixed order; false with ini's error.
bool WriteCardItem(IniFile& ini, const QString& section, const CardItem& item);

// [Image] Value, the picture's file name in Cards/.
QString ReadCardImage(const IniFile& ini, const QString& defaultName);
bool WriteCardImage(IniFile& ini, const QString& fileName);

// The default picture as written, and the other spelling readers accept.
QString DefaultCardImage();
QString DefaultCardImageAlt();

// AppFolder + "Cards/".
QString CardsFolder();

// A file name of Cards/ as a full path; false when the name is empty, has
// folders, or would leave Cards/ (absolute, "..", links).
bool ResolveCardFile(const QString& name, QString* path);

// The background picture a layout names; the default picture (either
// spelling) when the name leaves Cards/ or is the default's; empty when
// there is no such file.
QString CardImagePath(const QString& imageName);

// The names (with extension) of the "*.ini" files of `folder`, sorted.
QStringList ListCardFiles(const QString& folder);

// Puts the picture at `source` into Cards/ and gives the name the layout
// stores. A picture already in Cards/ keeps its name; an identical file of
// that name is reused; a different one makes the copy take a unique name.
// False (with *error) when the copy failed.
bool StoreCardPicture(const QString& source, QString* storedName, QString* error);

}  // namespace vm
