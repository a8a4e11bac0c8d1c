// Where converted bytes go: standard output, or a file that is written only
// once everything has been converted.
#ifndef ICVCONV_OUTPUT_TARGET_H
#define ICVCONV_OUTPUT_TARGET_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace icvconv {

class output_target {
public:
    // How a file's output is held until commit(). unnamed: a file without a
    // name (O_TMPFILE) wherever the file system has them; named_and_removed:
    // a file created and removed at once, as on file systems without them.
    enum class staging { unnamed, named_and_removed };

    // Standard output.
    explicit output_target(staging kind = staging::unnamed);
    output_target(const output_target &) = delete;
    output_target &operator=(const output_target &) = delete;
    ~output_target();

    // Output to path. An existing file must be one the user may write; it
    // keeps its contents until commit(). A path naming something other than
    // a regular file (a device, a fifo) is written directly. Returns false
    // with message on failure.
    bool open_file(const std::string &path, std::string &message);

    // Writes all of data; false with message on failure.
    bool write(const char *data, std::size_t size, std::string &message);

    // Makes the output final. A new file appears complete; an existing file
    // is replaced by a rename when the new one can keep its owner, group,
    // mode, ACL and hard links, and otherwise rewritten in the same inode.
    bool commit(std::string &message);

    // Throws the output away; an existing file keeps what it had.
    void discard();

    // The output's name as shown in messages.
    const std::string &name() const { return name_; }

private:
    enum class kind { standard_output, direct, staged };

    bool open_staging(std::string &message);
    bool replace_by_rename();
    bool rewrite_in_place(std::string &message);
    void close_all();

    staging staging_kind_;
    kind kind_ = kind::standard_output;
    int fd_;                   // where write() goes
    int dir_fd_ = -1;          // the directory the output's name is in
    int existing_fd_ = -1;     // an existing file, open for writing
    struct stat existing_ {};  // valid when existing_fd_ >= 0
    bool in_place_ = false;    // an existing file is rewritten, not replaced
    bool staging_in_dir_ = false;
    std::string base_;  // the output's name in dir_fd_
    std::string name_;
};

}  // namespace icvconv

#endif
