/*
 * Holds one settings file's words in a process-wide Image under one mutex, so any thread may read
 * or write them. open replaces the words and clears the changed flag. write changes only words the
 * file already holds and, when a word really differs, sets the flag and calls the change watcher;
 * mark_saved clears the flag. Both watchers are copied under the lock and called after it is
 * released, so a watcher may call these functions again without blocking on the mutex.
 */
#include "file_image.h"

#include <mutex>

namespace file_image {

namespace {

struct Image {
    std::mutex lock;
    bool open = false;
    bool changed = false;
    QString name;
    std::map<int, uint16_t> words;
    std::function<void(const QString&, const QString&)> refused_watcher;
    std::function<void()> changes_watcher;
};

Image& image() {
    static Image i;
    return i;
}

}  // namespace

void open(const QString& name, std::map<int, uint16_t> words) {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    i.open = true;
    i.changed = false;
    i.name = name;
    i.words = std::move(words);
}

void close() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    i.open = false;
    i.changed = false;
    i.name.clear();
    i.words.clear();
}

bool is_open() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    return i.open;
}

QString name() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    return i.name;
}

std::optional<uint16_t> word(int reference) {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    const auto it = i.words.find(reference);
    if (it == i.words.end()) return std::nullopt;
    return it->second;
}

bool write(int reference, const uint16_t* words, int count) {
    Image& i = image();
    std::function<void()> watcher;
    {
        std::lock_guard<std::mutex> hold(i.lock);
        // Every register is checked before any is touched, so a write reaching past the file's
        // words changes nothing.
        for (int k = 0; k < count; ++k)
            if (!i.words.count(reference + k)) return false;
        bool changed = false;
        for (int k = 0; k < count; ++k) {
            uint16_t& held = i.words[reference + k];
            changed = changed || held != words[k];
            held = words[k];
        }
        // Writing the words already held, or a count of 0, returns true without marking the file
        // changed or calling the watcher.
        if (!changed) return true;
        i.changed = true;
        watcher = i.changes_watcher;
    }
    if (watcher) watcher();
    return true;
}

std::map<int, uint16_t> words() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    return i.words;
}

bool changed() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    // A closed file never counts as changed.
    return i.open && i.changed;
}

void mark_saved() {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    i.changed = false;
}

void watch_changes(std::function<void()> watcher) {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    i.changes_watcher = std::move(watcher);
}

void tell_refused(const QString& what, const QString& why) {
    std::function<void(const QString&, const QString&)> watcher;
    {
        Image& i = image();
        std::lock_guard<std::mutex> hold(i.lock);
        watcher = i.refused_watcher;
    }
    if (watcher) watcher(what, why);
}

void watch_refused(std::function<void(const QString& what, const QString& why)> watcher) {
    Image& i = image();
    std::lock_guard<std::mutex> hold(i.lock);
    i.refused_watcher = std::move(watcher);
}

}  // namespace file_image
