// A second process for the cache store's busy and damage tests.
//   store_probe lock DB MS   holds an exclusive lock on the database file DB
//                            for MS milliseconds; prints "locked" once held
//   store_probe open         starts the cache store on "ur0:mail/" under
//                            $QEL_ROOT and prints the status of an open
#include "store/cache_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "lock") == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(argv[2], &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "store_probe: cannot lock %s\n", argv[2]);
            return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        sqlite3_sleep(std::atoi(argv[3]));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "open") == 0) {
        if (store::InitCacheDatabase("ur0:mail/") != 1) {
            std::printf("init failed\n");
            return 1;
        }
        store::CacheStatus status = 0;
        store::CacheHandle handle = store::OpenCacheDatabase(store::kAccountKindMail, &status);
        std::printf("%d %d\n", static_cast<int>(status), store::IsCacheDatabaseDamaged());
        store::CloseCacheDatabase(handle);
        store::TermCacheDatabase();
        return 0;
    }
    std::fprintf(stderr, "usage: store_probe lock DB MS | store_probe open\n");
    return 2;
}
