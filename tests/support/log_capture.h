// Captures what a piece of code prints on the standard output, the start-up
// log of the program, into a string.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qor_test {

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string temp_path(const std::string& name) {
    static int serial = 0;
    return (std::filesystem::temp_directory_path() /
            ("qor_log_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + "_" + name))
        .string();
}

// Points the standard output at `path` until the object goes out of scope.
class stdout_to_file {
public:
    explicit stdout_to_file(const std::string& path) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        std::FILE* f = std::fopen(path.c_str(), "w");
        ::dup2(::fileno(f), STDOUT_FILENO);
        std::fclose(f);
    }
    ~stdout_to_file() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    stdout_to_file(const stdout_to_file&) = delete;
    stdout_to_file& operator=(const stdout_to_file&) = delete;

private:
    int saved_;
};

template <class F>
std::string capture_stdout(F&& f) {
    std::string path = temp_path("out.txt");
    {
        stdout_to_file to(path);
        f();
    }
    std::string text = read_text(path);
    std::filesystem::remove(path);
    return text;
}

}  // namespace qor_test
