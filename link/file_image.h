// A settings file open for editing, as the register access functions see it: its
// registers' words keyed by reference. While one is open every access is served from
// it (link/registers.cpp) and nothing goes on the wire; a register it does not hold
// reads as a failed read and is refused to a write.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace file_image {

// From now on the accesses are served from `words` (reference → word). `name` is what
// the window calls the file.
void open(const QString& name, std::map<int, uint16_t> words);
// The accesses go to the meter again.
void close();
bool is_open();
QString name();

// The word of `reference`, none when the file does not hold it.
std::optional<uint16_t> word(int reference);
// Writes `words` from `reference` on; false, and nothing changed, when the file does
// not hold every one of them.
bool write(int reference, const uint16_t* words, int count);
// Every word the file holds now.
std::map<int, uint16_t> words();

// Whether a write changed a word since the file was opened or last saved.
bool changed();
void mark_saved();
// `watcher` is called, on the writing thread, after each write that changed a word.
void watch_changes(std::function<void()> watcher);

// A press the file cannot serve (a command, polling): `what` the button's text, `why`
// the reason. The window shows it where it shows commands not done.
void tell_refused(const QString& what, const QString& why);
void watch_refused(std::function<void(const QString& what, const QString& why)> watcher);

}  // namespace file_image
