#include "platform/ui/PlaceUnderEdit.h"

#include "platform/system/SystemHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vm {

void PlaceFormUnderEdit(QWidget* form, QWidget* edit) {
  if (!form || !edit) return;
  QScreen* screen = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect placed = PlaceRectUnderEdit(QRect(QPoint(0, 0), form->size()), edit->mapToGlobal(QPoint(0, 0)),
                                          edit->height(), screen->availableGeometry());
  form->setGeometry(placed);
}

}  // namespace vm
