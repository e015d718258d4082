/*
 * Finds many patterns in a text in one pass. add grows a trie of patterns and marks the index
 * stale. The first search after that runs build, which fills the root's ASCII table and sets the
 * fail and out links breadth first. findIn and findAllIn then step through the text with next, and
 * at each position follow the out links to every pattern that ends there. Patterns with the same
 * text share one end node and are chained through m_sameText.
 */
#include "core/view/SubstringSearch.h"

#include <algorithm>
#include <queue>

namespace vm {

int SubstringSearch::child(int node, char16_t c) const {
  // The root table is trusted only while m_rootTable holds; add clears it, because a root child it
  // creates would be missing from the table.
  if (node == 0 && m_rootTable && c < 128) return m_rootChild[c];
  for (int n = m_nodes[size_t(node)].firstChild; n >= 0; n = m_nodes[size_t(n)].sibling)
    if (m_nodes[size_t(n)].c == c) return n;
  return -1;
}

int SubstringSearch::add(const QString& pattern) {
  const int id = m_patterns++;
  // Every pattern number gets a slot, so result vectors indexed by number cover it, but an empty
  // pattern gets no node and so never matches.
  m_sameText.push_back(-1);
  if (pattern.isEmpty()) return id;
  m_built = false;
  m_rootTable = false;
  int node = 0;
  for (QChar ch : pattern) {
    const char16_t c = ch.unicode();
    int next = child(node, c);
    if (next < 0) {
      next = static_cast<int>(m_nodes.size());
      Node created;
      created.c = c;
      created.sibling = m_nodes[size_t(node)].firstChild;
      m_nodes.push_back(created);
      m_nodes[size_t(node)].firstChild = next;
    }
    node = next;
  }
  m_sameText[size_t(id)] = m_nodes[size_t(node)].end;
  m_nodes[size_t(node)].end = id;
  return id;
}

void SubstringSearch::build() {
  std::fill(std::begin(m_rootChild), std::end(m_rootChild), -1);
  for (int n = m_nodes[0].firstChild; n >= 0; n = m_nodes[size_t(n)].sibling)
    if (m_nodes[size_t(n)].c < 128) m_rootChild[m_nodes[size_t(n)].c] = n;
  m_rootTable = true;
  // Breadth first: a node's fail link is the longest proper suffix of its
  // path that is also a path from the root, found from its parent's.
  std::queue<int> queue;
  for (int n = m_nodes[0].firstChild; n >= 0; n = m_nodes[size_t(n)].sibling) {
    m_nodes[size_t(n)].fail = 0;
    m_nodes[size_t(n)].out = -1;
    queue.push(n);
  }
  while (!queue.empty()) {
    const int node = queue.front();
    queue.pop();
    for (int ch = m_nodes[size_t(node)].firstChild; ch >= 0; ch = m_nodes[size_t(ch)].sibling) {
      const char16_t c = m_nodes[size_t(ch)].c;
      int f = m_nodes[size_t(node)].fail;
      int to = child(f, c);
      while (to < 0 && f != 0) {
        f = m_nodes[size_t(f)].fail;
        to = child(f, c);
      }
      Node& n = m_nodes[size_t(ch)];
      n.fail = to >= 0 && to != ch ? to : 0;
      const Node& fail = m_nodes[size_t(n.fail)];
      // Because the walk is breadth first, the fail node is shallower and already has its out set.
      // So out is that node itself when a pattern ends there, and otherwise the node's inherited
      // out, which gives each node a chain of pattern-ending nodes.
      n.out = n.fail != 0 && fail.end >= 0 ? n.fail : fail.out;
      queue.push(ch);
    }
  }
  m_built = true;
}

int SubstringSearch::next(int node, char16_t c) const {
  for (;;) {
    const int to = child(node, c);
    if (to >= 0) return to;
    // At the root, a character with no child keeps the automaton at the root, so the loop ends
    // there.
    if (node == 0) return 0;
    node = m_nodes[size_t(node)].fail;
  }
}

std::vector<bool> SubstringSearch::findIn(const QString& text) {
  if (!m_built) build();
  std::vector<bool> found(static_cast<size_t>(m_patterns), false);
  std::vector<bool> visited(m_nodes.size(), false);
  int node = 0;
  for (QChar ch : text) {
    node = next(node, ch.unicode());
    // The patterns ending here and along the fail chain, each node once:
    // later visits find nothing new.
    for (int n = m_nodes[size_t(node)].end >= 0 ? node : m_nodes[size_t(node)].out; n > 0 && !visited[size_t(n)];
         n = m_nodes[size_t(n)].out) {
      visited[size_t(n)] = true;
      for (int id = m_nodes[size_t(n)].end; id >= 0; id = m_sameText[size_t(id)]) found[size_t(id)] = true;
    }
  }
  return found;
}

void SubstringSearch::findAllIn(QStringView text, std::vector<int>* found) {
  if (!m_built) build();
  int node = 0;
  for (QChar ch : text) {
    node = next(node, ch.unicode());
    // There are no visited marks here, unlike findIn, so a pattern is appended once per
    // occurrence: "11" in the text "111" ends at the second and the third character and is given
    // twice.
    for (int n = m_nodes[size_t(node)].end >= 0 ? node : m_nodes[size_t(node)].out; n > 0; n = m_nodes[size_t(n)].out)
      for (int id = m_nodes[size_t(n)].end; id >= 0; id = m_sameText[size_t(id)]) found->push_back(id);
  }
}

}  // namespace vm
