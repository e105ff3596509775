#pragma once

#include <QString>

#include <expected>

// A folder opened to write into, reached without following links. Inside
// the data folder, every folder below the data folder itself is opened with
// O_NOFOLLOW, so a link put in the place of "sessions" or "models" cannot
// carry the program's files (transcripts, the model) anywhere else; files
// made through the handle (openat, renameat) land in the folder that was
// checked, whatever is renamed meanwhile. The data folder's own place is the
// user's to choose, a link included. Outside the data folder only the folder
// named is opened, as given.
class FolderHandle {
public:
    enum class Missing {
        Fail,
        Create, // inside the data folder each missing folder is made 0700
    };

    // The reason, in Chinese, when the folder cannot be opened: a link ("…
    // 是符号链接，…"), something that is no folder, or the system's message.
    static std::expected<FolderHandle, QString> open(const QString& path,
                                                     Missing missing = Missing::Fail);

    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    int fd() const { return fd_; }

    // The reason given when a name in a folder is a link that nothing is
    // written through.
    static QString linkRefusal(const QString& path);

private:
    explicit FolderHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};
