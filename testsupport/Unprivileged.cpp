// SPDX-License-Identifier: MIT

#include "testsupport/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravlo::test {

// Runs part of a root-run test with the rights of "nobody". A forked child gives up its rights,
// calls the body and hands the result back as its exit status, which the waiting parent decodes.
// The reachability check is one such body, so it too depends on starting as root.
std::string unprivilegedSkipReason() {
    if (::geteuid() != 0) {
        return "permission case skipped: it needs root to make files of another user and to run "
               "as the unprivileged user 'nobody'";
    }
    if (::getpwnam("nobody") == nullptr) {
        return "permission case skipped: there is no user 'nobody' (scripts/install-deps creates "
               "one)";
    }
    return {};
}

uid_t nobodyUid() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_uid : 65534;
}

gid_t nobodyGid() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_gid : 65534;
}

int runAsNobody(const std::function<int()>& body) {
    const uid_t uid = nobodyUid();
    const gid_t gid = nobodyGid();
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // Groups go first and the user last: after setuid the child would no longer have the right
        // to change its groups. Exit code 255 is reserved for a failure here.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(255);
        }
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    // A child killed by a signal has no exit code, so it counts as a failure like 255. Because of
    // the 0xFF mask, a body returning 256 reads as 0.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// O_PATH needs no read permission on the folder itself. A child that fails gives -1, which also
// counts as unreachable.
bool nobodyCanReach(const std::string& folder) {
    return runAsNobody([&] {
               // Opening needs search rights on every folder above; looking
               // up "." needs them on the folder itself.
               const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
               if (fd < 0) {
                   return 0;
               }
               struct stat info {};
               const bool found = ::fstatat(fd, ".", &info, 0) == 0;
               ::close(fd);
               return found ? 1 : 0;
           }) == 1;
}

} // namespace ravlo::test
