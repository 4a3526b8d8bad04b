// Image loading as list items use it: source files by descriptor kind and
// the loader's option record (defaults, cancel test, status). The job holder
// is tested with the UI thread (ui_threads_test.cpp).
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/kernel/device_path.h"
#include "tests/platform/ui_fixture.h"
#include "tests/support/test_images.h"

namespace uitest {
namespace {

TEST(SourceFileTest, OnlyTheThreeKindsMakeAFile) {
    struct Case {
        uint32_t kind;
        bool made;
    };
    // 0 and 4 lie just outside the valid range on either side. A refused kind must also leave the
    // reference empty.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    for (const Case& c : cases) {
        OruSharedRef<OruSourceFile> file;
        EXPECT_EQ(OruSourceFile::Create(&file, c.kind),
                  c.made ? kOruOk : kOruErrorInvalidArgument) << c.kind;
        EXPECT_EQ(static_cast<bool>(file), c.made) << c.kind;
    }
    std::vector<uint8_t> png = qeltest::EncodeTestPng(4, 3);
    OruSharedRef<OruSourceFile> memory;
    ASSERT_EQ(OruSourceFile::Create(&memory, OruSourceDescriptor::kMemory), kOruOk);
    OruSourceDescriptor wrong;
    wrong.kind = OruSourceDescriptor::kLocalFile;
    // The refusal does not use up the file: opening it with a matching descriptor still works
    // below.
    EXPECT_EQ(memory->Open(&wrong), kOruErrorInvalidArgument) << "a descriptor of another kind";
    OruSourceDescriptor d;
    d.kind = OruSourceDescriptor::kMemory;
    d.data = png.data();
    d.size = static_cast<uint32_t>(png.size());
    ASSERT_EQ(memory->Open(&d), kOruOk);
    // A file that is already open cannot be opened again; the bytes of the first descriptor stay
    // in use, as the size check shows.
    EXPECT_EQ(memory->Open(&d), kOruErrorState);
    uint64_t size = 0;
    ASSERT_EQ(memory->GetSize(&size), kOruOk);
    EXPECT_EQ(size, png.size());
    EXPECT_EQ(memory->Close(), kOruOk);
    EXPECT_EQ(memory->Read(nullptr, 0, nullptr), kOruErrorState) << "closed";

    OruLocalFileProvider provider;
    OruSharedRef<OruFile> none;
    // Opening to read creates no folder on the way, not even the device's.
    ASSERT_TRUE(qelplatform::RegisterDevice("uiprobe"));
    EXPECT_EQ(provider.Open("uiprobe:never/made/file.png", OruLocalFile::kFlagRead, &none),
              kOruErrorNotFound);
    EXPECT_FALSE(none);
    struct stat info;
    // The device name is the folder's name under QEL_ROOT, so a folder here would mean that the
    // failed open had created it.
    std::string folder = std::string(std::getenv("QEL_ROOT")) + "/uiprobe";
    EXPECT_NE(stat(folder.c_str(), &info), 0) << folder;
    // Devices are registered for the whole process, so the probe is taken out again.
    qelplatform::UnregisterDevice("uiprobe");
}

// The option record carries its user data as a plain pointer, so what is set there must really be
// an atomic bool and must outlive the load.
bool CancelWhenSet(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); }

TEST(ImageLoaderTest, TheOptionRecordCarriesTheCancelTestAndTheStatus) {
    OruImageLoadOption defaults;
    EXPECT_EQ(defaults.convertToRgba, 1);
    EXPECT_EQ(defaults.scaleMode, 1);
    EXPECT_EQ(defaults.maxDimension, -1);
    EXPECT_EQ(defaults.targetWidth, 0);

    OruImageContext context;
    std::vector<uint8_t> png = qeltest::EncodeTestPng(6, 4);
    OruSurface* image = nullptr;
    OruImageLoadOption option;
    ASSERT_EQ(OruImageLoader::LoadBuffer(&image, &context, png.data(),
                                         static_cast<uint32_t>(png.size()), &option),
              kOruOk);
    ASSERT_NE(image, nullptr);
    // With the default options the picture keeps its own width.
    EXPECT_EQ(image->GetWidth(), 6);
    EXPECT_TRUE(image->HasTextureData());
    EXPECT_EQ(option.status, kOruOk);
    // The caller owns the loaded surface. Without this release the count at the end of the test
    // would not reach 0.
    image->Release();

    // The flag is set before the load begins, so the outcome does not depend on timing. The option
    // record and the image pointer are used again on purpose: the old success status must be
    // overwritten, and the pointer to the released surface must become null.
    std::atomic<bool> cancel{true};
    option.cancelTest = &CancelWhenSet;
    option.cancelUserData = &cancel;
    EXPECT_EQ(OruImageLoader::LoadBuffer(&image, &context, png.data(),
                                         static_cast<uint32_t>(png.size()), &option),
              kOruErrorCanceled);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(option.status, kOruErrorCanceled);

    OruImageLoadOption broken;
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_EQ(OruImageLoader::LoadBuffer(&image, &context, junk, sizeof(junk), &broken),
              kOruErrorImageFormat);
    EXPECT_EQ(broken.status, kOruErrorImageFormat);
    // The first image was released, and neither the cancelled nor the failed load may leave a
    // surface behind.
    EXPECT_EQ(context.GetLiveSurfaceCount(), 0);
}

}  // namespace
}  // namespace uitest
