/*
 * Keeps the request log under a byte limit. Each line is counted with its newline, and a line that
 * would cross the limit first moves PATH to PATH.1 and reopens PATH empty.
 */
#include "log_file.h"

#include <utility>

namespace sim {

LogFile::LogFile(std::string path, uint64_t limit) : path_(std::move(path)), limit_(limit) {}

LogFile::~LogFile() {
    if (file_) std::fclose(file_);
}

bool LogFile::open() {
    std::remove((path_ + ".1").c_str());
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
    return file_ != nullptr;
}

void LogFile::write_line(const std::string& line) {
    if (!file_) return;
    const uint64_t bytes = line.size() + 1;
    // An empty file never rotates, so a single line longer than the limit is still written whole.
    if (limit_ > 0 && size_ > 0 && size_ + bytes > limit_) rotate();
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    size_ += bytes;
}

void LogFile::flush() {
    if (file_) std::fflush(file_);
}

void LogFile::rotate() {
    std::fclose(file_);
    std::rename(path_.c_str(), (path_ + ".1").c_str());
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
}

}  // namespace sim
