// QelHxUtility's HTTP requests on the platform's HTTP transfer, and its XML
// parser on expat, both kept in a request record's state.
#include <expat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hx/hx.h"
#include "platform/hx/hx_request_state.h"
#include "platform/hx/hx_state.h"

namespace {

using qelplatform::HttpStatus;
using qelplatform::HttpTransfer;

std::mutex g_timeoutsLock;
qelplatform::HttpTimeouts g_timeouts{5000, 10000, 30000};

// Body bytes a request may read at most.
constexpr uint64_t kRequestBodyLimit = 8 * 1024 * 1024;

struct OpenElement {
    int32_t level;
    int32_t index;
    std::string name;
    std::string text;
};

// One parse in progress, handed to the expat handlers as user data. The table, its names and the
// context are kept as plain pointers, so they must outlive the parse, and the callback must not
// end the request or set up a new parser, since that frees this state under expat.
struct XmlState {
    XML_Parser parser = nullptr;
    const HxXmlElement* table = nullptr;
    int32_t count = 0;
    HxXmlCallback callback = nullptr;
    void* context = nullptr;
    // The chain of open elements from the root; its size is the level of the next element to
    // start.
    std::vector<OpenElement> open;
    // Depth of unknown elements being skipped (0: none).
    int32_t skipDepth = 0;
    int32_t failure = 0;
    bool doctype = false;
};

}  // namespace

struct HxRequestState {
    // Guards `transfer`, which Abort reaches from another thread.
    std::mutex lock;
    // Owned and replaced only through SetTransfer. The request's own calls read it without the
    // lock, so they must not overlap on one request; an abort from another thread only reads it,
    // under the lock.
    HttpTransfer* transfer = nullptr;
    std::string connectionUrl;
    std::string target;
    bool post = false;
    XmlState* xml = nullptr;
};

namespace {

// Takes ownership of the new transfer, or null to drop the current one. An abort holds the lock
// while it uses the pointer, so after the swap it can no longer reach the old transfer; deleting
// that outside the lock keeps an abort from waiting on the destructor.
void SetTransfer(HxRequestState* s, HttpTransfer* transfer) {
    HttpTransfer* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        old = s->transfer;
        s->transfer = transfer;
    }
    delete old;
}

void FreeXml(HxRequestState* s) {
    if (s->xml != nullptr) {
        if (s->xml->parser != nullptr) {
            XML_ParserFree(s->xml->parser);
        }
        delete s->xml;
        s->xml = nullptr;
    }
}

// Table lookup: the entry of that name at that level and its index among the
// entries of the level; -1 when none.
int32_t IndexOf(const XmlState* x, const char* name, int32_t level) {
    // With entries a at level 0 and b, c at level 1, c gives index 1, not its table position 2.
    // The parent is not compared: a name matches under any open element one level up.
    int32_t index = 0;
    for (int32_t i = 0; i < x->count; ++i) {
        if (x->table[i].level != level) {
            continue;
        }
        if (x->table[i].name != nullptr && std::strcmp(x->table[i].name, name) == 0) {
            return index;
        }
        ++index;
    }
    return -1;
}

// Expat may still run a few handlers after a stop, so a later error must not replace the first.
// XML_FALSE makes the stop final.
void Fail(XmlState* x, int32_t code) {
    if (x->failure == 0) {
        x->failure = code;
    }
    XML_StopParser(x->parser, XML_FALSE);
}

// False means the parse was stopped and the handler must send nothing more. Zero and positive
// returns of the callback go on.
bool Emit(XmlState* x, int32_t event, const OpenElement& e, const char* name, const char* value) {
    const int32_t rc = x->callback(x->context, event, e.level, e.index, name, value);
    if (rc < 0) {
        Fail(x, rc);
        return false;
    }
    return true;
}

void OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* x = static_cast<XmlState*>(user);
    // Inside an unknown element only the depth is counted. If unknown x holds y, their starts
    // raise the count to 1 and 2, their ends bring it back to 0, and x's next sibling is looked up
    // again at the same level.
    if (x->skipDepth > 0) {
        ++x->skipDepth;
        return;
    }
    const int32_t level = static_cast<int32_t>(x->open.size());
    const int32_t index = IndexOf(x, name, level);
    if (index < 0) {
        x->skipDepth = 1;
        return;
    }
    x->open.push_back(OpenElement{level, index, name, std::string()});
    const OpenElement& e = x->open.back();
    if (!Emit(x, kHxXmlStart, e, name, nullptr)) {
        return;
    }
    for (int32_t i = 0; attributes[i] != nullptr; i += 2) {
        if (!Emit(x, kHxXmlAttribute, x->open.back(), attributes[i], attributes[i + 1])) {
            return;
        }
    }
}

void OnEnd(void* user, const XML_Char* name) {
    auto* x = static_cast<XmlState*>(user);
    if (x->skipDepth > 0) {
        --x->skipDepth;
        return;
    }
    if (x->open.empty()) {
        return;
    }
    OpenElement e = std::move(x->open.back());
    x->open.pop_back();
    if (!e.text.empty() && !Emit(x, kHxXmlText, e, name, e.text.c_str())) {
        return;
    }
    Emit(x, kHxXmlEnd, e, name, nullptr);
}

// Expat may deliver one text in several pieces without a terminator, so they are gathered here and
// sent by OnEnd. Text around a child joins up: x, a child, then y gives xy. Blanks and line breaks
// between children count as text too.
void OnText(void* user, const XML_Char* text, int length) {
    auto* x = static_cast<XmlState*>(user);
    if (x->skipDepth > 0 || x->open.empty() || length <= 0) {
        return;
    }
    std::string& gathered = x->open.back().text;
    // With 4000 bytes gathered and 200 arriving, room is 96 and the other 104 are dropped.
    const size_t room = kHxXmlTextMax - std::min<size_t>(gathered.size(), kHxXmlTextMax);
    gathered.append(text, std::min<size_t>(room, static_cast<size_t>(length)));
}

// A document type declaration could declare entities; the platform takes
// none.
void OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* x = static_cast<XmlState*>(user);
    x->doctype = true;
    Fail(x, kHxXmlErrorDoctype);
}

HxRequestState* StateOf(HxRequest* request) {
    return request == nullptr ? nullptr : request->state;
}

}  // namespace

namespace qelplatform {

HxRequestState* NewHxRequestState() { return new (std::nothrow) HxRequestState; }

void DeleteHxRequestState(HxRequestState* state) {
    if (state == nullptr) {
        return;
    }
    SetTransfer(state, nullptr);
    FreeXml(state);
    delete state;
}

// Holding the lock through Abort keeps SetTransfer from deleting the transfer meanwhile. With no
// transfer set this does nothing, so the request's aborted flag has to be set before the call: the
// code that puts a transfer in place later then sees the flag.
void AbortHxRequestState(HxRequestState* state) {
    if (state == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(state->lock);
    if (state->transfer != nullptr) {
        state->transfer->Abort();
    }
}

HttpTimeouts HxHttpTimeouts() {
    std::lock_guard<std::mutex> hold(g_timeoutsLock);
    return g_timeouts;
}

int32_t ToHxStatus(HttpStatus status) {
    switch (status) {
        case HttpStatus::Ok:
            return 0;
        case HttpStatus::BadUrl:
            return kHxHttpErrorBadUrl;
        case HttpStatus::Connect:
            return kHxHttpErrorConnect;
        case HttpStatus::Timeout:
            return kHxHttpErrorTimeout;
        case HttpStatus::Status:
            return kHxHttpErrorStatus;
        case HttpStatus::TooLarge:
            return kHxHttpErrorTooLarge;
        case HttpStatus::Aborted:
            return kHxErrorAborted;
        case HttpStatus::NoMemory:
            return kHxErrorNoMemory;
        case HttpStatus::State:
            return kHxHttpErrorState;
    }
    return kHxHttpErrorConnect;
}

// Fetches the whole body into buffer. outSize must not be null; it is written only once a transfer
// was made, and is 0 on any failure after that, even if buffer already holds part of the body.
int32_t HxDownload(HxRequest* request, const char* url, void* buffer, uint32_t size,
                   uint32_t* outSize) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr) {
        return kHxErrorInvalidArgument;
    }
    if (request->aborted.load() != 0) {
        return kHxErrorAborted;
    }
    HttpRequestSpec plan{};
    plan.url = url;
    plan.limit = size;
    plan.timeouts = HxHttpTimeouts();
    HttpStatus status = HttpStatus::Ok;
    HttpTransfer* transfer = HttpTransfer::Create(plan, &status);
    if (transfer == nullptr) {
        return ToHxStatus(status);
    }
    SetTransfer(s, transfer);
    // An abort between the check above and SetTransfer missed the transfer.
    if (request->aborted.load() != 0) {
        transfer->Abort();
    }
    uint32_t used = 0;
    for (;;) {
        size_t got = 0;
        status = transfer->Read(static_cast<uint8_t*>(buffer) + used, size - used, &got);
        if (status != HttpStatus::Ok || got == 0) {
            break;
        }
        used += static_cast<uint32_t>(got);
        if (used == size) {
            // A full buffer: one more byte would pass the limit.
            uint8_t probe = 0;
            // For size 100, a body of 100 bytes gives got = 0 here and succeeds, one of 101 gives
            // 1 and becomes TooLarge. Going round the loop instead would ask for 0 bytes, and that
            // result would look like the end of the body.
            status = transfer->Read(&probe, 1, &got);
            if (status == HttpStatus::Ok && got != 0) {
                status = HttpStatus::TooLarge;
            }
            break;
        }
    }
    SetTransfer(s, nullptr);
    *outSize = status == HttpStatus::Ok ? used : 0;
    return ToHxStatus(status);
}

}  // namespace qelplatform

extern "C" {

void QelHxState_SetHttpTimeouts(uint32_t connectMs, uint32_t idleMs, uint32_t totalMs) {
    std::lock_guard<std::mutex> hold(g_timeoutsLock);
    g_timeouts = {connectMs != 0 ? connectMs : 5000, idleMs != 0 ? idleMs : 10000,
                  totalMs != 0 ? totalMs : 30000};
}

// Checks and stores the URL without sending anything. The calls go in the order connection,
// request, send, read, end, and a step without its predecessor gives kHxHttpErrorState.
int32_t HxUtility_CreateHttpConnection(int32_t, HxRequest* request, const char* url,
                                       const char* scheme, uint16_t port) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || url == nullptr || scheme == nullptr || port == 0) {
        return kHxErrorInvalidArgument;
    }
    if ((std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0) ||
        std::strncmp(url, scheme, std::strlen(scheme)) != 0 || !qelplatform::IsHttpUrl(url)) {
        return kHxHttpErrorBadUrl;
    }
    SetTransfer(s, nullptr);
    s->connectionUrl = url;
    s->target.clear();
    return 0;
}

int32_t HxUtility_CreateHttpRequest(int32_t, HxRequest* request, int32_t method,
                                    const char* target, uint32_t, int32_t reserved) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || target == nullptr || reserved != 0 || (method != 0 && method != 1)) {
        return kHxErrorInvalidArgument;
    }
    if (s->connectionUrl.empty()) {
        return kHxHttpErrorState;
    }
    if (qelplatform::IsHttpUrl(target)) {
        s->target = target;
    } else if (target[0] == '/') {
        // A path on the connection's host: scheme and authority of the
        // connection's URL.
        const size_t authority = s->connectionUrl.find("://") + 3;
        // For a connection to host h:80 with path /a/b, the target /c gives h:80/c behind the
        // scheme. A URL without a path gives npos, and substr then takes it whole.
        const size_t path = s->connectionUrl.find('/', authority);
        s->target = s->connectionUrl.substr(0, path) + target;
    } else {
        return kHxHttpErrorBadUrl;
    }
    s->post = method == 1;
    return 0;
}

int32_t HxUtility_SendHttpRequest(HxRequest* request, const void* body, uint32_t bodySize) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || (body == nullptr && bodySize != 0)) {
        return kHxErrorInvalidArgument;
    }
    if (s->target.empty()) {
        return kHxHttpErrorState;
    }
    if (request->aborted.load() != 0) {
        return kHxErrorAborted;
    }
    qelplatform::HttpRequestSpec plan{};
    plan.url = s->target.c_str();
    plan.limit = kRequestBodyLimit;
    plan.timeouts = qelplatform::HxHttpTimeouts();
    plan.post = s->post;
    plan.body = body;
    plan.bodySize = bodySize;
    HttpStatus status = HttpStatus::Ok;
    HttpTransfer* transfer = HttpTransfer::Create(plan, &status);
    if (transfer == nullptr) {
        return qelplatform::ToHxStatus(status);
    }
    SetTransfer(s, transfer);
    // An abort that came before SetTransfer found no transfer to stop, so the flag is looked at
    // again.
    if (request->aborted.load() != 0) {
        transfer->Abort();
    }
    return qelplatform::ToHxStatus(transfer->WaitHead());
}

int32_t HxUtility_GetHttpContentLength(HxRequest* request, int32_t, int32_t reserved,
                                       uint64_t* out) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || out == nullptr || reserved != 0) {
        return kHxErrorInvalidArgument;
    }
    if (s->transfer == nullptr) {
        return kHxHttpErrorState;
    }
    // A negative length means the answer gives none, which callers see as 0, the same as for an
    // empty body.
    const int64_t length = s->transfer->GetContentLength();
    *out = length < 0 ? 0 : static_cast<uint64_t>(length);
    return 0;
}

int32_t HxUtility_ReadHttpData(HxRequest* request, void* buffer, uint32_t size, uint32_t* done) {
    HxRequestState* s = StateOf(request);
    // Cleared before the checks, so a refused call also leaves 0 for a caller that looks only at
    // the count.
    if (done != nullptr) {
        *done = 0;
    }
    if (s == nullptr || done == nullptr || (buffer == nullptr && size != 0)) {
        return kHxErrorInvalidArgument;
    }
    if (s->transfer == nullptr) {
        return kHxHttpErrorState;
    }
    size_t got = 0;
    const int32_t rc = qelplatform::ToHxStatus(s->transfer->Read(buffer, size, &got));
    *done = static_cast<uint32_t>(got);
    return rc;
}

// The result has to be taken from the transfer before SetTransfer deletes it. The state is cleared
// even when nothing was sent, so the next request starts again with the connection and, for XML, a
// new parser.
int32_t HxUtility_EndHttpRequest(HxRequest* request) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr) {
        return kHxErrorInvalidArgument;
    }
    int32_t rc = kHxHttpErrorState;
    if (s->transfer != nullptr) {
        // The transfer's first failure, if it had one; a read to the end
        // reports it, an unread rest is not waited for.
        rc = 0;
        if (s->transfer->IsAborted()) {
            rc = kHxErrorAborted;
        } else if (s->transfer->GetResponseCode() != 0 &&
                   (s->transfer->GetResponseCode() < 200 || s->transfer->GetResponseCode() > 299)) {
            rc = kHxHttpErrorStatus;
        }
    }
    SetTransfer(s, nullptr);
    FreeXml(s);
    s->connectionUrl.clear();
    s->target.clear();
    return rc;
}

int32_t HxUtility_InitXmlParser(HxRequest* request, const HxXmlElement* table, int32_t count,
                                HxXmlCallback callback, void* context) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || table == nullptr || count <= 0 || callback == nullptr) {
        return kHxErrorInvalidArgument;
    }
    FreeXml(s);
    auto* x = new (std::nothrow) XmlState;
    if (x == nullptr) {
        return kHxErrorNoMemory;
    }
    x->parser = XML_ParserCreate(nullptr);
    if (x->parser == nullptr) {
        delete x;
        return kHxErrorNoMemory;
    }
    x->table = table;
    x->count = count;
    x->callback = callback;
    x->context = context;
    XML_SetUserData(x->parser, x);
    XML_SetElementHandler(x->parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(x->parser, &OnText);
    XML_SetStartDoctypeDeclHandler(x->parser, &OnDoctype);
    XML_SetParamEntityParsing(x->parser, XML_PARAM_ENTITY_PARSING_NEVER);
    s->xml = x;
    return 0;
}

// A chunk may end anywhere, even inside a tag, because each is fed as not final and expat keeps
// the rest.
int32_t HxUtility_ParseXmlData(HxRequest* request, const void* data, uint32_t size) {
    HxRequestState* s = StateOf(request);
    if (s == nullptr || (data == nullptr && size != 0)) {
        return kHxErrorInvalidArgument;
    }
    XmlState* x = s->xml;
    if (x == nullptr) {
        return kHxHttpErrorState;
    }
    if (x->failure != 0) {
        return x->failure;
    }
    // XML_Parse takes its length as int; a larger size would turn negative in the cast.
    if (size > static_cast<uint32_t>(INT32_MAX)) {
        return kHxErrorInvalidArgument;
    }
    const XML_Status status =
        XML_Parse(x->parser, static_cast<const char*>(data), static_cast<int>(size), XML_FALSE);
    // Checked before status: a stop by Fail also makes XML_Parse return an error, which would hide
    // the callback's or the DOCTYPE code behind kHxXmlErrorParse.
    if (x->failure != 0) {
        return x->failure;
    }
    if (status != XML_STATUS_OK) {
        x->failure = kHxXmlErrorParse;
        return x->failure;
    }
    return 0;
}

}  // extern "C"
