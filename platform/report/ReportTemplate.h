#pragma once
// A report template as the engine holds it: page set-up, bands from top to
// bottom and the objects of each band. Positions and sizes are millimetres,
// object positions relative to their band's top-left corner. Templates are
// pure data: no scripts, no events.

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace vm::report {

enum class BandType { ReportTitle, PageHeader, ColumnHeader, MasterData, PageFooter, ReportSummary };

// The name a band type has in the file ("MasterData"); empty for none.
QString BandTypeName(BandType type);
// False when `name` is no band type.
bool BandTypeFromName(const QString& name, BandType* type);
// The caption the designer shows ("主数据").
QString BandTypeCaption(BandType type);

// Sides of a text's frame.
enum FrameLine { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct TextObject {
  QRectF rect;   // mm, inside the band
  QString text;  // literal text with [..] expressions
  QString fontFamily = QStringLiteral("Noto Sans CJK SC");
  double fontSize = 10;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool wordWrap = false;
  int frameLines = FrameNone;
  double frameWidth = 0.2;  // mm
  QColor frameColor = Qt::black;
  QColor fill;  // invalid: transparent

  bool operator==(const TextObject&) const = default;
};

struct LineObject {
  QPointF from;  // mm, inside the band
  QPointF to;
  double width = 0.2;  // mm
  QColor color = Qt::black;

  bool operator==(const LineObject&) const = default;
};

struct Band {
  BandType type = BandType::MasterData;
  double height = 10;  // mm
  QString dataset;     // master data only: the dataset it repeats over
  int columns = 1;     // master data only: cards side by side
  QList<TextObject> texts;
  QList<LineObject> lines;

  bool operator==(const Band&) const = default;
};

struct PageSetup {
  QString paper = QStringLiteral("A4");  // "A4", "A5", "B5", "Letter" or "Custom"
  QSizeF size{210, 297};                 // mm, portrait (width < height)
  bool landscape = false;
  QMarginsF margins{10, 10, 10, 10};  // mm

  // The size as printed (swapped for landscape).
  QSizeF orientedSize() const { return landscape ? size.transposed() : size; }
  bool operator==(const PageSetup&) const = default;
};

// The portrait size in mm of a named paper; invalid for an unknown name.
QSizeF PaperSize(const QString& paper);
QStringList PaperNames();

struct ReportTemplate {
  PageSetup page;
  QList<Band> bands;

  // The first band of a type, or null.
  const Band* band(BandType type) const;
  bool operator==(const ReportTemplate&) const = default;
};

// A new template: A4 portrait, 10 mm margins, one master-data band over
// `dataset`.
ReportTemplate NewReportTemplate(const QString& dataset);

}  // namespace vm::report
