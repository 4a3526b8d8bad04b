// The layout of the mail cache database "messages.db", as the resident mail
// service writes it. The cache store only reads; the script is the reference
// for the tables and columns its statements name.
#pragma once

#include "store/cache_connection.h"

namespace store {

// The four executions of the schema script, in order: Mail, WubGroup,
// Folder, CacheConfig (with its 'AccessTimeMax' row).
extern const char* const kSchemaScript[4];

// Runs all four executions (each even when an earlier one failed); true when
// all of them succeeded. Safe on an existing database.
bool CreateSchema(CacheConnection& connection);

}  // namespace store
