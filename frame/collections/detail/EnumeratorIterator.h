#pragma once
// A single-pass iterator over a container's Enumerator (MoveNext / Current), for range-for and the standard
// algorithms. The enumerator's own checks (a modified list throws) run on each step.

#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

namespace QVFramework::detail {

template <typename Enumerator, typename T>
class EnumeratorIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    // The end.
    EnumeratorIterator() = default;
    explicit EnumeratorIterator(Enumerator enumerator) : enumerator_(std::move(enumerator)) { ++*this; }

    const T& operator*() const { return enumerator_->Current(); }
    EnumeratorIterator& operator++() {
        done_ = !enumerator_->MoveNext();
        return *this;
    }
    void operator++(int) { ++*this; }
    // Only the end compares meaningfully: a live iterator is never equal to it.
    bool operator==(const EnumeratorIterator& other) const { return done_ == other.done_; }

  private:
    std::optional<Enumerator> enumerator_;
    bool done_ = true;
};

}  // namespace QVFramework::detail
