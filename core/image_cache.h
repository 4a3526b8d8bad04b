// The image cache: the last few avatars the avatar jobs loaded, newest first,
// at most four, no two with the same key. One process-wide QelTgoCacheManager
// built at module start (StartImageCacheGlobals) and destroyed at stop. Every
// operation takes the cache's own mutex "QelTgoCacheManager".
#pragma once

#include <cstdint>

#include "common/framework_object.h"
#include "common/vector.h"
#include "platform/oru/oru.h"

namespace core {

// One cached avatar. Holds a reference on each non-null image.
class TgoImageCacheEntry : public common::FrameworkObject {
  public:
    TgoImageCacheEntry(const OruString& key, OruSurface* image, uint32_t colour,
                       OruSurface* secondImage);
    ~TgoImageCacheEntry();
    TgoImageCacheEntry(const TgoImageCacheEntry&) = delete;
    TgoImageCacheEntry& operator=(const TgoImageCacheEntry&) = delete;

    const OruString& GetKey() const { return key_; }
    // The image with a new reference in *out (null stays null).
    void GetImage(OruSurface** out) const;
    // The colour word 0xRRGGBBAA.
    uint32_t GetColor() const { return colour_; }
    void GetSecondImage(OruSurface** out) const;

  private:
    OruString key_;
    OruSurface* image_;
    uint32_t colour_;
    OruSurface* second_;
};

class QelTgoCacheManager : public common::FrameworkObject {
  public:
    static constexpr int32_t kCapacity = 4;

    QelTgoCacheManager();
    ~QelTgoCacheManager();
    QelTgoCacheManager(const QelTgoCacheManager&) = delete;
    QelTgoCacheManager& operator=(const QelTgoCacheManager&) = delete;

    // The entry whose key equals `key` byte for byte, or null. The entry stays
    // the cache's and is valid until the next Add or Clear.
    TgoImageCacheEntry* Find(const char* key);
    // Takes ownership of a heap entry (null is ignored). An entry with the
    // same key already there wins: the new one is freed. A full cache frees
    // its oldest entry first. The new entry becomes the first.
    void Add(TgoImageCacheEntry* entry);
    // Frees every entry and the array.
    void Clear();
    int32_t GetCount();

  private:
    OruMutex mutex_;
    common::Vector<TgoImageCacheEntry*> entries_;
};

// Builds the module's cache (from the module's start list); its destruction
// is registered with the exit handlers.
[[nodiscard]] int32_t StartImageCacheGlobals();
// The module's cache, or null before it is built and after module stop.
QelTgoCacheManager* GetImageCache();

}  // namespace core
