// What the cache-query handlers share: the query record of one call, the
// mapping of the store's statuses (a statement ended by a cancel is 5), the
// Search worker's cancel byte and the start of a CSV answer's data rows.
#pragma once

#include "store/cache_query.h"
#include "store/cache_status.h"

#include <cstdint>

namespace mailapi {

// A zeroed CacheQuery (34,752 bytes) from the C-style allocator, freed with
// the scope.
class QueryRecord {
  public:
    QueryRecord();
    ~QueryRecord();
    QueryRecord(const QueryRecord&) = delete;
    QueryRecord& operator=(const QueryRecord&) = delete;
    [[nodiscard]] bool Allocated() const { return query_ != nullptr; }
    [[nodiscard]] store::CacheQuery* Get() { return query_; }

  private:
    store::CacheQuery* query_;
};

// CACHE_ERROR_CANCELLED -> 5 (the Search worker's cancel byte is cleared);
// otherwise as MapCacheStatus: 1 -> 0, 0x2002 -> -48, 64 -> -47, -1 -> -30,
// anything else -1.
[[nodiscard]] int32_t MapQueryStatus(store::CacheStatus status);

// Clears the Search worker's cancel byte and tells whether it was set.
[[nodiscard]] bool TakeSearchCancel();

// The data rows of a CSV answer: behind its second line feed; null when
// there is none.
[[nodiscard]] const char* DataRows(const char* answer);

}  // namespace mailapi
