#pragma once
// Many short patterns sought in one long text in a single pass over it
// (Aho–Corasick): the duplicate check's phone pieces against every stored
// telephone number at once.

#include <QList>
#include <QString>

#include <unordered_map>
#include <vector>

namespace vm {

class SubstringSearch {
 public:
  // Adds a pattern and returns its number; an empty pattern never matches.
  int add(const QString& pattern);
  // Marks, for each pattern, whether it occurs anywhere inside `text`
  // (case-sensitive); the result is indexed by pattern number.
  std::vector<bool> findIn(const QString& text);
  // Appends to *found the number of each pattern occurring inside `text`
  // (case-sensitive; a pattern found twice is given twice). For many
  // short texts: nothing is allocated per pattern.
  void findAllIn(const QString& text, std::vector<int>* found);

 private:
  struct Node {
    std::unordered_map<char16_t, int> next;
    int fail = 0;
    std::vector<int> ends;  // patterns ending here
  };
  void build();
  // The node the automaton moves to from `node` on `c`.
  int next(int node, char16_t c) const;
  std::vector<Node> m_nodes{Node()};
  int m_patterns = 0;
  bool m_built = false;
};

}  // namespace vm
