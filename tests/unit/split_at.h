#pragma once
// For the stream rewriters that carry a state from one call to the next: the result of the
// input in two calls, cut at a given place.
#include <string>

template <typename State, typename Fn>
std::string SplitAt(const std::string& in, size_t cut, Fn fn) {
    State s;
    std::string first = fn(in.substr(0, cut), s);
    return first + fn(in.substr(cut), s);
}
