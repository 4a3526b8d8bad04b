/*
 * Holds the query record of one call, turns store statuses into results and finds the data rows of
 * a CSV answer. Reporting a cancelled statement also clears the Search worker's cancel byte, so
 * the same cancel is not taken again afterwards.
 */
#include "mailapi/cache_query_support.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/mail_api.h"
#include "mailapi/search_context.h"

#include "platform/oru/oru.h"

#include <cstring>

namespace mailapi {

QueryRecord::QueryRecord()
    : query_(static_cast<store::CacheQuery*>(Oru_memalign(64, sizeof(store::CacheQuery)))) {
    if (query_ != nullptr) {
        std::memset(query_, 0, sizeof *query_);
    }
}

QueryRecord::~QueryRecord() {
    Oru_free(query_);
}

int32_t MapQueryStatus(store::CacheStatus status) {
    if (status == store::CACHE_ERROR_CANCELLED) {
        ClearCancelByte(kWorkerSearch);
        return MAILAPI_RESULT_CANCELLED;
    }
    return MapCacheStatus(status);
}

bool TakeSearchCancel() {
    return TakeCancelByte(kWorkerSearch);
}

const char* DataRows(const char* answer) {
    if (answer == nullptr) {
        return nullptr;
    }
    const char* first = std::strchr(answer, '\n');
    const char* second = first == nullptr ? nullptr : std::strchr(first + 1, '\n');
    // For "a\nb\nrow" the second line feed is at index 3, so the result points at index 4, "row".
    // Fewer than two line feeds, or nothing behind the second, gives null.
    return second == nullptr || second[1] == 0 ? nullptr : second + 1;
}

}  // namespace mailapi
