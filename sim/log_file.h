// The simulator's request log as a file that stays under a size: when the next line
// would take it past the limit, the file becomes PATH.1 (dropping the one before) and
// PATH starts afresh, so a demo left running for days keeps at most twice the limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

class LogFile {
public:
    // limit 0: the file grows without bound.
    LogFile(std::string path, uint64_t limit);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Starts PATH empty (and drops an old PATH.1). False when it cannot be written.
    bool open();
    // Writes `line` and a newline.
    void write_line(const std::string& line);
    void flush();

private:
    void rotate();

    std::string path_;
    uint64_t limit_;
    uint64_t size_ = 0;
    std::FILE* file_ = nullptr;
};

}  // namespace sim
