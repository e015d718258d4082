// The drop-down lists and label captions of the record editor's pages:
// the dictionary's "联系人信息" lists, the number editors' menu captions and
// the field captions, read at the window's set-up (apart from the editors:
// ReadLists) or again when the dictionary changed. A panel made later takes
// what was read then.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/Dictionary.h"
#include "core/records/PhoneFieldChoice.h"
#include "core/view/ViewQuery.h"
#include "platform/ui/FieldBinder.h"

namespace vm {

void RecordEditor::LoadDictionaryLists() {
  if (!DM || !DM->ADOCM) return;
  // An empty dictionary starts from the shipped one.
  try {
    if (CountRows(*DM->ADOCM, QStringLiteral("DICT")) == 0) ImportDictionary(*DM->ADOCM);
  } catch (const DbError&) {
  }
  m_dictionaryLoaded = true;
  m_panels->loadDictionaryCombos(nullptr);
}

EditorListReads RecordEditor::ReadLists(Database& conn, const QStringList& dictionaryFields) {
  EditorListReads reads;
  try {
    if (CountRows(conn, QStringLiteral("DICT")) == 0) ImportDictionary(conn);
  } catch (const DbError&) {
  }
  try {
    QHash<QString, QStringList> entries;
    for (const QString& field : dictionaryFields)
      entries.insert(field, DictEntries(conn, QStringLiteral("联系人信息"), field));
    reads.dictionary = entries;
  } catch (const DbError&) {
  }
  try {
    reads.phoneCaptions = PhoneMenuCaptions(conn);
  } catch (const DbError&) {
  }
  try {
    reads.captions = LoadFieldCaptions(conn);
  } catch (const DbError&) {
  }
  return reads;
}

void RecordEditor::fillDictionaryLists(const EditorListReads& reads) {
  m_dictionaryLoaded = true;
  if (reads.dictionary)
    m_panels->fillDictionaryCombos(*reads.dictionary);
  else
    m_binder->refresh();
}

void RecordEditor::fillLabelCaptions(const EditorListReads& reads) {
  if (reads.phoneCaptions) setPhoneMenuCaptions(*reads.phoneCaptions);
  loadNumberFieldsAndProvinces();
  if (!reads.captions) return;
  m_captions = *reads.captions;
  m_captionsLoaded = true;
  applyLabelCaptions(nullptr);
}

void RecordEditor::applyLabelCaptions(const QWidget* panel) {
  if (m_captionsLoaded) m_panels->applyLabelCaptions(m_captions, panel);
}

void RecordEditor::LoadLabelCaptions() {
  LoadEditorLists();
  try {
    m_captions = LoadFieldCaptions(*DM->ADOCM);
  } catch (const DbError&) {
    return;  // the form's own captions stay
  }
  m_captionsLoaded = true;
  applyLabelCaptions(nullptr);
}

}  // namespace vm
