// A title document fed to the platform's XML parser in fuzzer-chosen chunks,
// with the look-up's element table and call-back: no crash, and every text
// field of the record stays terminated within its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hx_lookup_client.h"
#include "platform/hx/hx.h"
#include "platform/testing/hx_seam.h"

namespace {

// The context and the transaction below are created once at start-up and shared by all runs; only
// the request is obtained anew for each input.
int32_t g_context = -1;
// The string is never freed, so the exit handler can still read it.
std::string* g_root = nullptr;

// The fuzzer's own root goes when it ends.
void RemoveRoot() {
    // The innermost entry goes first, because a directory can only be removed once it is empty.
    if (g_root != nullptr) {
        (void)std::remove((*g_root + "/hx/directory").c_str());
        (void)std::remove((*g_root + "/hx").c_str());
        (void)std::remove(g_root->c_str());
    }
}
int32_t g_transaction = -1;

template <size_t N>
void CheckTerminated(const char (&field)[N]) {
    if (std::memchr(field, '\0', N) == nullptr) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qelfuzz.XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) {
        return 0;
    }
    // The root is set before the first platform call, and the final 1 replaces a value inherited
    // from the environment.
    setenv("QEL_ROOT", root, 1);
    g_root = new std::string(root);
    std::atexit(&RemoveRoot);
    qeltest::WriteHxDirectory("self\tFuzz\nuser\tFuzz\t1\n");
    HxId own;
    if (HxManager_GetHxId(&own) != 0) {
        std::abort();
    }
    g_context = HxUtility_CreateTitleContext(nullptr, &own, 0, 0);
    HxTitleContextObject* object = nullptr;
    if (HxUtility_GetTitleContextObject(g_context, &object) != 0) {
        std::abort();
    }
    // The title context object is released only after the transaction has been created from it.
    g_transaction = HxUtility_CreateTransaction(object, 0, &own, 0);
    (void)HxUtility_ReleaseTitleContextObject(object);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes: the chunk size and the language.
    const size_t piece = 1 + data[0] % 64;
    const uint32_t language = data[1] % 4;
    data += 2;
    size -= 2;
    HxRequest* request = nullptr;
    if (HxUtility_GetRequest(g_transaction, &request) != 0) {
        std::abort();
    }
    core::TitleInfo info;
    // Starting from zeros, a field the document never mentions passes the final checks, so a
    // missing terminator must come from the parsing.
    std::memset(&info, 0, sizeof(info));
    // The context points at the record and the parser is given the context, so both stay in scope
    // until the request has been released.
    core::TitleInfoParseContext context{};
    context.titleId = "FUZZ00000_00";
    context.record = &info;
    context.language = language;
    int32_t count = 0;
    const HxXmlElement* table = core::HxLookupClient::TitleInfoElements(&count);
    if (HxUtility_InitXmlParser(request, table, count, &core::HxLookupClient::OnTitleInfoElement,
                                &context) != 0) {
        std::abort();
    }
    // The last chunk is whatever remains: 10 bytes in chunks of 4 arrive as 4, 4 and 2.
    for (size_t at = 0; at < size; at += piece) {
        const uint32_t n = static_cast<uint32_t>(std::min(piece, size - at));
        // A parse error only stops the feeding; the request is still ended and released, and the
        // partly filled record is checked as well.
        if (HxUtility_ParseXmlData(request, data + at, n) < 0) {
            break;
        }
    }
    (void)HxUtility_EndHttpRequest(request);
    (void)HxUtility_ReleaseRequest(request);
    CheckTerminated(info.id);
    CheckTerminated(info.name);
    CheckTerminated(info.shortName);
    CheckTerminated(info.icon);
    CheckTerminated(info.localizedName);
    CheckTerminated(info.localizedShortName);
    return 0;
}
