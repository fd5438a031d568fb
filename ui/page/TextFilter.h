#pragma once
// The base of components that rewrite a text before the page operations set it into the texts of the same
// object: the page runs every filter of the child in component order, each on the previous one's output. The
// filters themselves are widgets; the page knows only this base. Main thread only.

#include <string>

#include "engine/core/Component.h"

namespace QV::NR {

class TextFilter : public engine::Component {
  public:
    virtual std::string Filter(const std::string& input) = 0;
};

}  // namespace QV::NR
