// "Групповое чтение": the reads of a polling cycle or a read-all made as blocks of
// neighbouring registers, one request each, instead of one request a value.
//
// A cycle or read-all declares the reads it may make (its plan) and holds a
// BlockReads while it runs. With the option on, the register access functions of that
// thread then take a read that falls in one of the plan's blocks from the block: the
// block is read at the first such read (so a read-all that stops early never asks for
// a block after its stop), and every value gets exactly the words a single read would
// have got. A block the meter refuses (an exception answer: no second try) or leaves
// unanswered (after the usual tries) is read alone for the rest of the pass; one it
// refuses as having no such registers (exceptions 1, 2, 3) is read alone for that
// meter until the next connect or switch (forget_refused_blocks).
#pragma once

#include <memory>
#include <vector>

#include "link/traffic.h"

// One read a sequence may make: a six-digit reference (4xxxxx holding, 3xxxxx input)
// and the registers it takes.
struct PlannedRead {
    int reference;
    int count;
};
// The reads of a cycle or a read-all, in any order; a read not in it goes alone.
using BlockPlan = std::vector<PlannedRead>;

// Registers read in one request.
struct Block {
    int function;   // 3 holding, 4 input
    int reference;  // of the first register
    int count;
    bool operator==(const Block&) const = default;
};

// Unread registers between two reads that one block still bridges, and the most
// registers one read answer holds.
inline constexpr int block_gap = 10;
inline constexpr int block_limit = 125;

// The blocks of a plan: per function, by address, runs whose gaps are at most
// block_gap registers and that hold at most block_limit registers. A run with a
// single read in it is no block: that read goes alone.
std::vector<Block> split_plan(const BlockPlan& plan);

// A plan in force on the calling thread (each worker has its own) while this lives.
// An inner one stands in for an outer one until it ends. Without the option, or with a
// link library that cannot read blocks, nothing changes.
class BlockReads {
public:
    explicit BlockReads(const BlockPlan& plan);
    ~BlockReads();
    BlockReads(const BlockReads&) = delete;
    BlockReads& operator=(const BlockReads&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
    State* outer_;
};

// The register layer's side (link/registers.cpp): true when the words of `what` came
// from a block of the plan in force. Otherwise the read is made alone, and `what.via`
// tells whether that is in place of a block. Throws what a link request throws.
bool read_from_block(traffic::Exchange& what, uint16_t* words);

// The blocks the meter at `address` refused (exceptions 1, 2, 3) since the last forget.
std::vector<Block> refused_blocks(int address);
// Forgets them all: every block is asked for again (a connect, a switch of meter).
void forget_refused_blocks();
