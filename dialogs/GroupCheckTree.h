#pragma once
// The wizards' group check tree: a root without a check box and every group
// below its parent, in the order read.

#include "core/ImportGroups.h"

namespace vm {

class TmbCheckTreeView;

// Groups whose parent is missing (or part of a cycle) are not reached.
void FillGroupCheckTree(TmbCheckTreeView* tree, const QString& rootCaption, const QList<GroupChoice>& groups);

}  // namespace vm
