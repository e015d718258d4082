#include "platform/ui/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace vm {

namespace {
SoundHook* g_hook = nullptr;
// The effect must outlive the call; one is enough for one reminder sound.
QPointer<QSoundEffect> g_effect;
}  // namespace

bool PlayWaveFile(const QString& fileName) {
  const QFileInfo info(QString(fileName).replace('\\', '/'));
  if (!info.isFile()) return false;
  if (g_hook) {
    g_hook->take(info.absoluteFilePath());
    return true;
  }
  if (!g_effect) g_effect = new QSoundEffect(QCoreApplication::instance());
  g_effect->stop();
  g_effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  g_effect->play();
  return true;
}

SoundHook::SoundHook() : m_previous(g_hook) { g_hook = this; }
SoundHook::~SoundHook() { g_hook = m_previous; }
SoundHook* SoundHook::active() { return g_hook; }

}  // namespace vm
