#pragma once
// The reminder sound: a WAV file played in the background.

#include <QList>
#include <QString>

namespace vm {

// Starts playing a WAV file and returns at once; a new sound replaces one
// still playing. False when the file does not exist.
bool PlayWaveFile(const QString& fileName);

// Test hook: while installed, play requests that passed the checks are
// recorded instead of played.
class SoundHook {
 public:
  SoundHook();
  ~SoundHook();
  SoundHook(const SoundHook&) = delete;
  SoundHook& operator=(const SoundHook&) = delete;

  const QList<QString>& played() const { return m_played; }
  static SoundHook* active();
  void take(const QString& fileName) { m_played.append(fileName); }

 private:
  QList<QString> m_played;
  SoundHook* m_previous = nullptr;
};

}  // namespace vm
