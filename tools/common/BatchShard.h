/// @file
/// @brief One machine's share of a batch that a job array splits across machines with no coordinator.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace CLI {
class App;
} // namespace CLI

namespace kv248::tools {

struct BatchEntry;

/// @brief Share K of N of a batch (--shard K/N): its entries i with
/// i mod N == K, counted in the order every machine lists the batch in.
///
/// Round robin rather than N runs of neighbouring entries, so that the big
/// models a folder holds side by side are spread over the shares. The whole
/// batch is one share, 0/1, the default.
class BatchShard {
public:
    /// The most shares a batch is split into: more is a slip, not a job array.
    static constexpr std::size_t mostShares = 1000000000;

    /// Reads "K/N": two whole numbers in decimal digits, N from 1 to
    /// mostShares, K from 0 to N - 1. False, with `shard` as it was, for
    /// anything else.
    static bool parse(const std::string& text, BatchShard& shard);

    /// K, from 0.
    std::size_t index() const { return index_; }
    /// N, from 1.
    std::size_t count() const { return count_; }

    /// Whether entry `entry` of the batch is this share's.
    bool takes(std::size_t entry) const { return entry % count_ == index_; }

    /// This share's entries of a batch of `total`, in increasing order.
    std::vector<std::size_t> entriesOf(std::size_t total) const;

    /// @brief The problems of the batch's names that give no model which
    /// this share says, in order: its own entries'; or every entry's when
    /// no entry of the whole batch gives a model, as every share then
    /// refuses the batch alike (a bad argument, with every reason).
    std::vector<std::string> problemsOf(const std::vector<BatchEntry>& entries) const;

private:
    std::size_t index_ = 0;
    std::size_t count_ = 1;
};

/// Adds --shard K/N to a tool's command line (`shard` keeps its value, the
/// whole batch, when the option is not given); a value that is not a share
/// is a bad argument naming --shard.
void addShardOption(CLI::App& app, BatchShard& shard);

} // namespace kv248::tools
