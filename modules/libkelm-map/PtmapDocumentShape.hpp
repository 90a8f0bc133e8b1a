#pragma once

#include <string>

#include "libkelm-map/PtmapParseError.hpp"

namespace libkelm::map::detail {

/// The error for a fault in the text of a map file: "ptmap parse error: " followed by `what`.
PtmapParseError parseError(const std::string& what);

/// Refuses, as parse errors, the faults that the node tree yaml-cpp loads no longer shows: text after
/// the first document, a key in block style written without its colon (the tree holds it as a key with
/// a null value), and a key the reader reads given twice in one mapping (the tree keeps both, and a
/// lookup finds only the first). Each message says where the fault begins. Expects text that yaml-cpp
/// has already loaded, so its first document is free of syntax errors.
void checkDocumentShape(const std::string& text);

}  // namespace libkelm::map::detail
