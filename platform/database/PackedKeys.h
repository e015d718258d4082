#pragma once
// The keys of every row of a large result, packed: integers as they are,
// texts in one shared buffer. A million keys take a few megabytes in a few
// blocks, which go back to the system at once when the result is dropped,
// instead of a million small allocations.

#include <QVariant>

#include <vector>

namespace vm {

class PackedKeys {
 public:
  size_t size() const { return m_length.size(); }
  bool empty() const { return m_length.empty(); }
  // Frees the keys and their room.
  void clear();
  // Drops the keys but keeps the room made for them: untouched room costs
  // no memory, while giving it back and making it again at the next count
  // of a large result costs a reopening milliseconds.
  void clearKeepingRoom();
  void swap(PackedKeys& other) noexcept;

  // Room for n keys, their texts as long as those so far.
  void reserve(size_t n);
  void push_back(const QVariant& key);
  // Appends n null keys at the speed of filling memory.
  void appendNulls(size_t n);
  // The first from.size() keys become from's, their texts copied in one
  // piece (needs size() >= from.size()).
  void replaceFront(const PackedKeys& from);
  void insert(size_t at, const QVariant& key);
  void erase(size_t at);
  void set(size_t at, const QVariant& key);
  // A text key as a QString, an integer one as qint64; null for none.
  QVariant at(size_t i) const;
  QVariant operator[](size_t i) const { return at(i); }

 private:
  // Per key: an integer's value or a text's offset into m_text, and the
  // text's length or one of the markers below.
  static constexpr quint32 kNull = 0xFFFFFFFFu;
  static constexpr quint32 kInteger = 0xFFFFFFFEu;
  void pack(const QVariant& key, qint64* value, quint32* length);

  std::vector<qint64> m_value;
  std::vector<quint32> m_length;
  std::vector<char16_t> m_text;
};

}  // namespace vm
