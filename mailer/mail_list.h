// The proxy's cached message list: how pages and new invitations are merged
// into it, which page comes next or before, and the key walks. Plain
// functions over the list's vector; the proxy calls them under its list lock.
//
// Item ids are the 1-based positions of the messages in the mail API's
// sorted list, so a page's ids follow on from its neighbours'.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "core/message_record.h"
#include "platform/oru/oru.h"

namespace mailer {

using MessageItems = common::Vector<core::MessageItem>;

// The most items a merge keeps: 100, or the page size when it is larger, so a
// merge never drops part of the page the dialog asked for.
inline constexpr int32_t kMergeCap = 100;
int32_t MergeCapFor(int32_t pageSize) noexcept;

// A page to ask the mail API for.
struct PageRequest {
    int32_t count;
    int32_t offset;
};

// The page after the last cached item: (page size, id of the last item);
// (0, 0) for an empty list.
PageRequest NextPageRequest(const MessageItems& cached, int32_t pageSize);
// The up to pageSize items right before the first cached item (id F):
// (pageSize, F - 1 - pageSize) when F - 1 > pageSize, else (F - 1, 0);
// (0, 0) for an empty list.
PageRequest PreviousPageRequest(const MessageItems& cached, int32_t pageSize);

// Appends a next page; when more than cap items result, the oldest at the
// front go so that the last cap remain.
void AppendPage(MessageItems& cached, const MessageItems& page, int32_t cap);
// Inserts a previous page before the first item, in its order; when more than
// cap items result, those from the cap+1st to the end go.
void PrependPage(MessageItems& cached, const MessageItems& page, int32_t cap);
// Makes the record item 1 and moves every other item's id up by one, keeping
// at most cap items (the last ones go). False, and nothing changed, when an
// item of that key is cached already.
bool InsertInvitation(MessageItems& cached, const core::MessageRecord& record, int32_t cap);

// The list is not empty and its last item's id is below count (unsigned).
bool HasMoreItems(const MessageItems& cached, uint32_t count);
// The list is not empty and its first item's id is not 1.
bool HasPreviousItems(const MessageItems& cached);

// The key of the item after (before) the first item whose key is key: true
// and out set, or false with out unchanged at the end of the list or when no
// item has that key.
bool FindNextKey(const MessageItems& cached, const OruString& key, OruString& out);
bool FindPreviousKey(const MessageItems& cached, const OruString& key, OruString& out);

}  // namespace mailer
