#pragma once
// Reports presses of any mouse button on the widgets it watches (labels and
// boxes whose press opens a menu or refills a list); the press goes on.
#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <functional>

namespace vm {

class PressWatcher : public QObject {
 public:
  PressWatcher(QObject* parent, std::function<void(const QPoint& globalPos)> onPress)
      : QObject(parent), m_onPress(std::move(onPress)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress)
      m_onPress(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(const QPoint&)> m_onPress;
};

}  // namespace vm
