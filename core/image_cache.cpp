/*
 * Keeps a short newest-first list of loaded avatars, each entry holding its own references on up
 * to two surfaces. Add puts a heap entry into the list, Find looks one up by key, and an entry
 * leaves through eviction or Clear. The list changes under the mutex, while entries are deleted,
 * and their surfaces released, after it is unlocked. Find hands out a bare pointer, so a caller
 * needs a lock outside this class to keep another thread's Add from freeing the entry while it is
 * read.
 */
#include "core/image_cache.h"

#include "common/module_global.h"

namespace core {

namespace {

common::ModuleGlobal<QelTgoCacheManager> gImageCache;

void TakeRef(OruSurface* image) {
    if (image != nullptr) {
        image->AddRef();
    }
}

void DropRef(OruSurface* image) {
    if (image != nullptr) {
        image->Release();
    }
}

// Deletes an entry outside the walk that found it.
void Free(TgoImageCacheEntry* entry) { delete entry; }

}  // namespace

TgoImageCacheEntry::TgoImageCacheEntry(const OruString& key, OruSurface* image, uint32_t colour,
                                       OruSurface* secondImage)
    : key_(key), image_(image), colour_(colour), second_(secondImage) {
    // The entry adds references of its own, so the caller keeps, and still has to release, the
    // ones it came with.
    TakeRef(image_);
    TakeRef(second_);
}

TgoImageCacheEntry::~TgoImageCacheEntry() {
    DropRef(image_);
    DropRef(second_);
}

void TgoImageCacheEntry::GetImage(OruSurface** out) const {
    TakeRef(image_);
    *out = image_;
}

void TgoImageCacheEntry::GetSecondImage(OruSurface** out) const {
    TakeRef(second_);
    *out = second_;
}

QelTgoCacheManager::QelTgoCacheManager() : mutex_("QelTgoCacheManager") {}

QelTgoCacheManager::~QelTgoCacheManager() { Clear(); }

TgoImageCacheEntry* QelTgoCacheManager::Find(const char* key) {
    if (key == nullptr) {
        return nullptr;
    }
    (void)mutex_.Lock();
    TgoImageCacheEntry* found = nullptr;
    for (TgoImageCacheEntry* entry : entries_) {
        const char* text = entry->GetKey().GetText();
        // The first characters first: most keys differ there.
        if (text[0] == key[0] && entry->GetKey() == key) {
            found = entry;
            break;
        }
    }
    (void)mutex_.Unlock();
    return found;
}

void QelTgoCacheManager::Add(TgoImageCacheEntry* entry) {
    if (entry == nullptr) {
        return;
    }
    TgoImageCacheEntry* dropped = nullptr;
    (void)mutex_.Lock();
    bool present = false;
    for (TgoImageCacheEntry* existing : entries_) {
        if (existing->GetKey() == entry->GetKey()) {
            present = true;
            break;
        }
    }
    if (present) {
        // A duplicate is freed at the end like an evicted entry, so a caller must not use its
        // pointer after Add.
        dropped = entry;
    } else {
        // With D C B A in the list, newest first, adding E drops A and leaves E D C B. Find does
        // not move an entry, so age counts from insertion, not from the last use.
        if (entries_.Count() >= kCapacity) {
            dropped = entries_.Back();
            entries_.PopBack();
        }
        entries_.Insert(entries_.begin(), entry);
    }
    (void)mutex_.Unlock();
    Free(dropped);
}

void QelTgoCacheManager::Clear() {
    common::Vector<TgoImageCacheEntry*> gone;
    (void)mutex_.Lock();
    gone.Swap(entries_);
    (void)mutex_.Unlock();
    for (TgoImageCacheEntry* entry : gone) {
        Free(entry);
    }
}

int32_t QelTgoCacheManager::GetCount() {
    (void)mutex_.Lock();
    const int32_t count = entries_.Count();
    (void)mutex_.Unlock();
    return count;
}

int32_t StartImageCacheGlobals() { return gImageCache.Build(); }

QelTgoCacheManager* GetImageCache() {
    return gImageCache.IsBuilt() ? &gImageCache.Get() : nullptr;
}

}  // namespace core
