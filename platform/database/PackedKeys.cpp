/*
 * Stores each key as two parallel entries, a 64-bit value and a 32-bit length, and copies every
 * text key into one shared UTF-16 buffer. pack turns a QVariant into such a pair, push_back,
 * insert and set put the pair in place, and at builds the QVariant back from it. The lengths kNull
 * and kInteger mark keys with no text, and their value holds zero or the integer itself. A text
 * key's value is its offset into m_text, which only ever grows by appending until clear or
 * clearKeepingRoom empties it.
 */
#include "platform/database/PackedKeys.h"

#include <QString>

namespace vm {

// Swapping with empty vectors gives the capacity back, which clear() on a vector would keep.
void PackedKeys::clear() {
  std::vector<qint64>().swap(m_value);
  std::vector<quint32>().swap(m_length);
  std::vector<char16_t>().swap(m_text);
}

void PackedKeys::clearKeepingRoom() {
  m_value.clear();
  m_length.clear();
  m_text.clear();
}

void PackedKeys::swap(PackedKeys& other) noexcept {
  m_value.swap(other.m_value);
  m_length.swap(other.m_length);
  m_text.swap(other.m_text);
}

// Texts are appended to the buffer; a key replaced or erased leaves its old
// text behind, which single-record edits keep small.
void PackedKeys::pack(const QVariant& key, qint64* value, quint32* length) {
  // Null and invalid keys both become kNull, so at() returns a default, invalid QVariant for
  // either.
  if (key.isNull() || !key.isValid()) {
    *value = 0;
    *length = kNull;
    return;
  }
  // Only the four integer types are kept as numbers; any other type, a double or a bool among
  // them, is stored as its toString() text and comes back from at() as a QString.
  switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      *value = key.toLongLong();
      *length = kInteger;
      return;
    default:
      break;
  }
  // The offset is the buffer's size before the append: with 12 units stored, a 5-unit text gets
  // value 12 and length 5, and the buffer grows to 17.
  const QString text = key.toString();
  *value = static_cast<qint64>(m_text.size());
  *length = static_cast<quint32>(text.size());
  m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
}

void PackedKeys::reserve(size_t n) {
  if (n <= m_length.capacity()) return;
  // The average text per key plus one: 30 units over 10 keys gives 4, so n = 1000 reserves 4000
  // units; with no keys yet no text room is made.
  const size_t textPerKey = m_length.empty() ? 0 : m_text.size() / m_length.size() + 1;
  m_value.reserve(n);
  m_length.reserve(n);
  m_text.reserve(textPerKey * n);
}

void PackedKeys::push_back(const QVariant& key) {
  qint64 value;
  quint32 length;
  pack(key, &value, &length);
  m_value.push_back(value);
  m_length.push_back(length);
}

// Writes the markers directly rather than packing a QVariant per key.
void PackedKeys::appendNulls(size_t n) {
  m_value.resize(m_value.size() + n, 0);
  m_length.resize(m_length.size() + n, kNull);
}

void PackedKeys::replaceFront(const PackedKeys& from) {
  // from's offsets point into its own buffer; after its texts are appended here, adding base (this
  // buffer's old size) moves them, e.g. base 100 turns offset 7 into 107. Keys past from.size()
  // keep theirs.
  const auto base = static_cast<qint64>(m_text.size());
  m_text.insert(m_text.end(), from.m_text.begin(), from.m_text.end());
  for (size_t i = 0, n = from.m_length.size(); i < n; ++i) {
    const quint32 length = from.m_length[i];
    m_length[i] = length;
    m_value[i] = length == kNull || length == kInteger ? from.m_value[i] : from.m_value[i] + base;
  }
}

void PackedKeys::insert(size_t at, const QVariant& key) {
  qint64 value;
  quint32 length;
  pack(key, &value, &length);
  m_value.insert(m_value.begin() + static_cast<std::ptrdiff_t>(at), value);
  m_length.insert(m_length.begin() + static_cast<std::ptrdiff_t>(at), length);
}

void PackedKeys::erase(size_t at) {
  m_value.erase(m_value.begin() + static_cast<std::ptrdiff_t>(at));
  m_length.erase(m_length.begin() + static_cast<std::ptrdiff_t>(at));
}

void PackedKeys::set(size_t at, const QVariant& key) { pack(key, &m_value[at], &m_length[at]); }

QVariant PackedKeys::at(size_t i) const {
  const quint32 length = m_length[i];
  if (length == kNull) return {};
  if (length == kInteger) return QVariant(m_value[i]);
  // The offset and length select the key's UTF-16 units, read as QChars of the same 16-bit size.
  return QVariant(QString(reinterpret_cast<const QChar*>(m_text.data() + m_value[i]), static_cast<qsizetype>(length)));
}

}  // namespace vm
