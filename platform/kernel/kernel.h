// QelLibKernel and QelThreadmgr: the kernel (stand-in).
//
// Contract:
// - Results are int32_t: 0 (or a positive id or count) on success, an error
//   code with the high bit set otherwise (the kLibKernelError* constants).
//   File-system errors are 0x80010000 | errno (0x80010011 already exists,
//   0x80010002 no such file).
// - Object ids (mutexes, semaphores, threads, event flags, files, folders) are
//   positive. A stale or made-up id answers kLibKernelErrorUnknownId (files:
//   kLibKernelErrorBadFileId) and touches nothing.
// - Waits and delays are in microseconds. A time-out is passed by pointer: null
//   means no limit; otherwise the wait gives up after that many microseconds
//   with kLibKernelErrorWaitTimeout (0x80028005) and the pointer gets the time
//   left (0 after a time-out).
// - Names of kernel objects are at most 31 bytes.
// - Paths are device paths "<device>:<rest>" (for example "ur0:mail/x" or a
//   mount point such as "mail0:/x"). They map to $QEL_ROOT/<device>/<rest>;
//   QEL_ROOT defaults to $XDG_STATE_HOME/msgdialog or ~/.local/state/msgdialog.
//   Refused with kLibKernelErrorBadPath: ".." components, a missing or unknown
//   device, a device name over 14 characters, paths too long for the host.
//   Permission arguments are ignored: files are created 0644, folders 0755.
// - Event flags are shared between processes (by name, under $QEL_ROOT); the
//   other objects are per process.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kLibKernelErrorIllegalArgument = static_cast<int32_t>(0x80020003);
inline constexpr int32_t kLibKernelErrorNoMemory = static_cast<int32_t>(0x80020190);
inline constexpr int32_t kLibKernelErrorUnknownId = static_cast<int32_t>(0x800201A0);
inline constexpr int32_t kLibKernelErrorNameTooLong = static_cast<int32_t>(0x800201A1);
inline constexpr int32_t kLibKernelErrorNotFound = static_cast<int32_t>(0x800201A2);
inline constexpr int32_t kLibKernelErrorExists = static_cast<int32_t>(0x800201A3);
inline constexpr int32_t kLibKernelErrorWaitTimeout = static_cast<int32_t>(0x80028005);
inline constexpr int32_t kLibKernelErrorWaitDeleted = static_cast<int32_t>(0x80028006);
inline constexpr int32_t kLibKernelErrorWaitCanceled = static_cast<int32_t>(0x80028007);
inline constexpr int32_t kLibKernelErrorWouldDeadlock = static_cast<int32_t>(0x80028040);
inline constexpr int32_t kLibKernelErrorNotOwner = static_cast<int32_t>(0x80028041);
inline constexpr int32_t kLibKernelErrorCountOverflow = static_cast<int32_t>(0x80028042);
inline constexpr int32_t kLibKernelErrorThreadNotDormant = static_cast<int32_t>(0x80028043);
inline constexpr int32_t kLibKernelErrorThreadDormant = static_cast<int32_t>(0x80028044);
inline constexpr int32_t kLibKernelErrorBadPath = static_cast<int32_t>(0x80010016);
inline constexpr int32_t kLibKernelErrorBadFileId = static_cast<int32_t>(0x80010009);
inline constexpr int32_t kLibKernelErrorFileExists = static_cast<int32_t>(0x80010011);
inline constexpr int32_t kLibKernelErrorNoSuchFile = static_cast<int32_t>(0x80010002);

// ---------------------------------------------------------------------------
// Ids
// ---------------------------------------------------------------------------
// The calling thread's id (the kernel's thread id; positive).
int32_t LibKernel_GetThreadId();
// The calling process's id (positive).
int32_t Threadmgr_GetProcessId();

// ---------------------------------------------------------------------------
// Named per-process mutex
// ---------------------------------------------------------------------------
// Attribute 0x80 makes the mutex findable by name (LibKernel_OpenMutex); other
// bits are ignored. initialCount 0 creates it free; n > 0 creates it held n
// times by the caller. kLibKernelErrorExists when a findable mutex of that
// name exists.
inline constexpr uint32_t kLibKernelMutexAttrOpenable = 0x80;
[[nodiscard]] int32_t LibKernel_CreateMutex(const char* name, uint32_t attribute,
                                            int32_t initialCount);
// A further id for the findable mutex `name`; kLibKernelErrorNotFound.
[[nodiscard]] int32_t LibKernel_OpenMutex(const char* name);
// Takes the mutex `count` (>= 1) times. The holder locking it again gets
// kLibKernelErrorWouldDeadlock at once. Waits while another thread holds it.
[[nodiscard]] int32_t LibKernel_LockMutex(int32_t mutexId, int32_t count, uint32_t* timeoutUs);
// Gives `count` units back; the mutex is free when its count reaches 0.
// kLibKernelErrorNotOwner for a thread that does not hold it,
// kLibKernelErrorIllegalArgument for more units than held.
[[nodiscard]] int32_t LibKernel_UnlockMutex(int32_t mutexId, int32_t count);
// Closes one id; the mutex goes away with its last id (its name is free again).
int32_t LibKernel_CloseMutex(int32_t mutexId);
// Same as closing the creator's id.
int32_t LibKernel_DeleteMutex(int32_t mutexId);

// ---------------------------------------------------------------------------
// Counting semaphores
// ---------------------------------------------------------------------------
// 0 <= initialCount <= maxCount, maxCount >= 1.
[[nodiscard]] int32_t LibKernel_CreateSema(const char* name, uint32_t attribute, int32_t initialCount,
                                           int32_t maxCount);
// Takes `need` units (1..maxCount), waiting until they are there. Waiters are
// served in arrival order.
[[nodiscard]] int32_t LibKernel_WaitSema(int32_t semaId, int32_t need, uint32_t* timeoutUs);
// Returns `count` units; kLibKernelErrorCountOverflow when the count would
// pass the maximum (nothing changes then).
[[nodiscard]] int32_t LibKernel_SignalSema(int32_t semaId, int32_t count);
// Waiters wake with kLibKernelErrorWaitDeleted.
int32_t LibKernel_DeleteSema(int32_t semaId);
// Current count, or an error.
[[nodiscard]] int32_t LibKernel_GetSemaCount(int32_t semaId);

// ---------------------------------------------------------------------------
// Kernel threads
// ---------------------------------------------------------------------------
// Entry of a kernel thread: the size and address of the thread's own copy of
// the argument block given to LibKernel_StartThread; its result is the exit
// status.
typedef int32_t (*LibKernelThreadEntry)(uint32_t argumentSize, void* argument);
// A dormant thread; it runs once started. Priority is recorded, the stack is
// at least 256 KiB.
[[nodiscard]] int32_t LibKernel_CreateThread(const char* name, LibKernelThreadEntry entry,
                                             uint32_t priority, uint32_t stackSize,
                                             uint32_t attribute);
// Starts a dormant (or ended and waited-for) thread with a copy of the
// argument block (argumentSize 0: a null argument).
[[nodiscard]] int32_t LibKernel_StartThread(int32_t threadId, uint32_t argumentSize,
                                            const void* argument);
// Waits for the thread's end; *exitStatus (may be null) gets its result.
// kLibKernelErrorThreadDormant when it was never started.
[[nodiscard]] int32_t LibKernel_WaitThreadEnd(int32_t threadId, int32_t* exitStatus,
                                              uint32_t* timeoutUs);
// Frees an ended (or never started) thread; kLibKernelErrorThreadNotDormant
// while it runs.
int32_t LibKernel_DeleteThread(int32_t threadId);
// Suspends the calling thread.
int32_t LibKernel_DelayThread(uint32_t microseconds);

// ---------------------------------------------------------------------------
// Console identity and randomness
// ---------------------------------------------------------------------------
// The console's 16-byte open id, a setting: $QEL_OPEN_ID as 32 hex digits when
// set, else a fixed default (tests set it through the seam).
struct LibKernelOpenId {
    uint8_t data[16];
};
[[nodiscard]] int32_t LibKernel_GetOpenId(LibKernelOpenId* openId);
// A fresh 32-bit value from the system's random source on every call.
uint32_t LibKernel_GetRandomWord();

// ---------------------------------------------------------------------------
// Event flags (also across processes)
// ---------------------------------------------------------------------------
// Wait modes: bit 0x1 returns when any bit of the pattern is set (else all
// must be); 0x2 clears every bit on return; 0x4 clears the returned bits of
// the pattern. Mode 5 = any bit, clearing what it returns.
inline constexpr uint32_t kLibKernelEventWaitAnd = 0x0;
inline constexpr uint32_t kLibKernelEventWaitOr = 0x1;
inline constexpr uint32_t kLibKernelEventWaitClearAll = 0x2;
inline constexpr uint32_t kLibKernelEventWaitClearPattern = 0x4;
// Creates the flag `name` with its bits set to `initialPattern`; a flag of
// that name left by an earlier creator is taken over and reset.
[[nodiscard]] int32_t Threadmgr_CreateEventFlag(const char* name, uint32_t attribute,
                                                uint32_t initialPattern);
// Opens an existing flag; kLibKernelErrorNotFound.
[[nodiscard]] int32_t Threadmgr_OpenEventFlag(const char* name);
[[nodiscard]] int32_t Threadmgr_SetEventFlag(int32_t flagId, uint32_t bits);
// Keeps only the bits set in `keepPattern`.
[[nodiscard]] int32_t Threadmgr_ClearEventFlag(int32_t flagId, uint32_t keepPattern);
// Waits until the pattern is met (mode above); *outBits (may be null) gets the
// flag's bits as they were when the wait was met, before any clearing.
[[nodiscard]] int32_t LibKernel_WaitEventFlag(int32_t flagId, uint32_t pattern, uint32_t mode,
                                              uint32_t* outBits, uint32_t* timeoutUs);
// Ends the wait through this id of this process now in progress, or, when
// none is, the next one, with kLibKernelErrorWaitCanceled (one wait per call).
// The flag's bits do not change and no other id or process is woken: this is
// how a process stops its own waiter without a bit on a flag shared with
// others.
[[nodiscard]] int32_t Threadmgr_WakeEventFlagWaits(int32_t flagId);
// Bits now, without waiting.
[[nodiscard]] int32_t Threadmgr_PollEventFlag(int32_t flagId, uint32_t* outBits);
// Closes this process's id; the flag itself stays for the other processes.
int32_t Threadmgr_CloseEventFlag(int32_t flagId);
// Closes the id and removes the flag's name.
int32_t Threadmgr_DeleteEventFlag(int32_t flagId);

// ---------------------------------------------------------------------------
// Files, folders and file status
// ---------------------------------------------------------------------------
// Open flags: 0x1 read, 0x2 write, 0x200 create, 0x400 truncate; 0x10000 is
// ignored; any other bit answers kLibKernelErrorIllegalArgument. Only an open
// that writes or creates, and LibKernel_MakeDir, create the root and the
// device folder of a path; reads and look-ups leave the tree as it is.
inline constexpr uint32_t kLibKernelOpenRead = 0x1;
inline constexpr uint32_t kLibKernelOpenWrite = 0x2;
inline constexpr uint32_t kLibKernelOpenCreate = 0x200;
inline constexpr uint32_t kLibKernelOpenTruncate = 0x400;
// Permission 0600 (octal): the file is created owner read/write only, and
// an existing one is made so. Every other permission argument is ignored and
// files are created 0644.
inline constexpr uint32_t kLibKernelModeOwnerOnly = 0600;
// A file id for Iofilemgr_Read/Write/Seek/Close (platform/iofilemgr/iofilemgr.h).
[[nodiscard]] int32_t LibKernel_OpenFile(const char* path, uint32_t flags, uint32_t mode);

inline constexpr uint32_t kLibKernelStatDirectory = 0x1000;
inline constexpr uint32_t kLibKernelStatRegular = 0x2000;
struct LibKernelFileStat {
    uint32_t mode;        // kLibKernelStatDirectory or kLibKernelStatRegular, | 0x1FF permissions
    uint32_t reserved;
    uint64_t size;        // bytes
    uint64_t accessTick;  // UTC ticks
    uint64_t modifyTick;
    uint64_t changeTick;
};
[[nodiscard]] int32_t LibKernel_GetFileStat(const char* path, LibKernelFileStat* stat);
// 0, or 0x80010011 when it exists already.
[[nodiscard]] int32_t LibKernel_MakeDir(const char* path, uint32_t mode);
[[nodiscard]] int32_t LibKernel_RemoveDir(const char* path);
[[nodiscard]] int32_t LibKernel_RemoveFile(const char* path);

struct LibKernelDirEntry {
    LibKernelFileStat stat;
    char name[256];  // NUL-terminated; longer host names are skipped
};
[[nodiscard]] int32_t LibKernel_OpenDir(const char* path);
// 1 with the next entry ("." and ".." are skipped), 0 at the end, or an error.
[[nodiscard]] int32_t LibKernel_ReadDir(int32_t dirId, LibKernelDirEntry* entry);
int32_t LibKernel_CloseDir(int32_t dirId);

// The host path of a device path, for the one layer that must hand a path to a
// host library (SQLite). 0, kLibKernelErrorBadPath, or
// kLibKernelErrorIllegalArgument when `size` cannot hold it.
[[nodiscard]] int32_t LibKernel_GetHostPath(const char* path, char* hostPath, size_t size);
