// Text and list types of the cache store: framework strings hold bytes, the
// store's rows and records live in lists.
#pragma once

#include <string>
#include <vector>

namespace store {

using Text = std::string;
template <class T>
using List = std::vector<T>;

}  // namespace store
