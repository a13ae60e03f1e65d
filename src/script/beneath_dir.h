#pragma once

// A folder that scripts' paths are confined to by construction: every operation resolves its path
// at the moment of use, from the folder's own descriptor, and the kernel refuses any step out of
// it. So a symbolic link that was harmless when a path was first checked, and was moved since,
// cannot carry a later operation outside.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

namespace quenlo::script {

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    bool isValid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Gives up ownership: the caller closes the descriptor.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// Any thread; one object is used by one thread at a time. Paths handed to it are relative, "/"
// between names, and are resolved beneath the folder: a symbolic link on the way is followed only
// as far as it stays beneath (an absolute link only when it names a place inside the folder's
// canonical path), and any step out (a "..", a link leading out, a /proc magic link) fails with
// EXDEV (ELOOP for magic links and link chains over 40). The empty path is the folder itself.
// Failures give false, nullopt or an invalid descriptor, with errno set.
class BeneathDir {
public:
    enum class Resolution {
        Kernel,  // openat2(RESOLVE_BENEATH) where the kernel has it (Linux 5.6), else Walk
        Walk,    // a walk of one name at a time, with O_NOFOLLOW and a check of each link
    };

    // Opens the folder at path, which is trusted (the files root, the storage folder): links in
    // it are followed. Not valid when it cannot be opened.
    explicit BeneathDir(const QString& path, Resolution resolution = Resolution::Kernel);

    bool isValid() const { return m_fd.isValid(); }
    const QString& path() const { return m_path; }

    // open(2) of relative beneath the folder with flags (O_CLOEXEC is added) and mode for a
    // created file. O_NOFOLLOW applies to the last name only.
    UniqueFd open(const QString& relative, int flags, mode_t mode = 0666) const;
    // open() of relative as a QFile of mode, named by its path under the folder; null (errno
    // set) when it does not open.
    std::unique_ptr<QFile> openFile(const QString& relative, int flags,
                                    QIODevice::OpenMode mode) const;
    // The status of what relative names, its links followed; nullopt when there is none.
    std::optional<struct stat> status(const QString& relative) const;
    // The status of the entry itself: a link is not followed.
    std::optional<struct stat> entryStatus(const QString& relative) const;
    // Creates relative and its missing parents as folders; true when it is a folder afterwards.
    bool makeFolders(const QString& relative) const;
    // Removes the entry: a file or a link itself, or a folder with all it holds.
    bool remove(const QString& relative) const;
    // Renames the entry from to the entry to, replacing a file there. Refuses (EXDEV) to place a
    // symbolic link, the entry itself or one inside a folder that moves, where it would not
    // resolve to an existing place beneath the folder (a folder is moved back).
    bool rename(const QString& from, const QString& to) const;
    // Copies the bytes of the file from (links followed beneath) into the file to, created or
    // replaced; copying a file onto itself changes nothing. No link is placed.
    bool copyFile(const QString& from, const QString& to) const;

private:
    // The folder holding relative's last name, and that name.
    struct Parent {
        UniqueFd fd;
        QByteArray name;
    };
    std::optional<Parent> parentOf(const QString& relative) const;
    UniqueFd openBytes(const QByteArray& relative, int flags, mode_t mode) const;
    UniqueFd walk(const QByteArray& relative, int flags, mode_t mode) const;
    // Whether an absolute path lies at or below the folder's canonical path.
    bool isInside(const QByteArray& absolute) const;
    // Whether a link with target, placed in the folder at parent, resolves beneath.
    bool linkStaysBeneath(const QByteArray& parent, const QByteArray& target) const;
    // Whether every link inside the folder at fd, which lies at place, resolves beneath.
    bool linksInsideStayBeneath(int fd, const QByteArray& place) const;

    QString m_path;
    QByteArray m_canonicalPath;  // for absolute links that name a place inside
    Resolution m_resolution;
    UniqueFd m_fd;
};

}  // namespace quenlo::script
