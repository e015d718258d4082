/*
 * Maps band types to their file names and designer captions through one table, gives the portrait
 * sizes of the named papers, finds a template's first band of a type and builds the one-band
 * starting template.
 */
#include "platform/report/ReportTemplate.h"

namespace vm::report {

namespace {
struct BandTypeInfo {
  BandType type;
  const char* name;
  const char* caption;
};
// Each lookup below scans this table in order, so a type missing from it gets an empty name or
// caption, and a name missing from it is refused.
const BandTypeInfo kBandTypes[] = {
    {BandType::ReportTitle, "ReportTitle", "报表标题"}, {BandType::PageHeader, "PageHeader", "页眉"},
    {BandType::ColumnHeader, "ColumnHeader", "栏标题"}, {BandType::MasterData, "MasterData", "主数据"},
    {BandType::PageFooter, "PageFooter", "页脚"},       {BandType::ReportSummary, "ReportSummary", "报表合计"},
};
}  // namespace

QString BandTypeName(BandType type) {
  for (const auto& info : kBandTypes)
    if (info.type == type) return QString::fromLatin1(info.name);
  return {};
}

// The comparison is case-sensitive, and *type is left untouched when no entry matches.
bool BandTypeFromName(const QString& name, BandType* type) {
  for (const auto& info : kBandTypes)
    if (name == QLatin1String(info.name)) {
      *type = info.type;
      return true;
    }
  return false;
}

QString BandTypeCaption(BandType type) {
  for (const auto& info : kBandTypes)
    if (info.type == type) return QString::fromUtf8(info.caption);
  return {};
}

// The names match PaperNames(). Any other name, "Custom" included, gives an invalid size, and the
// reader and writer use that invalid size to spot a custom paper.
QSizeF PaperSize(const QString& paper) {
  if (paper == QLatin1String("A4")) return {210, 297};
  if (paper == QLatin1String("A5")) return {148, 210};
  if (paper == QLatin1String("B5")) return {176, 250};
  if (paper == QLatin1String("Letter")) return {215.9, 279.4};
  return {};
}

QStringList PaperNames() { return {"A4", "A5", "B5", "Letter"}; }

const Band* ReportTemplate::band(BandType type) const {
  for (const Band& b : bands)
    if (b.type == type) return &b;
  return nullptr;
}

ReportTemplate NewReportTemplate(const QString& dataset) {
  ReportTemplate t;
  Band data;
  data.type = BandType::MasterData;
  data.dataset = dataset;
  data.height = 8;
  t.bands << data;
  return t;
}

}  // namespace vm::report
