/*
 * Works on entries beneath one folder in such a way that no path, "..", or symbolic link leads out
 * of it. Paths become UTF-8 bytes first; an operation then either opens the whole path through
 * openBytes, or has parentOf open the holding folder and acts on the last name with an *at call.
 * openBytes asks the kernel to resolve the path and falls back to walk, which resolves it name by
 * name. Once a folder is open, work continues from its descriptor and not from its path, so a
 * rename elsewhere cannot redirect it.
 */
#include "script/beneath_dir.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace quenlo::script {

namespace {

#ifdef O_PATH
// An O_PATH descriptor only marks a place: it serves fstat and the *at calls without read
// permission on the entry, but its contents cannot be read through it.
constexpr int kLookupFlags = O_PATH;
#else
constexpr int kLookupFlags = O_RDONLY;
#endif
constexpr int kMaxLinks = 40;

// Cleared the first time the kernel answers that it has no openat2 (or a filter forbids it).
std::atomic<bool> g_kernelResolves{true};

// Empty names and "." are dropped, but ".." is kept because what it steps out of depends on the
// links before it: "a//./b/../c" gives a, b, "..", c.
std::vector<QByteArray> namesOf(const QByteArray& path) {
    std::vector<QByteArray> names;
    for (const QByteArray& name : path.split('/'))
        if (!name.isEmpty() && name != ".") names.push_back(name);
    return names;
}

// An empty folder stands for the root itself, so no slash is put in front of the name; that would
// make the result an absolute path.
QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.isEmpty() ? name : folder + '/' + name;
}

// The bytes the kernel is given for a path; nullopt (EINVAL) when it holds NUL, at which the
// kernel would cut it short, so that it named another entry.
std::optional<QByteArray> pathBytes(const QString& path) {
    QByteArray bytes = path.toUtf8();
    if (!bytes.contains('\0')) return bytes;
    errno = EINVAL;
    return std::nullopt;
}

// Also serves as the test for a link, since readlinkat fails on anything else. It cuts a long
// target short without an error, so a completely filled buffer counts as a failure and a shortened
// target is not followed.
std::optional<QByteArray> linkTarget(int folder, const QByteArray& name) {
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(folder, name.constData(), buffer, sizeof buffer);
    if (length < 0 || size_t(length) >= sizeof buffer) return std::nullopt;
    return QByteArray(buffer, length);
}

std::optional<struct stat> statusOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return info;
}

// write may accept fewer bytes than offered, so the rest is offered again from where it stopped. A
// signal before any byte was written just repeats the call; a result of 0 counts as failure, which
// keeps the loop from spinning.
bool writeAll(int fd, const char* data, ssize_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

}  // namespace

// release leaves -1 in other, so one object closes the descriptor. Without the self check,
// assigning an object to itself would close the descriptor it is about to keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
}

// canonicalFilePath is empty for a path that does not exist; isInside then refuses every absolute
// link.
BeneathDir::BeneathDir(const QString& path, Resolution resolution)
    : m_path(path),
      m_canonicalPath(QFileInfo(path).canonicalFilePath().toUtf8()),
      m_resolution(resolution),
      m_fd(::open(path.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

UniqueFd BeneathDir::open(const QString& relative, int flags, mode_t mode) const {
    const std::optional<QByteArray> bytes = pathBytes(relative);
    return bytes ? openBytes(*bytes, flags, mode) : UniqueFd();
}

UniqueFd BeneathDir::openBytes(const QByteArray& relative, int flags, mode_t mode) const {
    if (!isValid()) {
        errno = EBADF;
        return UniqueFd();
    }
    flags |= O_CLOEXEC;
#if defined(__linux__) && defined(SYS_openat2)
    if (m_resolution == Resolution::Kernel && g_kernelResolves.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = std::uint64_t(flags);
        // openat2 rejects a mode other than 0 with EINVAL when nothing is to be created, whereas
        // open ignores it.
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        // An empty path would fail with ENOENT; "." names the folder itself.
        const QByteArray path = relative.isEmpty() ? QByteArray(".") : relative;
        const long fd = syscall(SYS_openat2, m_fd.get(), path.constData(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(int(fd));
        // These three errors turn openat2 off for every BeneathDir in the process, and the call
        // goes on to walk. EXDEV also goes on to walk, but leaves the flag set. Other errors, such
        // as ENOENT, are the final answer. Relaxed order is enough because the flag guards no
        // other data: a thread that sees it late makes one more failing call.
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG)
            g_kernelResolves.store(false, std::memory_order_relaxed);
        // The kernel refuses every absolute link; the walk takes one that names a place inside.
        else if (errno != EXDEV)
            return UniqueFd();
    }
#endif
    return walk(relative, flags, mode);
}

// Names are taken from the front of pending, and a link is replaced there by the names of its
// target. For "a/l/f" with l pointing to "../b", a is entered, then l turns pending into "..", b,
// f; ".." leaves a, b is entered from the root, and f is opened in it.
UniqueFd BeneathDir::walk(const QByteArray& relative, int flags, mode_t mode) const {
    const std::vector<QByteArray> start = namesOf(relative);
    std::deque<QByteArray> pending(start.begin(), start.end());
    std::vector<UniqueFd> folders;  // the folders entered beneath the root, the current one last
    const auto current = [&] { return folders.empty() ? m_fd.get() : folders.back().get(); };
    int links = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        // Stepping up drops the last descriptor instead of opening "..", so it returns to the
        // folder the walk came from even if the current one has been moved since. With no folder
        // entered, the step would leave the root.
        if (name == "..") {
            if (folders.empty()) {
                errno = EXDEV;
                return UniqueFd();
            }
            folders.pop_back();
            continue;
        }
        const bool last = pending.empty();
        // With O_NOFOLLOW a link as the last name is not expanded but reaches the final openat as
        // it is. Links before it are still followed.
        if (!last || !(flags & O_NOFOLLOW)) {
            if (const std::optional<QByteArray> target = linkTarget(current(), name)) {
                // The count covers the whole walk, so 40 links pass and the 41st fails. A link to
                // itself would otherwise put its own name back into pending forever.
                if (++links > kMaxLinks) {
                    errno = ELOOP;
                    return UniqueFd();
                }
                QByteArray rest = *target;
                if (rest.startsWith('/')) {
                    if (!isInside(rest)) {
                        errno = EXDEV;
                        return UniqueFd();
                    }
                    // An absolute target restarts at the root: with the canonical path
                    // "/srv/files", the target "/srv/files/a/b" leaves "/a/b", whose leading slash
                    // namesOf drops.
                    rest = rest.mid(m_canonicalPath.size());
                    folders.clear();
                }
                const std::vector<QByteArray> names = namesOf(rest);
                pending.insert(pending.begin(), names.begin(), names.end());
                continue;
            }
        }
        // Not a link (or it just stopped being one): O_NOFOLLOW makes sure none is followed.
        if (!last) {
            // The entry may have become a link since linkTarget looked; O_NOFOLLOW then makes the
            // open fail instead of following an unchecked target.
            const int fd = openat(current(), name.constData(),
                                  kLookupFlags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return UniqueFd();
            folders.emplace_back(fd);
            continue;
        }
        return UniqueFd(openat(current(), name.constData(), flags | O_NOFOLLOW, mode));
    }
    // The path ended on a folder reached by "..", by a link, or is empty: open that folder.
    return UniqueFd(openat(current(), ".", flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW)));
}

// For "a/b/c" this gives a descriptor of a/b and the name "c"; links among the folders are
// followed beneath the root. A path without a last name, such as "" or ".", fails with EINVAL.
std::optional<BeneathDir::Parent> BeneathDir::parentOf(const QString& relative) const {
    const std::optional<QByteArray> bytes = pathBytes(relative);
    if (!bytes) return std::nullopt;
    std::vector<QByteArray> names = namesOf(*bytes);
    // The last name is used as it is, in the folder that holds it: ".." there would step up.
    if (names.empty() || names.back() == "..") {
        errno = EINVAL;
        return std::nullopt;
    }
    QByteArray name = names.back();
    names.pop_back();
    UniqueFd folder = openBytes(QByteArrayList(names.begin(), names.end()).join('/'),
                                kLookupFlags | O_DIRECTORY, 0);
    if (!folder.isValid()) return std::nullopt;
    return Parent{std::move(folder), std::move(name)};
}

std::unique_ptr<QFile> BeneathDir::openFile(const QString& relative, int flags,
                                            QIODevice::OpenMode mode) const {
    UniqueFd fd = open(relative, flags);
    if (!fd.isValid()) return nullptr;
    auto file = std::make_unique<QFile>();
    // The name is there for the file's users; the open below works on the descriptor and does not
    // look the path up again.
    file->setFileName(m_path + QLatin1Char('/') + relative);
    if (!file->open(fd.get(), mode, QFileDevice::AutoCloseHandle)) return nullptr;
    // QFile closes the descriptor once its open has succeeded, so ownership is given up only here.
    // On the failing return above, fd still owns it and closes it.
    fd.release();
    return file;
}

std::optional<struct stat> BeneathDir::status(const QString& relative) const {
    const UniqueFd fd = open(relative, kLookupFlags);
    if (!fd.isValid()) return std::nullopt;
    return statusOf(fd.get());
}

std::optional<struct stat> BeneathDir::entryStatus(const QString& relative) const {
    const std::optional<Parent> parent = parentOf(relative);
    // parentOf refuses the empty path because it has no last name, so the folder itself is asked
    // for through status.
    if (!parent) return relative.isEmpty() ? status(relative) : std::nullopt;
    struct stat info {};
    if (fstatat(parent->fd.get(), parent->name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

// Each prefix is created in turn, for "a/b/c" first "a", then "a/b", then "a/b/c", and parentOf
// resolves each one anew. A ".." is not created but stays in the prefix, where it steps up during
// resolution. The empty path creates nothing and succeeds if the root opens.
bool BeneathDir::makeFolders(const QString& relative) const {
    const std::optional<QByteArray> bytes = pathBytes(relative);
    if (!bytes) return false;
    QByteArray reached;
    for (const QByteArray& name : namesOf(*bytes)) {
        const QByteArray next = joined(reached, name);
        if (name != "..") {
            const std::optional<Parent> parent = parentOf(QString::fromUtf8(next));
            if (!parent) return false;
            // EEXIST may mean a folder, a file or a link. The O_DIRECTORY open at the end decides
            // whether the whole path leads to a folder.
            if (mkdirat(parent->fd.get(), parent->name.constData(), 0777) != 0 && errno != EEXIST)
                return false;
        }
        reached = next;
    }
    const UniqueFd folder = openBytes(reached, kLookupFlags | O_DIRECTORY, 0);
    return folder.isValid();
}

// A failure inside a folder does not stop the work: the remaining entries are still removed, and
// the result is false.
bool BeneathDir::remove(const QString& relative) const {
    const std::optional<Parent> parent = parentOf(relative);
    if (!parent) return false;
    struct stat info {};
    if (fstatat(parent->fd.get(), parent->name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) return unlinkat(parent->fd.get(), parent->name.constData(), 0) == 0;

    // A folder: emptied one level at a time from a stack of open folders, never entering a link.
    struct Level {
        DIR* dir;
        QByteArray name;  // in the folder below it on the stack (the parent for the first)
    };
    // O_NOFOLLOW covers an entry that was a folder at fstatat and has become a link since. After
    // fdopendir succeeds the stream owns the descriptor, and closedir closes both.
    const auto enter = [](int folder, const QByteArray& name) -> DIR* {
        const int fd =
            openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return nullptr;
        DIR* dir = fdopendir(fd);
        if (!dir) ::close(fd);
        return dir;
    };
    std::vector<Level> stack;
    DIR* top = enter(parent->fd.get(), parent->name);
    if (!top) return false;
    stack.push_back({top, parent->name});
    bool ok = true;
    while (!stack.empty()) {
        DIR* dir = stack.back().dir;
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") continue;
            struct stat child {};
            if (fstatat(dirfd(dir), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
                continue;
            }
            if (S_ISDIR(child.st_mode)) {
                if (DIR* below = enter(dirfd(dir), name))
                    stack.push_back({below, name});
                else
                    ok = false;
            } else if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) {
                ok = false;
            }
            continue;
        }
        // The name is copied because pop_back destroys the level that holds it. The emptied folder
        // is then removed through the level now on top: for d holding e, e goes through d's
        // descriptor, and d, the last on the stack, through the parent's.
        const QByteArray name = stack.back().name;
        closedir(dir);
        stack.pop_back();
        const int holder = stack.empty() ? parent->fd.get() : dirfd(stack.back().dir);
        if (unlinkat(holder, name.constData(), AT_REMOVEDIR) != 0) ok = false;
    }
    return ok;
}

// The target is tried by opening it, so a link to a missing entry is refused too. With parent
// "a/b" and target "../c" the path tried is "a/b/../c".
bool BeneathDir::linkStaysBeneath(const QByteArray& parent, const QByteArray& target) const {
    if (!target.startsWith('/'))
        return openBytes(joined(parent, target), kLookupFlags, 0).isValid();
    if (!isInside(target)) return false;
    // The remainder keeps its leading slash, as in "/a". The kernel refuses that as absolute with
    // EXDEV, which hands it to walk, where the slash is dropped.
    return openBytes(target.mid(m_canonicalPath.size()), kLookupFlags, 0).isValid();
}

// The added slash keeps "/srv/files2" from counting as inside "/srv/files". This compares text
// only: "/srv/files/../x" passes here and is refused later, at the ".." of the resolution. The
// check for an empty canonical path is needed because every absolute path starts with "/".
bool BeneathDir::isInside(const QByteArray& absolute) const {
    return !m_canonicalPath.isEmpty() &&
           (absolute == m_canonicalPath || absolute.startsWith(m_canonicalPath + '/'));
}

bool BeneathDir::linksInsideStayBeneath(int fd, const QByteArray& place) const {
    struct Level {
        DIR* dir;
        QByteArray place;
    };
    std::vector<Level> stack;
    // fd may be an O_PATH descriptor, which cannot list entries, so the folder is opened again for
    // reading. The stream also gets a descriptor of its own to close, and the caller keeps fd.
    const int first = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = first < 0 ? nullptr : fdopendir(first);
    if (!dir) {
        if (first >= 0) ::close(first);
        return false;
    }
    stack.push_back({dir, place});
    bool ok = true;
    while (!stack.empty() && ok) {
        Level& level = stack.back();
        const dirent* entry = readdir(level.dir);
        if (!entry) {
            closedir(level.dir);
            stack.pop_back();
            continue;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat child {};
        if (fstatat(dirfd(level.dir), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISLNK(child.st_mode)) {
            const std::optional<QByteArray> target = linkTarget(dirfd(level.dir), name);
            ok = target && linkStaysBeneath(level.place, *target);
        } else if (S_ISDIR(child.st_mode)) {
            const int below = openat(dirfd(level.dir), entry->d_name,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* belowDir = below < 0 ? nullptr : fdopendir(below);
            if (!belowDir) {
                if (below >= 0) ::close(below);
                ok = false;
            } else {
                // The place is the path from the root, from which link targets in that folder are
                // resolved. The push may move the stack's elements, so level must not be used
                // after it.
                const QByteArray belowPlace = joined(level.place, name);
                stack.push_back({belowDir, belowPlace});
            }
        }
    }
    // A failure ends the loop with folders still open; after a full pass the stack is empty.
    for (Level& level : stack) closedir(level.dir);
    return ok;
}

bool BeneathDir::rename(const QString& from, const QString& to) const {
    // Both holding folders are opened before anything changes, and the later calls, the undo
    // included, use these same descriptors.
    const std::optional<Parent> source = parentOf(from);
    const std::optional<Parent> target = parentOf(to);
    if (!source || !target) return false;
    struct stat info {};
    if (fstatat(source->fd.get(), source->name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const QByteArray place = to.toUtf8();
    // For "a/b" this is "a"; for "b" lastIndexOf gives -1, which is raised to 0 and yields the
    // empty path, the root.
    const QByteArray targetFolder = place.left(std::max<qsizetype>(place.lastIndexOf('/'), 0));
    // A link is checked where it would lie, from the folder that will hold it.
    if (S_ISLNK(info.st_mode)) {
        const std::optional<QByteArray> link = linkTarget(source->fd.get(), source->name);
        if (!link || !linkStaysBeneath(targetFolder, *link)) {
            errno = EXDEV;
            return false;
        }
    }
    if (renameat(source->fd.get(), source->name.constData(), target->fd.get(),
                 target->name.constData()) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) return true;
    // The links inside a folder resolve from their new places only once it is there: checked
    // after the rename, which is undone when one of them leads out.
    const UniqueFd folder(openat(target->fd.get(), target->name.constData(),
                                 kLookupFlags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isValid() && linksInsideStayBeneath(folder.get(), place)) return true;
    renameat(target->fd.get(), target->name.constData(), source->fd.get(),
             source->name.constData());
    // Set after the undo, since the calls before it may have changed errno.
    errno = EXDEV;
    return false;
}

bool BeneathDir::copyFile(const QString& from, const QString& to) const {
    const UniqueFd source = open(from, O_RDONLY);
    if (!source.isValid()) return false;
    const std::optional<struct stat> sourceInfo = statusOf(source.get());
    if (!sourceInfo || !S_ISREG(sourceInfo->st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Opened without O_TRUNC because to may be the same file as from, through a link or a second
    // name. Truncating here would empty the source before the device and inode numbers are
    // compared below.
    const UniqueFd target = open(to, O_WRONLY | O_CREAT);
    if (!target.isValid()) return false;
    const std::optional<struct stat> targetInfo = statusOf(target.get());
    if (!targetInfo) return false;
    if (targetInfo->st_dev == sourceInfo->st_dev && targetInfo->st_ino == sourceInfo->st_ino)
        return true;
    if (ftruncate(target.get(), 0) != 0) return false;
    // A file of 150,000 bytes fills the buffer twice with 65,536 bytes and leaves 18,928 for a
    // third read; a read of 0 marks the end.
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(target.get(), buffer, got)) return false;
    }
}

}  // namespace quenlo::script
