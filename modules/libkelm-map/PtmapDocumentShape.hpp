#pragma once

#include <string>

#include "libkelm-map/PtmapEscapes.hpp"

namespace libkelm::map::detail {

/// Refuses, as parse errors, the faults that the node tree yaml-cpp loads no longer shows: text after
/// the first document, a key in block style written without its colon (the tree holds it as a key with
/// a null value), and a key the reader reads given twice in one mapping, written there or reached through
/// an alias (the tree keeps both, and a lookup finds only the first). Each message says where the fault
/// begins in the text as written. Expects the text that yaml-cpp has already loaded, `text` with a byte
/// order mark before it, so its first document is free of syntax errors.
void checkDocumentShape(const std::string& yamlText, const PairsRewritten& text);

}  // namespace libkelm::map::detail
