// What `--layer` names: an index (from 0), or a layer's exact name, found
// among the file's layer descriptions.
#pragma once

#include <cstdint>
#include <string>

namespace psdtool {

// The index `choice` names in `file`: a whole number is taken as the index
// itself (checked by the load, as ever); any other text must be the name of
// exactly one layer. Throws ToolError (status FLT_LAYER_NOT_FOUND) naming the
// candidates with their indices when no layer or several have that name, and
// the file's refusal when its layers cannot be described.
int32_t chooseLayer(const std::string &file, const std::string &choice);

}  // namespace psdtool
