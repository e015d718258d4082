// The keys of a large result, packed: integers, texts and nulls read back as
// they went in through every change, and after either way of clearing.
#include "platform/database/PackedKeys.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

using vm::PackedKeys;

namespace {

const QVariantList kKeys = {QVariant(qint64(7)), QStringLiteral("A1B2-客户"), QVariant(), QStringLiteral(""),
                            QVariant(qint64(-3)), QStringLiteral("O'Neil")};

void expectKeys(const PackedKeys& keys, const QVariantList& expected) {
  ASSERT_EQ(keys.size(), static_cast<size_t>(expected.size()));
  for (int i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys.at(i).isNull(), expected[i].isNull());
    if (!expected[i].isNull()) EXPECT_EQ(keys.at(i), expected[i]);
  }
}

TEST(PackedKeys, KeysReadBackThroughChangesAndClears) {
  for (const bool keepRoom : {false, true}) {
    SCOPED_TRACE(keepRoom ? "cleared keeping room" : "cleared");
    PackedKeys keys;
    keys.reserve(1000);
    for (const QVariant& k : kKeys) keys.push_back(k);
    expectKeys(keys, kKeys);

    QVariantList changed = kKeys;
    keys.insert(1, QStringLiteral("新"));
    changed.insert(1, QStringLiteral("新"));
    keys.erase(3);
    changed.removeAt(3);
    keys.set(0, QStringLiteral("longer than before"));
    changed[0] = QStringLiteral("longer than before");
    expectKeys(keys, changed);

    if (keepRoom)
      keys.clearKeepingRoom();
    else
      keys.clear();
    EXPECT_TRUE(keys.empty());
    // Texts written after the clear are not read from the old buffer.
    const QVariantList again = {QStringLiteral("Z"), QVariant(qint64(1)), QStringLiteral("第二个")};
    for (const QVariant& k : again) keys.push_back(k);
    expectKeys(keys, again);
  }
}

}  // namespace

namespace {

// A front copied into keys that already hold texts of their own: the
// copied texts must not be read at their old offsets.
TEST(PackedKeys, AFrontCopiedOverNullsReadsBackAsItWas) {
  PackedKeys front;
  for (const QVariant& k : kKeys) front.push_back(k);
  front.set(1, QStringLiteral("replaced, its old text left behind"));
  QVariantList expected = kKeys;
  expected[1] = QStringLiteral("replaced, its old text left behind");

  PackedKeys keys;
  keys.push_back(QStringLiteral("already here"));
  keys.appendNulls(kKeys.size() + 2);
  keys.replaceFront(front);
  keys.push_back(QStringLiteral("末尾"));
  expected << QVariant() << QVariant() << QVariant() << QStringLiteral("末尾");
  expectKeys(keys, expected);
}

}  // namespace
