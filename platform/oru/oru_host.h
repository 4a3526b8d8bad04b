// What the host program (and the tools and tests standing in for it) does to
// the framework that the module never does: load and unload plug-ins, run
// frames and time, inspect and inject, render, and run the script
// interpreter behind uidriver and the host's --script mode. core/, pages/,
// mailer/ and mailapi/ never include it (a test checks).
//
// Every call is safe from any thread. When the UI thread runs, the work is
// handed to it and awaited (bounded: kOruHostWaitUs); otherwise it runs on the
// calling thread under the UI lock. A caller that holds the UI lock itself
// while the UI thread runs must not call in (the UI thread would wait for it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/oru/oru.h"

// How long a call waits for the UI thread to run its work.
inline constexpr uint32_t kOruHostWaitUs = 10'000'000;

// ---------------------------------------------------------------------------
// The plug-in
// ---------------------------------------------------------------------------
// Loads the plug-in `name` with the resources of `file` (a host path; null or
// "" for a plug-in without resources), so that OruPlugin::Find answers it.
// 0, kOruErrorInvalidArgument (null or empty name, a name over 63 or a path
// over 4095 characters, a malformed resource file: the line and reason go to
// stderr), kOruErrorNotFound (the file cannot be read), kOruErrorBusy
// (already loaded), kOruErrorNoMemory (at most 8 plug-ins).
int32_t OruHost_LoadPlugin(const char* name, const char* file);
// Closes its pages and unloads it. 0, kOruErrorNotFound, kOruErrorBusy while
// surfaces of its image context live beyond its own images (the plug-in
// stays loaded; its pages are closed).
int32_t OruHost_UnloadPlugin(const char* name);
// The host's handler of the plug-in's requests (UnknownCC31A095); null removes.
void OruHost_SetPluginRequestHandler(OruPluginRequestHandler handler, void* userData);

// ---------------------------------------------------------------------------
// Frames and time
// ---------------------------------------------------------------------------
// Live frames: 60 a second on the UI thread (which must run). Off: frames
// only through OruHost_Frame. 0, kOruErrorState (live without a UI thread).
int32_t OruHost_SetLiveFrames(bool live);
bool OruHost_IsLive();
// Runs `count` frames. 0, kOruErrorTimeout.
int32_t OruHost_Frame(int32_t count = 1);
uint64_t OruHost_GetFrameCount();
// Runs the main queue's calls and frames until no call waits and no frame
// work is left (a page to build, a list change, a row to make), at most
// `maxFrames` frames and `timeoutUs`. 0, kOruErrorTimeout.
int32_t OruHost_RunUntilIdle(uint32_t timeoutUs = kOruHostWaitUs, int32_t maxFrames = 1000);
// Stops the settable clock where it is; AdvanceTime moves it.
void OruHost_FreezeTime();
void OruHost_AdvanceTime(uint32_t milliseconds);
// What is still pending: jobs queued or running over every job queue of the
// process; widgets with a transition, a delay or an animation that will end;
// widgets whose only timed state is a transition repeating until the property
// is set again (a turning busy indicator), which never ends by itself.
struct OruHostPendingWork {
    int32_t jobs = 0;
    int32_t timers = 0;
    int32_t repeating = 0;
};
int32_t OruHost_GetPendingWork(OruHostPendingWork* out);
// Runs `function(argument)` on the UI thread (or here, under the UI lock).
int32_t OruHost_RunOnUi(void (*function)(void* argument), void* argument,
                        uint32_t timeoutUs = kOruHostWaitUs);

// ---------------------------------------------------------------------------
// Inspection
// ---------------------------------------------------------------------------
// Deterministic UTF-8 of the top page and what covers it:
//   == page NAME 0xHASH ==
//   one line per visible widget in tree order, two spaces a level:
//   KIND NAME [disabled] "text" image=NAME|surface WxH rows=N shown=A-B
//   popup D: [item] ...
//   dialog A|B|C|record string=0x%08x code=0x%08x "text" [BUTTON] ...
// NAME is the run-time name, else the resource name, else 0x%08x.
std::string OruHost_Render();
// The top page (the newest shown page of layer 0), or null.
OruPage* OruHost_GetTopPage();
// The open pages, in creation order.
std::vector<OruPage*> OruHost_GetPages();
// "0xCODE PATH" for each event raised since the last call (PATH: the
// child-index path from the widget's page root, "root" for the root).
std::vector<std::string> OruHost_TakeEvents();
// The plug-in requests made so far ({plug-in name, code}).
std::vector<std::pair<std::string, int32_t>> OruHost_GetPluginRequests();
// Feedback effects played so far.
std::vector<int32_t> OruHost_GetFeedback();
// The rvt log (platform/rvt/rvt_log.h).
std::vector<std::string> OruHost_GetRvtLog();
// Finds a widget from the top page root: "root", "0x..." (a fixed id),
// "name:TEXT" (a run-time name) or a resource name. Null when none.
OruWidget* OruHost_FindWidget(const std::string& idText);

// ---------------------------------------------------------------------------
// Injection (the uidriver commands)
// ---------------------------------------------------------------------------
// Answers "ok" or "refused disabled|hidden|locked|covered".
std::string OruHost_Press(OruWidget* widget);
std::string OruHost_Focus(OruWidget* widget);
std::string OruHost_Tap(OruWidget* widget);
std::string OruHost_Next(OruWidget* widget);
// Types into a text box: "ok", "refused ..." or "refused readonly".
std::string OruHost_Type(OruWidget* widget, const OruWString& text);
// Ends the box's entry: "ok" or "refused ...".
std::string OruHost_Commit(OruWidget* widget);
// Raises any event on a widget (the record may be null).
int32_t OruHost_Raise(OruWidget* widget, uint32_t code, OruEvent* event);
// The top dialog answers `code`: "result CODE" or "none".
std::string OruHost_Answer(int32_t code);

// ---------------------------------------------------------------------------
// The script interpreter (uidriver; the host's --script mode)
// ---------------------------------------------------------------------------
// Runs one command line and fills *answer (several lines for render and
// events, ended by "end"; no final line feed). 0, or 2 for a bad command (the
// answer is "error ..."). IDs are "0x..." (a fixed id), resource names or
// "name:TEXT" (a run-time name), searched from the top page root ("root");
// TEXT runs to the end of the line. The commands and their answers:
//   open|close PAGE          ok | failed | 0x%08x (close's status)
//   apply PARENT TEMPLATE    0 | 0x%08x
//   find PARENT ID           the child-index path from PARENT ("3/0/1") | none
//   rename ID NAME           ok
//   enable|disable ID        ok
//   show|hide ID MS          ok (the change takes effect MS from now)
//   set ID PROP X Y Z W [MS] ok (PROP: position colour opacity size rotation;
//                            MS: a linear transition of that length)
//   get ID PROP|visible|enabled|text   four %g numbers | 0 or 1 | the text
//   press|focus|tap|next|commit ID     ok | refused disabled|hidden|locked|covered
//   type ID TEXT             ok | refused ... | refused readonly
//   row N                    presses the first button of row N of the list in
//                            view, or of item N of the top popup
//   background               presses the top popup's frame outside its list
//   events                   "0xCODE PATH" per event raised since the last call
//   list PARENT N            ok: a "file_list" of 942 x 404 under PARENT fed N
//                            rows of template 0x27ad384a, 108 high
//   scroll ROW               ok: the list in view scrolls ROW to its top
//   rows                     held N first A last B released R
//   dialog A|B|C TEXT        ok | 0x%08x;  dialog close: ok | none
//   answer CODE              result CODE | none
//   measure TEXT             W H
//   frame                    ok: one frame
//   tick MS                  ok: the clock moves MS forward, then one frame
//   render                   OruHost_Render's lines
int32_t OruHost_Execute(const std::string& line, std::string* answer);
// Reads commands from `in` until its end, writing each answer and a line
// feed to `out`. 0, or 2 when any command was bad.
int32_t OruHost_RunScript(FILE* in, FILE* out);
