#pragma once

#include <string>

#include <yaml-cpp/yaml.h>

#include "libkelm-map/PtmapEscapes.hpp"

namespace libkelm::map::detail {

/// A map file's document as yaml-cpp loaded it, and the text it loaded it from, which knows where each
/// of its positions stands in the file.
struct LoadedDocument {
    YAML::Node root;
    PairsRewritten text;
};

/// Loads the first document of a map file's bytes, in any encoding the reader takes. Every fault of the
/// text is refused here as a parse error, the first in the file first: one in its encoding, a control
/// character, a syntax error of yaml-cpp (a file that ends inside a quoted text as one cut off where its
/// last character stands), an escape of a UTF-16 half that is no pair's, then what yaml-cpp's node tree
/// hides (see checkDocumentShape), then text after the document.
LoadedDocument loadDocument(const std::string& fileBytes);

}  // namespace libkelm::map::detail
