// The image cache: newest first, at most four, the first entry of a key wins,
// and every image reference it takes is given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image_cache.h"

namespace {

class ImageCache : public ::testing::Test {
  protected:
    OruSurface* NewImage() {
        OruSurface* image = nullptr;
        EXPECT_EQ(OruSurface::Create(&image, &context_, 2, 2), kOruOk);
        return image;
    }
    // Adds an entry for `key` holding a fresh image, which the cache then owns.
    void Add(const char* key, uint32_t colour = 1) {
        OruSurface* image = NewImage();
        cache_.Add(new core::TgoImageCacheEntry(OruString(key), image, colour, nullptr));
        image->Release();
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (const char* k : {"a", "b", "c", "d", "e", "f"}) {
            if (cache_.Find(k) != nullptr) {
                keys.push_back(k);
            }
        }
        return keys;
    }
    void TearDown() override {
        cache_.Clear();
        EXPECT_EQ(context_.GetLiveSurfaceCount(), 0);
    }

    OruImageContext context_;
    core::QelTgoCacheManager cache_;
};

TEST_F(ImageCache, EvictsTheOldestAndKeepsTheFirstOfAKey) {
    struct Step {
        const char* add;
        uint32_t colour;
        std::vector<std::string> present;
        int32_t liveImages;
    };
    const Step steps[] = {
        {"a", 1, {"a"}, 1},
        {"b", 1, {"a", "b"}, 2},
        {"c", 1, {"a", "b", "c"}, 3},
        {"d", 1, {"a", "b", "c", "d"}, 4},
        {"b", 99, {"a", "b", "c", "d"}, 4},  // present: the new entry goes
        {"e", 1, {"b", "c", "d", "e"}, 4},   // "a" was added first
        {"f", 1, {"c", "d", "e", "f"}, 4},
    };
    for (const Step& s : steps) {
        Add(s.add, s.colour);
        EXPECT_EQ(Keys(), s.present) << "after " << s.add;
        EXPECT_EQ(cache_.GetCount(), static_cast<int32_t>(s.present.size()));
        EXPECT_EQ(context_.GetLiveSurfaceCount(), s.liveImages) << "after " << s.add;
    }
    ASSERT_NE(cache_.Find("d"), nullptr);
    EXPECT_EQ(cache_.Find("d")->GetColor(), 1u);
    EXPECT_EQ(cache_.Find("dd"), nullptr);
    EXPECT_EQ(cache_.Find(""), nullptr);
}

TEST_F(ImageCache, EntriesHandOutTheirOwnReferencesAndClearFreesEverything) {
    OruSurface* image = NewImage();
    cache_.Add(new core::TgoImageCacheEntry(OruString("a"), image, 0x999999FFu, nullptr));
    cache_.Add(new core::TgoImageCacheEntry(OruString("none"), nullptr, 5, nullptr));
    EXPECT_EQ(image->GetRefCount(), 2);
    OruSurface* taken = nullptr;
    cache_.Find("a")->GetImage(&taken);
    EXPECT_EQ(taken, image);
    EXPECT_EQ(image->GetRefCount(), 3);
    OruSurface* second = reinterpret_cast<OruSurface*>(0x1);
    cache_.Find("a")->GetSecondImage(&second);
    EXPECT_EQ(second, nullptr);
    cache_.Find("none")->GetImage(&second);
    EXPECT_EQ(second, nullptr);

    cache_.Clear();
    EXPECT_EQ(cache_.Find("a"), nullptr);
    EXPECT_EQ(image->GetRefCount(), 2);  // ours and the page's copy
    Add("b");
    EXPECT_NE(cache_.Find("b"), nullptr);  // works again after a clear
    taken->Release();
    image->Release();
    cache_.Add(nullptr);
    EXPECT_EQ(cache_.GetCount(), 1);
}

}  // namespace
