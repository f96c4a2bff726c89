/*
 * Sets the process's soft RLIMIT_FSIZE to the given size for the object's lifetime and puts the
 * old soft limit back afterwards; on Windows every member does nothing and Possible is false.
 */
#include "FileSizeLimit.h"

#ifdef Q_OS_WIN

FileSizeLimit::FileSizeLimit(qint64) {}
FileSizeLimit::~FileSizeLimit() = default;
bool FileSizeLimit::Possible() {
    return false;
}

#else

#include <csignal>
#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    old_ = static_cast<qint64>(limit.rlim_cur);
    std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
    // Only the soft limit changes; the hard limit read above is passed back as it was.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

bool FileSizeLimit::Possible() {
    return true;
}

#endif
