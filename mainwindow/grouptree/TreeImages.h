#pragma once
// The images of the group tree (ImageListTree), drawn in code: 0 all
// records, 1 group, 2 the focused node, 6 public records, 12 owner,
// 14 the owners heading.

#include <QIcon>

namespace vm {

QIcon GroupTreeImage(int imageIndex);

}  // namespace vm
