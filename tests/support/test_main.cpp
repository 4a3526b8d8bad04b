// Test entry point: every test process gets a fresh, private $QEL_ROOT so that
// files, device paths and named cross-process objects of parallel tests never
// collide. The folder is removed when the tests end.
#include <gtest/gtest.h>

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qelroot.XXXXXX";
    char* root = mkdtemp(pattern.data());
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    setenv("QEL_ROOT", root, 1);
    int rc = RUN_ALL_TESTS();
    if (std::getenv("QEL_KEEP_ROOT") == nullptr) {
        nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return rc;
}
