// The stand-ins the mail service client calls besides the request library:
// the registry's integer keys, the process query, and the work-directory
// mount.
#include "platform/appmgr/appmgr.h"
#include "platform/processmgr/processmgr.h"
#include "platform/regmgr/regmgr.h"
#include "platform/testing/processmgr_seam.h"
#include "platform/testing/regmgr_seam.h"
#include "platform/testing/work_directory_seam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kMail = "/CONFIG/MAIL";
constexpr const char* kWubMsg = "/CONFIG/HX2/WUBMSG";

// QEL_ROOT must be set in the environment, since a std::string cannot be built from the null that
// getenv returns otherwise.
std::string KeyFile() {
    return std::string(std::getenv("QEL_ROOT")) + "/registry/keys";
}

// The record's first field is its own size, which the registry checks. The type starts as 99, so a
// call that leaves the record untouched can be told from one that filled it in.
uint32_t TypeOf(const char* category, const char* name, int32_t* rc) {
    RegMgrKeyInfo key{sizeof(RegMgrKeyInfo), name, 99, 0};
    *rc = RegMgr_GetKeysInfo(category, &key, 1);
    return key.type;
}

TEST(RegistryTest, BothFetchIntervalsAreIntegersKeptInTheKeyFile) {
    int32_t rc = 0;
    for (const char* category : {kMail, kWubMsg}) {
        EXPECT_EQ(TypeOf(category, "fetch_interval", &rc), REGMGR_TYPE_INT);
        EXPECT_EQ(rc, 0);
        // Starts at -1 so that the expected default of 0 can only have come from the call.
        int32_t value = -1;
        EXPECT_EQ(RegMgr_GetKeyInt(category, "fetch_interval", &value), 0);
        EXPECT_EQ(value, 0);
    }
    // Both categories have a key of the same name, so writing one and reading the other shows that
    // keys are told apart by category as well.
    ASSERT_EQ(RegMgr_SetKeyInt(kWubMsg, "fetch_interval", -15), 0);
    int32_t value = 0;
    ASSERT_EQ(RegMgr_GetKeyInt(kWubMsg, "fetch_interval", &value), 0);
    EXPECT_EQ(value, -15);
    ASSERT_EQ(RegMgr_GetKeyInt(kMail, "fetch_interval", &value), 0);
    EXPECT_EQ(value, 0);
    std::ifstream file(KeyFile());
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A stored key is one line of four fields parted by tabs: category, name, a number and the
    // value, here -15.
    EXPECT_NE(all.find("/CONFIG/HX2/WUBMSG\tfetch_interval\t0\t-15\n"), std::string::npos);
}

TEST(RegistryTest, UnknownKeysAndBadRecordsAreRefused) {
    int32_t rc = 0;
    (void)TypeOf(kMail, "no_such_key", &rc);
    EXPECT_EQ(rc, REGMGR_ERROR_NOT_FOUND);
    (void)TypeOf("/CONFIG/OTHER", "fetch_interval", &rc);
    EXPECT_EQ(rc, REGMGR_ERROR_NOT_FOUND);
    RegMgrKeyInfo wrongSize{8, "fetch_interval", 0, 0};
    EXPECT_EQ(RegMgr_GetKeysInfo(kMail, &wrongSize, 1), REGMGR_ERROR_INVALID_ARGUMENT);
    int32_t value = 0;
    EXPECT_EQ(RegMgr_GetKeyInt(kMail, "nope", &value), REGMGR_ERROR_NOT_FOUND);
    EXPECT_EQ(RegMgr_GetKeyInt(kMail, "fetch_interval", nullptr), REGMGR_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(RegMgr_SetKeyInt(nullptr, "fetch_interval", 1), REGMGR_ERROR_INVALID_ARGUMENT);
}

TEST(RegistryTest, SeamFailsCallsAndChangesTypes) {
    // The last argument is how many calls fail: this one is refused before anything is written,
    // and the next goes through. The check for a missing file holds only if the test starts from a
    // root without stored keys.
    qeltest::FailRegistryCalls(qeltest::RegistryCall::SetInt, static_cast<int32_t>(0x80023099), 1);
    EXPECT_EQ(RegMgr_SetKeyInt(kMail, "fetch_interval", 5), static_cast<int32_t>(0x80023099));
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
    EXPECT_EQ(RegMgr_SetKeyInt(kMail, "fetch_interval", 5), 0);

    // Once the key is a string, the integer calls are refused in both directions, reading and
    // writing.
    ASSERT_EQ(qeltest::SetRegistryKeyType(kMail, "fetch_interval", REGMGR_TYPE_STRING), 0);
    int32_t rc = 0;
    EXPECT_EQ(TypeOf(kMail, "fetch_interval", &rc), REGMGR_TYPE_STRING);
    int32_t value = 0;
    EXPECT_EQ(RegMgr_GetKeyInt(kMail, "fetch_interval", &value), REGMGR_ERROR_TYPE_MISMATCH);
    EXPECT_EQ(RegMgr_SetKeyInt(kMail, "fetch_interval", 1), REGMGR_ERROR_TYPE_MISMATCH);

    // With a count of 2, the first two queries return the injected code and the third gets the
    // real answer.
    qeltest::FailRegistryCalls(qeltest::RegistryCall::KeysInfo, static_cast<int32_t>(0x80023098), 2);
    (void)TypeOf(kWubMsg, "fetch_interval", &rc);
    EXPECT_EQ(rc, static_cast<int32_t>(0x80023098));
    (void)TypeOf(kWubMsg, "fetch_interval", &rc);
    EXPECT_EQ(rc, static_cast<int32_t>(0x80023098));
    (void)TypeOf(kWubMsg, "fetch_interval", &rc);
    EXPECT_EQ(rc, 0);
}

TEST(RegistryTest, ADamagedKeyFileIsAnErrorNotDefaults) {
    // Storing a value first makes the registry create its file; std::ofstream would not create a
    // missing directory by itself.
    ASSERT_EQ(RegMgr_SetKeyInt(kMail, "fetch_interval", 7), 0);
    for (const char* damage : {"garbage without tabs\n", "/CONFIG/MAIL\tfetch_interval\t9\t1\n",
                               "/CONFIG/MAIL\tfetch_interval\t0\t12x\n"}) {
        // The three cases are a line without fields, a wrong number in the third field, and a
        // value with a letter after its digits. The temporary stream closes at the end of the
        // statement, so the text is in the file before the read.
        std::ofstream(KeyFile(), std::ios::trunc) << damage;
        int32_t value = -1;
        EXPECT_NE(RegMgr_GetKeyInt(kMail, "fetch_interval", &value), 0) << damage;
        // A failed read must leave the caller's variable as it was.
        EXPECT_EQ(value, -1);
    }
}

TEST(ProcessQueryTest, AnswersItsSetting) {
    EXPECT_EQ(Processmgr_Unknown143BC4D6(), 0);
    qeltest::SetProcessQueryAnswer(1);
    EXPECT_EQ(Processmgr_Unknown143BC4D6(), 1);
    // Puts back the answer the first check expects, as the setting outlasts the calls made here.
    qeltest::SetProcessQueryAnswer(0);
}

TEST(WorkDirectoryTest, MountType201IsWd0UnderTheRoot) {
    char mountPoint[16];
    // Filled with a non-zero byte so that the comparison passes only if the mount writes the
    // terminating null itself.
    std::memset(mountPoint, 'x', sizeof mountPoint);
    ASSERT_EQ(AppMgr_MountStorage(APPMGR_MOUNT_WORK_DIRECTORY, mountPoint), 0);
    EXPECT_STREQ(mountPoint, "wd0:");
    EXPECT_TRUE(std::filesystem::is_directory(std::string(std::getenv("QEL_ROOT")) + "/wd0"));
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 1);
    // Mounting again succeeds and is counted, so the count goes 1, 2 and needs two unmounts to
    // return to 0. The third unmount finds nothing mounted.
    ASSERT_EQ(AppMgr_MountStorage(APPMGR_MOUNT_WORK_DIRECTORY, mountPoint), 0);
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 2);
    EXPECT_EQ(AppMgr_UnmountStorage("wd0:"), 0);
    EXPECT_EQ(AppMgr_UnmountStorage("wd0:"), 0);
    EXPECT_EQ(qeltest::WorkDirectoryMountCount(), 0);
    EXPECT_EQ(AppMgr_UnmountStorage("wd0:"), APPMGR_ERROR_NOT_MOUNTED);
    EXPECT_EQ(AppMgr_MountStorage(APPMGR_MOUNT_WORK_DIRECTORY, nullptr),
              APPMGR_ERROR_INVALID_ARGUMENT);
}

}  // namespace
