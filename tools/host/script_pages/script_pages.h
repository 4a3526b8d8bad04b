// Script pages: recording doubles of the dialog's six pages, with the
// constructors, arguments and events of the real ones. The script build of
// the module links them in place of the real pages, and the core's tests use
// them as page doubles.
//
// Each page records its Open, Update and Close in one process-wide log,
// registers with the page registry while open (the message dialog aside,
// which is the system's dialog rather than a framework page), raises its
// events when told a script word, and makes the mailer calls the flows need:
// the list page asks for the first page of the list when shown, the confirm
// page for its message when opened or shown, the get-data page raises
// RequestStart when opened and GetDataStart when shown, and the destination
// editor adds the checked destination on update 4.
//
// Everything here runs on the UI thread (the host posts its calls there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace script_pages {

// Fills the core's page factory with the six script pages and the scripted
// destination check job.
void InstallScriptPages();

// The log of Open, Update and Close calls since the last take, one line
// each: "open send command=1", "update msgto command=4", "close list".
std::vector<std::string> TakeLog();

// One line per open page, in the order the pages were opened:
//   page send|msgto command=C option=O to=ID,...
//   page list command=C items=N
//   page confirm command=C key=K
//   page getdata command=C
//   page dialog kind=K code=0x%08X text="..."   (C escapes)
std::vector<std::string> DescribeOpenPages();

// Raises the event a script word stands for on the open page that takes it
// (the latest opened of its kind). Words: submit, msgto, send-canceled
// (send page); msgto-ok, msgto-cancel, add ID, delete-destination, cancel,
// friend-list, log-list (destination editor); list-cancel, confirm N (list
// page, the N-th item counted from 1); accept, back, confirm-close,
// invalid-file (confirm page); entered, canceled (message dialog). False
// when no open page takes the word or its argument is missing or wrong.
bool Raise(const std::string& line);

// Pages open now.
int32_t OpenPageCount();

// Orders a race: when a message dialog of `kind` opens for the `nth` time
// from now (counting from 1), it raises `word` ("entered" or "canceled") at
// once from its Open, ahead of whatever the state that opened it posts next.
// kind 0 forgets the order.
void AnswerDialogOnOpen(int32_t kind, int32_t nth, const std::string& word);

}  // namespace script_pages
