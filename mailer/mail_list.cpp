/*
 * Keeps the cached items as a sliding window over a longer sorted list. The ids of the end items
 * give the next page request, the fetched page is joined at that end, and what exceeds the cap is
 * cut from the other end. This holds only while the ids run upwards without gaps.
 */
#include "mailer/mail_list.h"

#include "common/string_key.h"

namespace mailer {

namespace {

// Index of the first item whose key equals key, or -1.
int32_t IndexOfKey(const MessageItems& cached, const OruString& key) {
    for (int32_t i = 0; i < cached.Count(); ++i) {
        if (common::CompareTexts(cached[i].GetKey().Get().GetText(), key.GetText()) == 0) {
            return i;
        }
    }
    return -1;
}

// Drops the items from index cap to the end.
void KeepFirst(MessageItems& cached, int32_t cap) {
    if (cached.Count() > cap) {
        cached.Erase(cached.begin() + cap, cached.end());
    }
}

}  // namespace

int32_t MergeCapFor(int32_t pageSize) noexcept {
    return pageSize > kMergeCap ? pageSize : kMergeCap;
}

PageRequest NextPageRequest(const MessageItems& cached, int32_t pageSize) {
    if (cached.IsEmpty()) {
        return PageRequest{0, 0};
    }
    // Ids count from 1, so the last id is also the number of rows to skip: after item 20 the
    // offset is 20.
    return PageRequest{pageSize, cached.Back().GetId()};
}

PageRequest PreviousPageRequest(const MessageItems& cached, int32_t pageSize) {
    if (cached.IsEmpty()) {
        return PageRequest{0, 0};
    }
    // In 64 bits: the first id and the page size come from outside.
    const int64_t before = static_cast<int64_t>(cached.Front().GetId()) - 1;
    // First id 51 and page size 20 give before = 50 and the request (20, 30); first id 11 gives
    // (10, 0), which stops short of the cached items.
    if (before > pageSize) {
        return PageRequest{pageSize, static_cast<int32_t>(before - pageSize)};
    }
    return PageRequest{static_cast<int32_t>(before < 0 ? 0 : before), 0};
}

void AppendPage(MessageItems& cached, const MessageItems& page, int32_t cap) {
    cached.Insert(cached.end(), page.begin(), page.end());
    if (cached.Count() > cap) {
        // 90 cached plus 20 new at cap 100 drops the first 10, so a list from id 1 then starts at
        // 11.
        cached.Erase(cached.begin(), cached.begin() + (cached.Count() - cap));
    }
}

void PrependPage(MessageItems& cached, const MessageItems& page, int32_t cap) {
    cached.Insert(cached.begin(), page.begin(), page.end());
    KeepFirst(cached, cap);
}

bool InsertInvitation(MessageItems& cached, const core::MessageRecord& record, int32_t cap) {
    if (IndexOfKey(cached, record.GetKey().Get()) >= 0) {
        return false;
    }
    // Done before the insert, or the new item's id 1 would become 2.
    for (core::MessageItem& item : cached) {
        item.SetId(item.GetId() + 1);
    }
    cached.Insert(cached.begin(), core::MessageItem(1, record.GetKey(), record));
    KeepFirst(cached, cap);
    return true;
}

bool HasMoreItems(const MessageItems& cached, uint32_t count) {
    return !cached.IsEmpty() && static_cast<uint32_t>(cached.Back().GetId()) < count;
}

bool HasPreviousItems(const MessageItems& cached) {
    return !cached.IsEmpty() && cached.Front().GetId() != 1;
}

bool FindNextKey(const MessageItems& cached, const OruString& key, OruString& out) {
    const int32_t at = IndexOfKey(cached, key);
    if (at < 0 || at + 1 >= cached.Count()) {
        return false;
    }
    // The key is not read after the search, so out may be the same string.
    out = cached[at + 1].GetKey().Get();
    return true;
}

bool FindPreviousKey(const MessageItems& cached, const OruString& key, OruString& out) {
    const int32_t at = IndexOfKey(cached, key);
    if (at <= 0) {
        return false;
    }
    out = cached[at - 1].GetKey().Get();
    return true;
}

}  // namespace mailer
