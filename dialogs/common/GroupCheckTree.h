#pragma once
// The wizards' group check tree: a root without a check box and every group
// below its parent, in the order read.

#include "core/import/ImportGroups.h"

#include <functional>

class QWidget;

namespace vm {

class Database;
class CheckTreeView;
struct Session;

// A headerless tree "CheckTree" whose checks neither spread to parents or
// children nor exclude each other, the root's included.
CheckTreeView* MakeFreeCheckTree(QWidget* parent);

// Groups whose parent is missing (or part of a cycle) are not reached.
void FillGroupCheckTree(CheckTreeView* tree, const QString& rootCaption, const QList<GroupChoice>& groups);

// Reads the groups the user sees and fills the tree with them; a failed
// read leaves the root alone and hands its message to `failed`.
void ReadGroupCheckTree(Database& conn, const Session& session, CheckTreeView* tree, const QString& rootCaption,
                        const std::function<void(const QString&)>& failed);

}  // namespace vm
