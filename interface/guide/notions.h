// The notions of the concepts view: each idea the laboratory shows at work, told in three
// layers (the intuition, the explanation, the formulas), with the view where it can be seen.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace kelvora {

// A button that opens the view where the notion is at work.
struct NotionLink {
  QString view;   // a view id: "inspection", "architecture"...
  QString label;  // the button reads "{label} →"
};

struct Notion {
  QString id;
  QString title;
  QString simple;               // the intuition, one or two plain sentences
  QString detail;               // the explanation
  std::optional<QString> math;  // the formulas, one line with their runs of spaces kept
  std::optional<NotionLink> see;
};

// The thirteen notions, in display order.
const std::vector<Notion>& notionCatalogue();

// Whether a notion passes the search: the query trimmed and lower-cased is found as a plain
// substring of its title, intuition and explanation joined by spaces and lower-cased (no
// accent folding; the formulas are not searched). An empty query lets every notion pass.
bool notionMatches(const Notion& notion, const QString& query);

}  // namespace kelvora
