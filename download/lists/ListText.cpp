/*
 * Copies a text into a shared buffer that the view then points at.
 */
#include "download/lists/ListText.h"

#include <algorithm>

namespace QVFramework::Download {

ListText::ListText(std::string_view text) {
    if (text.empty()) return;
    std::shared_ptr<char[]> copy = std::make_shared<char[]>(text.size());  // one allocation
    std::copy(text.begin(), text.end(), copy.get());
    // Set before the move below, which empties copy.
    view_ = std::string_view(copy.get(), text.size());
    keeper_ = std::move(copy);
}

}  // namespace QVFramework::Download
