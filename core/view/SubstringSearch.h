#pragma once
// Many short patterns sought in one long text in a single pass over it
// (Aho–Corasick): the duplicate check's phone pieces against every stored
// telephone number at once, and the import run's pieces of many rows
// against each stored customer's numbers.
//
// A node costs a few integers (no table or list of its own): an import of
// a hundred thousand rows holds about a million of them.

#include <QList>
#include <QString>

#include <vector>

namespace vm {

class SubstringSearch {
 public:
  // Adds a pattern and returns its number; an empty pattern never matches.
  int add(const QString& pattern);
  // The patterns added.
  int size() const { return m_patterns; }
  // Marks, for each pattern, whether it occurs anywhere inside `text`
  // (case-sensitive); the result is indexed by pattern number.
  std::vector<bool> findIn(const QString& text);
  // Appends to *found the number of each pattern occurring inside `text`
  // (case-sensitive; a pattern found twice is given twice). For many
  // short texts: nothing is allocated per pattern or node.
  void findAllIn(QStringView text, std::vector<int>* found);

 private:
  struct Node {
    int firstChild = -1;
    int sibling = -1;  // the next child of the same parent
    int fail = 0;      // the longest proper suffix of the node's path that is a path too
    int out = -1;      // the nearest node along the fail chain where a pattern ends
    int end = -1;      // a pattern ending here (the others of the same text follow in m_sameText)
    char16_t c = 0;
  };
  void build();
  int child(int node, char16_t c) const;
  // The node the automaton moves to from `node` on `c`.
  int next(int node, char16_t c) const;
  std::vector<Node> m_nodes{Node()};
  int m_rootChild[128];  // the root's children by ASCII character, the others through its list
  std::vector<int> m_sameText;  // per pattern: the next one of the same text, -1 at the last
  int m_patterns = 0;
  bool m_built = false;
  bool m_rootTable = false;
};

}  // namespace vm
