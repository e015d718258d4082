#include "core/SubstringSearch.h"

#include <queue>

namespace vm {

int SubstringSearch::add(const QString& pattern) {
  const int id = m_patterns++;
  if (pattern.isEmpty()) return id;
  m_built = false;
  int node = 0;
  for (QChar c : pattern) {
    const auto it = m_nodes[node].next.find(c.unicode());
    if (it != m_nodes[node].next.end()) {
      node = it->second;
    } else {
      m_nodes.push_back(Node());
      const int created = static_cast<int>(m_nodes.size()) - 1;
      m_nodes[node].next.emplace(c.unicode(), created);
      node = created;
    }
  }
  m_nodes[node].ends.push_back(id);
  return id;
}

void SubstringSearch::build() {
  // Breadth first: each node's fail link is the longest proper suffix of
  // its path that is also a path from the root.
  std::queue<int> queue;
  for (const auto& [c, child] : m_nodes[0].next) {
    m_nodes[child].fail = 0;
    queue.push(child);
  }
  while (!queue.empty()) {
    const int node = queue.front();
    queue.pop();
    for (const auto& [c, child] : m_nodes[node].next) {
      int f = m_nodes[node].fail;
      while (f != 0 && !m_nodes[f].next.count(c)) f = m_nodes[f].fail;
      const auto it = m_nodes[f].next.find(c);
      m_nodes[child].fail = it != m_nodes[f].next.end() && it->second != child ? it->second : 0;
      queue.push(child);
    }
  }
  m_built = true;
}

int SubstringSearch::next(int node, char16_t c) const {
  for (;;) {
    const auto it = m_nodes[node].next.find(c);
    if (it != m_nodes[node].next.end()) return it->second;
    if (node == 0) return 0;
    node = m_nodes[node].fail;
  }
}

std::vector<bool> SubstringSearch::findIn(const QString& text) {
  if (!m_built) build();
  std::vector<bool> found(static_cast<size_t>(m_patterns), false);
  std::vector<bool> visited(m_nodes.size(), false);
  int node = 0;
  for (QChar ch : text) {
    node = next(node, ch.unicode());
    // Report the patterns ending here and along the fail chain, each chain
    // node once: later visits find nothing new.
    for (int n = node; n != 0 && !visited[n]; n = m_nodes[n].fail) {
      visited[n] = true;
      for (int id : m_nodes[n].ends) found[id] = true;
    }
  }
  return found;
}

void SubstringSearch::findAllIn(const QString& text, std::vector<int>* found) {
  if (!m_built) build();
  int node = 0;
  for (QChar ch : text) {
    node = next(node, ch.unicode());
    for (int n = node; n != 0; n = m_nodes[n].fail) found->insert(found->end(), m_nodes[n].ends.begin(), m_nodes[n].ends.end());
  }
}

}  // namespace vm
