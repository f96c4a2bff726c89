#pragma once

#include <QString>

class QFileDevice;

// Why a file the tool writes could not be written, in the tool's words and
// naming the place: reports, profiles, CSV exports, pictures, recordings
// and the record file all say it the same way.
namespace FileProblem {

// What keeps new files out of a folder, as the disk shows it now.
enum class Folder {
    Writable,
    Missing,      // no such folder
    NotAFolder,   // a file stands where a folder of the path should be
    ReadOnlyDisk, // on a disk mounted read-only
    NoPermission, // the user may not write there
    Full,         // no room left on its disk
};

// Looks at the folder and its disk. A folder that does not exist is
// Missing, or NotAFolder when a file stands on its path.
Folder FolderState(const QString& folder);
// What the state means for the folder, naming it: "文件夹 /mnt/usb 在只读的磁盘上";
// "" for a writable folder.
QString FolderText(Folder state, const QString& folder);

// A system error number (errno) in the tool's words: "磁盘已满",
// "没有写入权限", ...; the system's own text for one the tool has no words for.
QString SystemErrorText(int error);

// Why `path` was not written after `file` failed: what the disk shows there
// (a folder of that name, a missing folder, a read-only or full disk, no
// permission), else the system's error in the tool's words. Never empty.
QString WhyNotWritten(const QString& path, const QFileDevice& file);

// One line for a terminal: "报告未写入 /tmp/x.pdf: 文件夹 /tmp 不存在".
QString NotWrittenLine(const QString& what, const QString& path, const QString& why);

} // namespace FileProblem
