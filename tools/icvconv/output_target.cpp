#include "output_target.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace icvconv {
namespace {

// The temporary file to remove should a signal end the program before the
// output was committed or discarded.
char pending_temp_path[PATH_MAX];
volatile sig_atomic_t pending_temp_set = 0;

void remove_pending_temp_and_die(int sig) {
    if (pending_temp_set) unlink(pending_temp_path);
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Holds the fatal signals back while a temporary file is created and
// registered, so that none can end the program in between.
class fatal_signals_held {
public:
    fatal_signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : fatal_signals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~fatal_signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    fatal_signals_held(const fatal_signals_held &) = delete;
    fatal_signals_held &operator=(const fatal_signals_held &) = delete;

private:
    sigset_t previous_;
};

void set_pending_temp(const std::string &path) {
    if (path.size() >= sizeof pending_temp_path) return;
    std::memcpy(pending_temp_path, path.c_str(), path.size() + 1);
    pending_temp_set = 1;
    struct sigaction action {};
    action.sa_handler = remove_pending_temp_and_die;
    sigemptyset(&action.sa_mask);
    for (int sig : fatal_signals) sigaction(sig, &action, nullptr);
}

void clear_pending_temp() { pending_temp_set = 0; }

std::string errno_text(int code) { return std::strerror(code); }

// Mode of a file the program creates: what open(2) with 0666 would give.
unsigned new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

output_target::output_target() : fd_(STDOUT_FILENO), name_("standard output") {}

output_target::~output_target() {
    if (!temp_path_.empty()) discard();
}

bool output_target::open_file(const std::string &path, std::string &message) {
    name_ = path;
    std::string target = path;
    // Replace the file a symbolic link points to, not the link.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                message = "cannot open " + path + " for writing: " + errno_text(errno);
                return false;
            }
            fd_ = fd;
            return true;
        }
        replaces_existing_ = true;
        existing_mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        message = "cannot write " + path + ": " + errno_text(errno);
        return false;
    }

    // The temporary file lies beside the target, so that rename replaces it.
    std::string::size_type slash = target.rfind('/');
    std::string dir_prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir_prefix + "." + base + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fatal_signals_held held;
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        message = "cannot create a temporary file in " + dir + ": " + errno_text(errno);
        return false;
    }
    fd_ = fd;
    temp_path_ = buffer.data();
    final_path_ = target;
    set_pending_temp(temp_path_);
    return true;
}

bool output_target::write(const char *data, std::size_t size, std::string &message) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            message = "cannot write " + name_ + ": " + errno_text(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool output_target::commit(std::string &message) {
    if (temp_path_.empty()) {
        if (fd_ != STDOUT_FILENO && close(fd_) != 0) {
            message = "cannot write " + name_ + ": " + errno_text(errno);
            fd_ = -1;
            return false;
        }
        fd_ = -1;
        return true;
    }
    unsigned mode = replaces_existing_ ? existing_mode_ : new_file_mode();
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        message = "cannot write " + name_ + ": " + errno_text(errno);
        discard();
        return false;
    }
    if (fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
        message = "cannot set the mode of " + name_ + ": " + errno_text(errno);
        discard();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        message = "cannot write " + name_ + ": " + errno_text(errno);
        discard();
        return false;
    }
    if (rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
        message = "cannot replace " + name_ + ": " + errno_text(errno);
        discard();
        return false;
    }
    temp_path_.clear();
    clear_pending_temp();
    return true;
}

void output_target::discard() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
        clear_pending_temp();
    }
}

}  // namespace icvconv
