// Fuzzes get-new's events from a fetched 0x8A/0x8B answer of any bytes and
// length: at most 200 events, only for entries fetched whole, numbered from
// 1, each carrying a UID text of at most ten digits.
#include "mailapi/event_delivery.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint32_t g_events = 0;
size_t g_fetched = 0;

void Check(const mailapi::MailApiEvent* event) {
    ++g_events;
    const size_t whole = g_fetched < 8 ? 0 : (g_fetched - 8) / 8;
    if (event->data0 != static_cast<int32_t>(g_events) || g_events > 200 || g_events > whole ||
        event->payloadLength < 1 || event->payloadLength > 10) {
        std::abort();
    }
    const auto* text = reinterpret_cast<const char*>(event->payload);
    for (uint32_t k = 0; k < event->payloadLength; ++k) {
        if (text[k] < '0' || text[k] > '9') {
            std::abort();
        }
    }
    if (text[event->payloadLength] != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        mailapi::RegisterCallback(&Check);
        return mailapi::CreateCallbackMutex() == 0;
    }();
    if (!ready || size > 4096) {
        return 0;
    }
    static mailapi::MailApiRequest request(mailapi::MAILAPI_OP_GET_NEW_MESSAGES_BY_UID);
    std::vector<uint8_t> answer(data, data + size);
    g_events = 0;
    g_fetched = size;
    (void)mailapi::DeliverNewEntries(request, answer.empty() ? nullptr : answer.data(),
                                     static_cast<uint32_t>(answer.size()));
    return 0;
}
