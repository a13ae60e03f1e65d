#pragma once

// A full disk and an unwritable file for tests, at SQLite's file layer: a VFS over the
// platform's own that passes everything through, except that while told to it fails every write
// (SQLITE_FULL, as a full file system does) or every open for writing (SQLITE_CANTOPEN, as a file
// the process may not write does). Installed as the default VFS of the test process, so the app's
// connections use it without knowing. Main thread of the test; the state is process-wide.

namespace quenlo::test {

enum class DiskFault { None, Full, Unwritable };

// Makes the VFS SQLite's default. The test programs' main calls it before any test runs, so every
// connection a test makes, early or late, goes through it (passing everything through until a
// fault is set).
void installDiskFaultVfs();

// Installs the VFS (once) and sets the fault that the writes and opens from now on meet; restores
// None when destroyed.
class ScopedDiskFault {
public:
    explicit ScopedDiskFault(DiskFault fault);
    ~ScopedDiskFault();
    ScopedDiskFault(const ScopedDiskFault&) = delete;
    ScopedDiskFault& operator=(const ScopedDiskFault&) = delete;
    void set(DiskFault fault);
};

}  // namespace quenlo::test
