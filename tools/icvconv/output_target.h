// Where converted bytes go: standard output, or a file that is replaced only
// once everything has been converted.
#ifndef ICVCONV_OUTPUT_TARGET_H
#define ICVCONV_OUTPUT_TARGET_H

#include <cstddef>
#include <string>

namespace icvconv {

class output_target {
public:
    // Standard output.
    output_target();
    output_target(const output_target &) = delete;
    output_target &operator=(const output_target &) = delete;
    // Removes an uncommitted temporary file.
    ~output_target();

    // Output to path: a temporary file beside it that commit() renames over
    // it. A path naming something other than a regular file (a device, a
    // fifo) is written directly. Returns false with message on failure.
    bool open_file(const std::string &path, std::string &message);

    // Writes all of data; false with message on failure.
    bool write(const char *data, std::size_t size, std::string &message);

    // Makes the output final: for a file, fsync, the mode of the file it
    // replaces (or the default for a new file), rename.
    bool commit(std::string &message);

    // Throws the output away; FILE keeps what it had.
    void discard();

    const std::string &name() const { return name_; }

private:
    int fd_;
    std::string name_;         // for messages
    std::string final_path_;   // empty unless a temporary file is in use
    std::string temp_path_;
    bool replaces_existing_ = false;
    unsigned existing_mode_ = 0;
};

}  // namespace icvconv

#endif
