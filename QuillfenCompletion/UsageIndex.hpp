#pragma once
// Learned use of command names, subcommands and options: counts and last-use times
// per context, weighted by recency, bounded by scaling, saved as compact JSON in
// "usage.json" (0600, in a 0700 folder) on a serial queue.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::platform {
class SerialQueue;
class UserPaths;
} // namespace quillfen::platform

namespace quillfen::completion {

enum class UsageLearning { runs, picks, off };
std::string_view toString(UsageLearning);
std::optional<UsageLearning> usageLearningFrom(std::string_view raw);
const std::vector<UsageLearning>& allUsageLearningCases();

struct Use {
    std::string context{};
    std::string name{};
    bool operator==(const Use&) const = default;
};

class UsageIndex {
public:
    using Clock = std::chrono::system_clock;

    struct Entry {
        double count = 0;
        double last = 0; // seconds since 1970
        bool operator==(const Entry&) const = default;
    };

    // With a file the stored index is loaded now; without one it lives in memory.
    UsageIndex(std::optional<std::filesystem::path> file, std::chrono::duration<double> saveDelay);
    ~UsageIndex();
    UsageIndex(const UsageIndex&) = delete;
    UsageIndex& operator=(const UsageIndex&) = delete;

    // "usage.json" in the user's data folder ($XDG_DATA_HOME/quillfen).
    static std::filesystem::path defaultFile(const platform::UserPaths& paths);
    static std::filesystem::path file(const std::filesystem::path& home);

    void record(const std::vector<Use>& uses, Clock::time_point date);
    std::map<std::string, double> frecency(const std::string& context, Clock::time_point date) const;
    void reset();
    // Writes a pending change now and returns when done; not on the index's own queue.
    void flush();

    // Inspection for callers that show or test the learned state.
    std::map<std::string, std::map<std::string, Entry>> contexts() const;
    double total() const;

private:
    void load();
    void scheduleSave();
    void writePending();
    void prune();

    std::optional<std::filesystem::path> file_;
    std::chrono::duration<double> saveDelay_;

    mutable std::mutex stateLock_;
    std::map<std::string, std::map<std::string, Entry>> contexts_;
    double total_ = 0;
    bool saveScheduled_ = false;

    // Wakes a delayed write early (flush) or for good (destruction).
    std::mutex delayLock_;
    std::condition_variable delayWake_;
    std::uint64_t flushGeneration_ = 0;
    bool stopping_ = false;

    // Last member: destroyed (and drained) first.
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace quillfen::completion
