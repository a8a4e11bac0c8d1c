// Module directories made up for one test, filled with copies of the
// stand-in module under whatever file names the test needs.
#ifndef ICV_TESTS_HOST_TEST_SUPPORT_H
#define ICV_TESTS_HOST_TEST_SUPPORT_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace hosttest {

namespace fs = std::filesystem;

// Built variants of the stand-in, named as in tests/host/CMakeLists.txt.
inline std::string fake_module_file(const std::string &variant) {
    return std::string(FAKE_MODULE_DIR) + "/" + variant + ".so";
}

class scratch_module_dir {
public:
    scratch_module_dir() {
        std::string pattern = (fs::temp_directory_path() / "icvhost-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    scratch_module_dir(const scratch_module_dir &) = delete;
    scratch_module_dir &operator=(const scratch_module_dir &) = delete;
    ~scratch_module_dir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    // A copy, not a link, so that every directory holds a module of its own.
    std::string add_module(const std::string &variant, const std::string &file_name) const {
        fs::path target = fs::path(path_) / file_name;
        fs::copy_file(fake_module_file(variant), target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    void add_text_file(const std::string &file_name, const std::string &text) const {
        std::ofstream(fs::path(path_) / file_name) << text;
    }

    void add_directory(const std::string &name) const {
        fs::create_directory(fs::path(path_) / name);
    }

    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace hosttest

#endif
