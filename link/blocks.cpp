/*
 * Turns a plan of register reads into blocks and serves the calling thread's single reads from
 * them. split_plan groups the planned reads, and a BlockReads makes its State the thread's plan in
 * force through in_force. The register layer then calls read_from_block, which finds the held
 * block covering a read, fetches that block at its first read and copies the read's words out. The
 * refused list is shared by all threads under its mutex and lasts until forgotten, while a plan's
 * State is touched only by its own thread.
 */
#include "blocks.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "link/change_log.h"
#include "link/linklib.h"
#include "link/registers.h"
#include "link/sequence.h"
#include "state/config.h"

namespace {

// Six-digit references in the 3xxxxx table are input registers, read with function 4, and 4xxxxx
// ones are holding registers, read with function 3; any other table gives 0, which no block has.
int function_of(int reference) {
    switch (reference / 100000) {
        case 3:
            return 4;
        case 4:
            return 3;
    }
    return 0;
}

int first_address(const Block& b) { return register_address(b.reference); }

// The blocks need the same function and intersecting address ranges: a block from 10 with 6
// registers and one from 14 with 6 share 14 and 15.
bool overlap(const Block& a, const Block& b) {
    return a.function == b.function && first_address(a) < first_address(b) + b.count &&
           first_address(b) < first_address(a) + a.count;
}

// Blocks refused by a meter, by its address, for the rest of the run.
struct Refused {
    std::mutex lock;
    std::vector<std::pair<int, Block>> blocks;
};

Refused& refused() {
    static Refused r;
    return r;
}

// Any overlap with a refused block counts, not only an equal one, so a plan that splits
// differently still avoids registers the meter refused.
bool refused_before(int address, const Block& block) {
    Refused& r = refused();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const auto& [at, b] : r.blocks)
        if (at == address && overlap(b, block)) return true;
    return false;
}

void remember_refused(int address, const Block& block) {
    Refused& r = refused();
    std::lock_guard<std::mutex> hold(r.lock);
    r.blocks.emplace_back(address, block);
}

// Both block readers are needed; without either, the plan stays empty and every read goes alone.
bool library_reads_blocks() {
    const LinkLibrary* l = config::c_program;
    return l && l->read_holding_block && l->read_input_block;
}

// Only the meter's word that it has no such block (illegal function, address or
// value) holds for the run; silence, a lost link, a gateway's or a busy meter's
// exception may pass.
bool refusal_holds(int failure) { return failure >= 101 && failure <= 103; }

// One block request with the usual tries for no answer; an exception is the meter's
// answer, so it is not asked again. The words, or none with the last try's failure.
std::shared_ptr<std::vector<uint16_t>> fetch(const Block& block, int& last_failure) {
    // The job captures the words and the failure by value, so a job left running still writes into
    // memory that lives.
    auto words = std::make_shared<std::vector<uint16_t>>(size_t(block.count));
    auto failure = std::make_shared<int>(0);
    traffic::Exchange what{false, block.reference, block.count, words->data()};
    what.via = traffic::Via::block;
    const int address = first_address(block), count = block.count;
    const bool input = block.function == 4;
    const int tries = config::number_of_retries.load();
    for (int i = 0; i < tries; ++i) {
        const int result = run_link_request([what, words, failure, address, count, input] {
            std::lock_guard<LinkLock> hold(link_lock());
            const LinkLibrary* l = config::c_program;
            if (!l || line_taken_elsewhere()) {
                *failure = 4;  // not sent: a block is refused only by the meter's answer
                return -1;
            }
            const auto read = input ? l->read_input_block : l->read_holding_block;
            const int r = traffic::recorded(
                what, [&] { return read ? read(words->data(), address, count) : -1; });
            *failure = r == 0 ? 0 : l->last_failure ? l->last_failure() : 3;
            return r;
        });
        last_failure = *failure;
        if (result == 0) return words;
        // A lost link, or a failure from 100 up (the meter's exception answer), ends the tries.
        if (link_was_lost() || *failure >= 100) break;
    }
    return nullptr;
}

}  // namespace

struct BlockReads::State {
    enum class Kind { waiting, read, refused };
    struct Held {
        Block block;
        Kind kind = Kind::waiting;
        std::shared_ptr<std::vector<uint16_t>> words;
    };
    int meter = 0;  // the meter's address when the plan came in force
    std::vector<Held> blocks;

    // Returns the first held block that holds the whole read; a read reaching past a block's end
    // or across two blocks gets none and goes alone.
    Held* holding(int function, int address, int count) {
        for (Held& h : blocks)
            if (h.block.function == function && first_address(h.block) <= address &&
                address + count <= first_address(h.block) + h.block.count)
                return &h;
        return nullptr;
    }
};

namespace {
thread_local BlockReads::State* in_force = nullptr;
}  // namespace

// Example with holding reads at addresses 10 (2 registers), 15 (1) and 40 (1): the run starts at
// 10 and ends at 12. Address 15 is 3 past that end, and the reach of 16 spans 6, so the end
// becomes 16. Address 40 is 24 past and breaks the run. The two-read run gives a block from 10 of
// 6 registers, and 40 alone gives none.
std::vector<Block> split_plan(const BlockPlan& plan) {
    std::vector<Block> blocks;
    for (int function : {3, 4}) {
        std::vector<std::pair<int, int>> reads;  // address, count
        for (const PlannedRead& r : plan)
            if (function_of(r.reference) == function && r.count > 0)
                reads.emplace_back(register_address(r.reference), r.count);
        std::sort(reads.begin(), reads.end());
        // Only exact repeats are dropped; overlapping reads stay, and their negative gap always
        // bridges.
        reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
        const int table = function == 3 ? 400000 : 300000;
        size_t i = 0;
        while (i < reads.size()) {
            const int start = reads[i].first;
            int end = start + reads[i].second;
            size_t next = i + 1;
            for (; next < reads.size(); ++next) {
                const auto [address, count] = reads[next];
                const int reach = std::max(end, address + count);
                if (address - end > block_gap || reach - start > block_limit) break;
                end = reach;
            }
            if (next - i >= 2) blocks.push_back({function, table + start + 1, end - start});
            i = next;
        }
    }
    return blocks;
}

BlockReads::BlockReads(const BlockPlan& plan)
    : state_(std::make_unique<State>()), outer_(in_force) {
    if (config::block_reads && library_reads_blocks()) {
        state_->meter = config::device_num;
        for (const Block& b : split_plan(plan)) {
            State::Held held;
            held.block = b;
            // A block refused earlier for this meter starts as refused and is not asked for again.
            if (refused_before(state_->meter, b)) held.kind = State::Kind::refused;
            state_->blocks.push_back(std::move(held));
        }
    }
    // This is set even when the option is off, so the empty State hides an outer plan's blocks
    // until this one ends.
    in_force = state_.get();
}

BlockReads::~BlockReads() { in_force = outer_; }

bool read_from_block(traffic::Exchange& what, uint16_t* words) {
    BlockReads::State* plan = in_force;
    if (!plan || what.write) return false;
    const int function = function_of(what.reference);
    const int address = register_address(what.reference);
    auto* held = plan->holding(function, address, what.count);
    if (!held) return false;
    using Kind = BlockReads::State::Kind;
    if (held->kind == Kind::waiting) {
        int failure = 0;
        held->words = fetch(held->block, failure);
        // read singly for the rest of this pass either way
        held->kind = held->words ? Kind::read : Kind::refused;
        // A failed fetch makes the block read singly for this pass only, unless the meter answered
        // with exception 1 to 3. In that case the block is kept refused under the meter taken when
        // the plan came in force.
        if (!held->words && refusal_holds(failure)) remember_refused(plan->meter, held->block);
    }
    if (held->kind == Kind::refused) {
        what.via = traffic::Via::fallback;
        return false;
    }
    begin_access(false);
    // The read's offset in the block picks its words: for a block from address 10, a read of 2 at
    // 13 takes the block's words 3 and 4.
    std::copy_n(held->words->begin() + (address - first_address(held->block)), what.count, words);
    // the change log learns what the meter holds, as from a single read ("Было")
    change_log::Access(false, what.reference, what.count, words).done(true);
    return true;
}

std::vector<Block> refused_blocks(int address) {
    Refused& r = refused();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<Block> found;
    for (const auto& [at, b] : r.blocks)
        if (at == address) found.push_back(b);
    return found;
}

void forget_refused_blocks() {
    Refused& r = refused();
    std::lock_guard<std::mutex> hold(r.lock);
    r.blocks.clear();
}
