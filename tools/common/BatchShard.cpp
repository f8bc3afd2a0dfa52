/*
 * Turns the text K/N into a share, and picks a batch's entries by starting at K and stepping by N.
 * The option's check parses each value into a throwaway share first, so the callback that stores
 * it runs on text that parses. That callback holds the caller's share by reference, so the share
 * must outlive the parsing of the command line.
 */
#include "BatchShard.h"

#include <CLI/CLI.hpp>

#include "ModelFile.h"

namespace kv248::tools {

namespace {

// The number `digits` spell, when they are decimal digits only and the
// number is at most `most`.
bool wholeNumber(const std::string& digits, std::size_t most, std::size_t& number)
{
    if (digits.empty())
        return false;
    std::size_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + std::size_t(c - '0');
        // Checked at every digit, so that a long run of them cannot wrap round.
        if (value > most)
            return false;
    }
    number = value;
    return true;
}

} // namespace

bool BatchShard::parse(const std::string& text, BatchShard& shard)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    std::size_t index = 0;
    std::size_t count = 0;
    // "3/4" passes; "4/4", "0/0" and "/4" fail, and so does "1/2/3", as the second slash is no
    // digit. The share is written only after all of this, so a refused text leaves it unchanged.
    if (!wholeNumber(text.substr(0, slash), mostShares, index)
        || !wholeNumber(text.substr(slash + 1), mostShares, count) || count == 0 || index >= count)
        return false;
    shard.index_ = index;
    shard.count_ = count;
    return true;
}

std::vector<std::size_t> BatchShard::entriesOf(std::size_t total) const
{
    std::vector<std::size_t> entries;
    // The count rounds up: for a total of 10 and share 1/4, (10 - 1 + 3) / 4 = 3, the entries 1, 5
    // and 9. Without the test, a total below K would wrap the unsigned subtraction.
    if (index_ < total)
        entries.reserve((total - index_ + count_ - 1) / count_);
    for (std::size_t entry = index_; entry < total; entry += count_)
        entries.push_back(entry);
    return entries;
}

std::vector<std::string> BatchShard::problemsOf(const std::vector<BatchEntry>& entries) const
{
    const bool whole = !anyModel(entries);
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].problem.empty() && (whole || takes(i)))
            problems.push_back(entries[i].problem);
    return problems;
}

void addShardOption(CLI::App& app, BatchShard& shard)
{
    const CLI::Validator share(
        [](std::string& value) -> std::string {
            BatchShard checked;
            if (!BatchShard::parse(value, checked))
                return "not a share of the batch (K/N: whole numbers, N from 1, K from 0 to N - 1): " + value;
            return {};
        },
        "K/N");
    app.add_option_function<std::string>(
           "--shard", [&shard](const std::string& value) { BatchShard::parse(value, shard); },
           "Work on share K of N of the batch: the models i with i mod N = K, counted from 0 in the batch's "
           "order (round robin), named as the whole batch names them; for a job array's task K of N")
        ->check(share);
}

} // namespace kv248::tools
