// The caller's side of a dialog run, from a file of lines "name value":
//   submode N, option N, word N       DialogParam words (sub-mode, send option, caller word)
//   to ID,...                         the send request's destination records
//   table ID,...                      the work area's destination table; an id written
//                                     "ID[x]" is of kind 1 ("x" in byte 20)
//   subject TEXT, data FILE, icon PATH, expiry MINUTES
//                                     the send request's subject, data, icon path, expiry
//   body TEXT                         the work area's body (UTF-8; "\n" is a line feed)
//   colour R,G,B,A                    the background colour bytes
//   status N                          the work area's status word
//   key K                             the list key (mode 3) and the get-data request's key
//   preview-cap N, data-cap N         the get-data request's buffer sizes (0: no buffer)
//   title-id T, comm-id C, content-id I, title-name N
//                                     the application information and parameters 7, 6, 10
//   no-send-request, no-data-request  leave the DialogParam's pointer null
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct CallerParams {
    int32_t subMode = 0;
    int32_t option = 0;
    uint32_t word = 0;
    std::vector<std::string> to;
    std::vector<std::string> table;  // each "ID" or "ID[x]"
    std::optional<std::string> subject;
    std::optional<std::string> dataFile;
    std::optional<std::string> icon;
    uint16_t expiry = 0;
    std::string body;
    uint8_t colour[4] = {0, 0, 0, 255};
    int32_t status = 0;
    std::optional<std::string> key;
    uint32_t previewCapacity = 256;
    uint32_t dataCapacity = 1024;
    std::optional<std::string> titleId;
    std::optional<std::string> commId;
    std::optional<std::string> contentId;
    std::optional<std::string> titleName;
    bool noSendRequest = false;
    bool noDataRequest = false;
};

// Reads the file; false with `error` ("FILE:LINE: reason") when it cannot be
// read or a line is malformed.
bool ReadCallerParams(const std::string& path, CallerParams& out, std::string& error);
// One line of the file format into `out`; false with a reason.
bool ApplyCallerParam(const std::string& line, CallerParams& out, std::string& reason);

}  // namespace host
