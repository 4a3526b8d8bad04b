/*
 * Holds the SQL that creates the cache tables with their indexes and runs it in four executions,
 * each a string of several statements. The CREATE statements carry IF NOT EXISTS, so a second run
 * leaves existing tables and rows alone. The REPLACE at the end is different: each run sets the
 * 'AccessTimeMax' row back to 0.
 */
#include "store/cache_schema.h"

namespace store {

// Adjacent literals merge into one string and only the commas between the blocks separate entries,
// so a lost comma joins two executions and leaves the last pointer null. SQLite compares column
// names without regard to case, hence CompID in the key means CompId. UNIQUE on
// WubGroup.MemberList lets a message join at most one group row.
const char* const kSchemaScript[4] = {
    "CREATE TABLE IF NOT EXISTS Mail ("
    "CompId INT DEFAULT 0, SendDate INT DEFAULT 0, DateTime INT DEFAULT 0, Flags INT DEFAULT 0, "
    "Size INT DEFAULT 0, DiskSize INT DEFAULT 0, X_GrpMsg_ExpiredDate INT DEFAULT 0, "
    "X_GrpMsg_IndexIcon INT DEFAULT 0, X_GrpMsg_MessageKind INT DEFAULT 0, X_GrpMsg_ConvertType "
    "INT DEFAULT 0, "
    "MessageTypeId INT DEFAULT 0, OperationId INT DEFAULT 0, RecvDate INT DEFAULT 0, AccessTime "
    "INT DEFAULT 0, "
    "isAvatarUrl INT DEFAULT 0, ExistMyselfTo INT DEFAULT 0, Reserve_Int1 INT DEFAULT 0, "
    "Reserve_Int2 INT DEFAULT 0, UID TEXT, FolderID TEXT, From_ TEXT, Subject TEXT, Preview TEXT, "
    "X_GrpMsg_TitleID TEXT, X_GrpMsg_HXCommunicationID TEXT, X_GrpMsg_TitleName TEXT, "
    "X_GrpMsg_ContentID TEXT, "
    "MemberList TEXT, Reserve_Txt1 TEXT, Reserve_Txt2 TEXT, "
    "PRIMARY KEY (CompID, SendDate, From_));"
    "CREATE INDEX IF NOT EXISTS Mail_MemberList ON Mail (MemberList);"
    "CREATE INDEX IF NOT EXISTS Mail_DateTime ON Mail (DateTime);"
    "CREATE INDEX IF NOT EXISTS Mail_From_ ON Mail (From_);"
    "CREATE INDEX IF NOT EXISTS Mail_Subject ON Mail (Subject);"
    "CREATE INDEX IF NOT EXISTS Mail_Flags ON Mail (Flags);"
    "CREATE INDEX IF NOT EXISTS Mail_Size ON Mail (Size);"
    "CREATE INDEX IF NOT EXISTS Mail_X_GrpMsg_MessageKind ON Mail (X_GrpMsg_MessageKind);"
    "CREATE INDEX IF NOT EXISTS Mail_X_GrpMsg_ContentID ON Mail (X_GrpMsg_ContentID);"
    "CREATE INDEX IF NOT EXISTS Mail_MessageTypeId ON Mail (MessageTypeId);"
    "CREATE INDEX IF NOT EXISTS Mail_OperationId ON Mail (OperationId);"
    "CREATE INDEX IF NOT EXISTS Mail_RecvDate ON Mail (RecvDate);"
    "CREATE INDEX IF NOT EXISTS Mail_SendDate ON Mail (SendDate);"
    "CREATE INDEX IF NOT EXISTS Mail_UID ON Mail (UID);",

    "CREATE TABLE IF NOT EXISTS WubGroup ("
    "GroupId INTEGER PRIMARY KEY AUTOINCREMENT, LastUpdate INT DEFAULT 0, MemberList TEXT UNIQUE);"
    "CREATE INDEX IF NOT EXISTS Group_LastUpdate ON WubGroup (LastUpdate);",

    "CREATE TABLE IF NOT EXISTS Folder ("
    "FolderID TEXT, IMAPFolderID INT, FolderName TEXT, Attribute INT DEFAULT 0, LocalAttribute "
    "INT, "
    "Separator TEXT, PRIMARY KEY (FolderID, FolderName));"
    "CREATE INDEX IF NOT EXISTS Folder_IMAPFolderID ON Folder (IMAPFolderID);",

    "CREATE TABLE IF NOT EXISTS CacheConfig (Key TEXT PRIMARY KEY, INT_Val INT, TEXT_Val TEXT);"
    "CREATE INDEX IF NOT EXISTS Config_Key ON CacheConfig (Key);"
    "REPLACE INTO CacheConfig values ('AccessTimeMax', 0, NULL);",
};

bool CreateSchema(CacheConnection& connection) {
    bool ok = true;
    for (const char* part : kSchemaScript) {
        // ExecSql stands left of && so that it runs even when ok is already false.
        ok = ExecSql(connection, part) && ok;
    }
    return ok;
}

}  // namespace store
