/*
 * Registers a forwarding VFS as SQLite's default and lets a process-wide switch make it fail.
 * Opening a file builds two objects in the one block SQLite allocates: a small head carrying the
 * method table here, and the base VFS's own file behind it. Later calls on that file arrive at the
 * head, step to the base file and forward. The switch is read at two points, when a file is opened
 * and when it is written, so reads, locks, truncation and syncs keep working during a fault.
 */
#include "support/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace quenlo::test {
namespace {

// Atomic because connections may write on other threads than the one that sets the fault. It is
// loaded afresh at each use, so a change also reaches writes to files that are already open.
std::atomic<DiskFault> g_fault{DiskFault::None};
// Null until installation, which uses it as the sign that the work is done.
sqlite3_vfs* g_base = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs g_vfs;

// A file of the base VFS with our methods in front: the base file's state follows ours.
struct FaultFile {
    // Has to stay the first member: SQLite knows the file by the address of this head, and
    // faultFile() casts that address back.
    sqlite3_file head;  // methods: kFileMethods
    // The base file starts right after this struct, in the extra room that szOsFile asks for. With
    // an 8-byte head and a base size of 120, SQLite allocates 128 bytes and the base file begins
    // at byte 8.
    sqlite3_file* base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultFile* faultFile(sqlite3_file* file) {
    return reinterpret_cast<FaultFile*>(file);
}

// Closes the base file but frees nothing, as the block holding both objects belongs to SQLite.
int faultClose(sqlite3_file* f) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods ? base->pMethods->xClose(base) : SQLITE_OK;
}
int faultRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xRead(base, buffer, amount, offset);
}
int faultWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    // Refused before the base sees the data, so the bytes already in the file stay as they were.
    if (g_fault.load() == DiskFault::Full) return SQLITE_FULL;
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xWrite(base, buffer, amount, offset);
}
int faultTruncate(sqlite3_file* f, sqlite3_int64 size) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xTruncate(base, size);
}
int faultSync(sqlite3_file* f, int flags) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xSync(base, flags);
}
int faultFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xFileSize(base, size);
}
int faultLock(sqlite3_file* f, int level) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xLock(base, level);
}
int faultUnlock(sqlite3_file* f, int level) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xUnlock(base, level);
}
int faultCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xCheckReservedLock(base, out);
}
int faultFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xFileControl(base, op, arg);
}
int faultSectorSize(sqlite3_file* f) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xSectorSize(base);
}
int faultDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xDeviceCharacteristics(base);
}
int faultShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xShmMap(base, page, size, extend, out);
}
int faultShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xShmLock(base, offset, n, flags);
}
void faultShmBarrier(sqlite3_file* f) {
    sqlite3_file* base = faultFile(f)->base();
    base->pMethods->xShmBarrier(base);
}
int faultShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* base = faultFile(f)->base();
    return base->pMethods->xShmUnmap(base, deleteFlag);
}

// Version 2 methods: the shared-memory calls WAL needs, no memory mapping (version 3).
const sqlite3_io_methods kFileMethods = {
    2,
    faultClose,
    faultRead,
    faultWrite,
    faultTruncate,
    faultSync,
    faultFileSize,
    faultLock,
    faultUnlock,
    faultCheckReservedLock,
    faultFileControl,
    faultSectorSize,
    faultDeviceCharacteristics,
    faultShmMap,
    faultShmLock,
    faultShmBarrier,
    faultShmUnmap,
    nullptr,
    nullptr,
};

int faultOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultFile* ours = faultFile(file);
    sqlite3_file* base = ours->base();
    // SQLite does not promise a zeroed block, and the test after the base's xOpen reads this
    // pMethods.
    std::memset(base, 0, std::size_t(g_base->szOsFile));
    // A null table tells SQLite that there is nothing to close, which covers the early return
    // below and a failed base open.
    ours->head.pMethods = nullptr;
    // Opens that ask only for reading skip this branch and go straight to the base.
    if (g_fault.load() == DiskFault::Unwritable && (flags & SQLITE_OPEN_READWRITE) != 0) {
        // As the platform's VFS does for a file it may read but not write: a file that exists
        // opens read-only, a new one cannot be made.
        int exists = 0;
        // A null name is SQLite's request for a temporary file, which cannot exist yet, so it is
        // refused like any new file.
        if (name == nullptr ||
            g_base->xAccess(g_base, name, SQLITE_ACCESS_EXISTS, &exists) != SQLITE_OK || !exists)
            return SQLITE_CANTOPEN;
        // Only the access bits change; the file type bits stay. For example 0x106 (main database,
        // create, read-write) becomes 0x101 (main database, read-only). The base receives these
        // flags along with outFlags, through which SQLite learns what access it got.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    const int rc = g_base->xOpen(g_base, name, base, flags, outFlags);
    // Set only once the base file has its methods, which is why the forwarding functions can use
    // base->pMethods unchecked.
    if (rc == SQLITE_OK && base->pMethods != nullptr) ours->head.pMethods = &kFileMethods;
    return rc;
}

int faultDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_base->xDelete(g_base, name, syncDir);
}
int faultAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_base->xAccess(g_base, name, flags, out);
}
int faultFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_base->xFullPathname(g_base, name, size, out);
}
void* faultDlOpen(sqlite3_vfs*, const char* name) {
    return g_base->xDlOpen(g_base, name);
}
void faultDlError(sqlite3_vfs*, int size, char* out) {
    g_base->xDlError(g_base, size, out);
}
void (*faultDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_base->xDlSym(g_base, handle, symbol);
}
void faultDlClose(sqlite3_vfs*, void* handle) {
    g_base->xDlClose(g_base, handle);
}
int faultRandomness(sqlite3_vfs*, int size, char* out) {
    return g_base->xRandomness(g_base, size, out);
}
int faultSleep(sqlite3_vfs*, int micros) {
    return g_base->xSleep(g_base, micros);
}
int faultCurrentTime(sqlite3_vfs*, double* out) {
    return g_base->xCurrentTime(g_base, out);
}
int faultGetLastError(sqlite3_vfs*, int size, char* out) {
    // The base may leave this method out; 0 then stands for no error code.
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, out) : 0;
}
int faultCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_base->xCurrentTimeInt64(g_base, out);
}

}  // namespace

void installDiskFaultVfs() {
    // A second pass would find this VFS as the default and take it for its own base, and every
    // forwarded call would then recurse without end.
    if (g_base != nullptr) return;
    sqlite3_initialize();
    g_base = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 makes SQLite look at xCurrentTimeInt64; the system call hooks of version 3 are not
    // offered.
    g_vfs.iVersion = 2;
    // Room for the head and the base file together, as FaultFile::base() expects.
    g_vfs.szOsFile = int(sizeof(FaultFile)) + g_base->szOsFile;
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "quenlo-test-faults";
    g_vfs.xOpen = faultOpen;
    g_vfs.xDelete = faultDelete;
    g_vfs.xAccess = faultAccess;
    g_vfs.xFullPathname = faultFullPathname;
    g_vfs.xDlOpen = faultDlOpen;
    g_vfs.xDlError = faultDlError;
    g_vfs.xDlSym = faultDlSym;
    g_vfs.xDlClose = faultDlClose;
    g_vfs.xRandomness = faultRandomness;
    g_vfs.xSleep = faultSleep;
    g_vfs.xCurrentTime = faultCurrentTime;
    g_vfs.xGetLastError = faultGetLastError;
    g_vfs.xCurrentTimeInt64 = faultCurrentTimeInt64;
    // Comes last, when the table is complete. The 1 makes it the default for connections opened
    // from here on; those already open keep the VFS they started with.
    sqlite3_vfs_register(&g_vfs, 1);
}

ScopedDiskFault::ScopedDiskFault(DiskFault fault) {
    installDiskFaultVfs();
    set(fault);
}

ScopedDiskFault::~ScopedDiskFault() {
    set(DiskFault::None);
}

void ScopedDiskFault::set(DiskFault fault) {
    // The scope object stores nothing itself, so with nested scopes the last call wins, and the
    // end of an inner scope clears the outer one's fault too.
    g_fault.store(fault);
}

}  // namespace quenlo::test
